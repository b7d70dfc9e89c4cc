#pragma once

#include "Theme/Theme.h"
#include "UI/Settings/ThemePreviewCard.h"

#include <QScrollArea>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace ovix {

class AdaptiveGridLayout;
class ThemeStore;

// The "Temas" pane: automatic or fixed theme, the light and the dark choice,
// and every theme of the store as a card, dark ones first. The pane holds
// no choice of its own: each control writes to the store at once, and every
// part follows the store's change signals, whoever changed it (this pane,
// the toolbar, the desktop's appearance). Main thread only; the store
// outlives the pane.
class ThemeSettingsView final : public QScrollArea
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Temas");
    static constexpr int kSectionSpacing = 20;
    static constexpr int kColumnMinimum = 168;
    static constexpr int kColumnMaximum = 220;
    static constexpr int kGridSpacing = 14;
    static constexpr int kPickerRowMaximum = 560;

    explicit ThemeSettingsView(ThemeStore &themes, QWidget *parent = nullptr);

    // The card's role for `theme` in the store's present state: in automatic
    // mode the light choice (tested first), then the dark choice; in fixed
    // mode the theme in use.
    std::optional<ThemePreviewCard::Role> role(const Theme &theme) const;
    // A card's click: in automatic mode it becomes the choice for its own
    // appearance; in fixed mode it becomes the fixed theme.
    void choose(const Theme &theme);

    // The note under the mode switch, for either mode.
    static QString automaticNote(const QString &currentName);
    static QString fixedNote();

    QCheckBox *automaticToggle() const { return m_automatic; }
    QLabel *modeNote() const { return m_note; }
    QComboBox *lightPicker() const { return m_light; }
    QComboBox *darkPicker() const { return m_dark; }
    QWidget *pickerRow() const { return m_pickerRow; }
    // "Escuros" and "Claros", top to bottom.
    QWidget *darkGroup() const { return m_darkGroup; }
    QWidget *lightGroup() const { return m_lightGroup; }
    AdaptiveGridLayout *darkGrid() const { return m_darkGrid; }
    const std::vector<ThemePreviewCard *> &cards() const { return m_cards; }
    ThemePreviewCard *card(const QString &themeID) const;

private:
    QWidget *automaticSection();
    QWidget *group(const QString &title, const std::vector<Theme> &themes, AdaptiveGridLayout *&grid);
    void refresh();

    ThemeStore &m_themes;
    QCheckBox *m_automatic = nullptr;
    QLabel *m_note = nullptr;
    QComboBox *m_light = nullptr;
    QComboBox *m_dark = nullptr;
    QWidget *m_pickerRow = nullptr;
    QWidget *m_darkGroup = nullptr;
    QWidget *m_lightGroup = nullptr;
    AdaptiveGridLayout *m_darkGrid = nullptr;
    AdaptiveGridLayout *m_lightGrid = nullptr;
    std::vector<ThemePreviewCard *> m_cards;
};

} // namespace ovix
