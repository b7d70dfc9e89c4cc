/*
 * Builds the theme pane as a scroll area. At the top is a section with the automatic check box, a
 * note and the light and dark pickers. Below it are two groups of preview cards in grids, dark
 * first, then light. ThemeStore holds the state. The check box, the combo boxes and the card
 * clicks only call store methods, and each store change signal runs refresh. Refresh writes the
 * store's state back into the controls with their signals blocked, so those writes do not loop
 * back into the store. Every card is kept in m_cards, which refresh walks and card() searches by
 * theme ID.
 */
#include "UI/Settings/ThemeSettingsView.h"

#include "UI/Settings/SettingsType.h"

#include "Theme/ThemeStore.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Settings/AdaptiveGridLayout.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/ThemeScope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr int kRowSpacing = 10;       // within the mode section and a group
// Space between the light and the dark label-and-picker pairs.
constexpr int kPickerSpacing = 24;

// Each item stores the theme's ID as its data, which showThemeChoice and the index handlers read
// back. The picker is the label's buddy and takes the title as its accessible name.
QComboBox *addPicker(QHBoxLayout *row, QWidget *parent, const QString &title, const std::vector<Theme> &themes)
{
    auto *label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    auto *picker = new QComboBox(parent);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setAccessibleName(title);
    for (const Theme &theme : themes)
        picker->addItem(theme.name, theme.id);
    label->setBuddy(picker);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(picker, 0, Qt::AlignVCenter);
    return picker;
}

// Blocked so that showing the store's choice does not call setLight or setDark again. findData
// gives −1 for an ID not in the list, which leaves no item shown.
void showThemeChoice(QComboBox *picker, const QString &id)
{
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(picker->findData(id));
}

} // namespace

// The fixed sentence, then the current theme's name and a full stop.
QString ThemeSettingsView::automaticNote(const QString &currentName)
{
    return QStringLiteral("O OVIX usa o tema claro durante o dia e o escuro à noite, conforme a aparência do "
                          "sistema. Hoje: ")
           + currentName + QLatin1Char('.');
}

QString ThemeSettingsView::fixedNote()
{
    return QStringLiteral("Um tema fixo. O botão de sol e lua da barra alterna entre o tema claro e o escuro abaixo.");
}

ThemeSettingsView::ThemeSettingsView(ThemeStore &themes, QWidget *parent)
    : QScrollArea(parent)
    , m_themes(themes)
{
    setAccessibleName(kTitle);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes through its controls, not through its frame.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *content = new QWidget(this);
    QFont base = content->font();
    base.setPixelSize(kSettingsFontPixels);
    content->setFont(base);
    auto *column = new QVBoxLayout(content);
    // The style's own margins, as every other pane's form has: the panes
    // start at one inset.
    column->setSpacing(kSectionSpacing);
    // Built first, because it creates m_automatic, m_note, m_light and m_dark, which refresh and
    // the handlers below use.
    column->addWidget(automaticSection());
    // group stores the grid it makes through its reference parameter, here m_darkGrid.
    m_darkGroup = group(QStringLiteral("Escuros"), m_themes.darkThemes(), m_darkGrid);
    column->addWidget(m_darkGroup);
    m_lightGroup = group(QStringLiteral("Claros"), m_themes.lightThemes(), m_lightGrid);
    column->addWidget(m_lightGroup);
    column->addStretch(1);
    setWidget(content);
    // The viewport shows the content's own background, the window's.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // Any of the five store changes runs the whole refresh; tokensChanged also reapplies the
    // overlay scroll bars.
    for (auto changed : {&ThemeStore::modeChanged, &ThemeStore::lightIDChanged, &ThemeStore::darkIDChanged,
                         &ThemeStore::currentChanged, &ThemeStore::tokensChanged})
        connect(&m_themes, changed, this, &ThemeSettingsView::refresh);
    connect(&m_themes, &ThemeStore::tokensChanged, this,
            [this] { applyOverlayScrollers(this, m_themes.tokens()); });
    applyOverlayScrollers(this, m_themes.tokens());
    // Runs before the input handlers below are connected, and writes with signals blocked, so
    // setting up the controls never changes the store.
    refresh();

    // Turning automatic off fixes the theme already on screen, so unchecking does not change the
    // look.
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_themes.useAutomatic();
        else
            m_themes.useFixed(m_themes.current().id); // the theme on screen stays
    });
    // Fires only on the user's changes, since refresh blocks it. itemData holds the theme ID added
    // by addPicker.
    connect(m_light, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_themes.setLight(m_light->itemData(index).toString()); });
    connect(m_dark, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_themes.setDark(m_dark->itemData(index).toString()); });
}

QWidget *ThemeSettingsView::automaticSection()
{
    auto *section = new QWidget(this);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowSpacing);

    m_automatic = new QCheckBox(QStringLiteral("Automático (claro/escuro do sistema)"), section);
    m_automatic->setFont(SettingsType::heading());
    rows->addWidget(m_automatic, 0, Qt::AlignLeft);
    m_note = settingsNote(QString(), section);
    rows->addWidget(m_note);

    m_pickerRow = new QWidget(section);
    // The pickers stay in one row no wider than kPickerRowMaximum, left-aligned in the section.
    m_pickerRow->setMaximumWidth(kPickerRowMaximum);
    auto *pickers = new QHBoxLayout(m_pickerRow);
    pickers->setContentsMargins(0, 0, 0, 0);
    pickers->setSpacing(kPickerSpacing);
    // Enabled in both modes: in fixed mode they are the pair the toolbar's
    // sun-and-moon button switches between.
    auto *lightPair = new QHBoxLayout;
    lightPair->setSpacing(6);
    m_light = addPicker(lightPair, m_pickerRow, QStringLiteral("Tema claro"), m_themes.lightThemes());
    auto *darkPair = new QHBoxLayout;
    darkPair->setSpacing(6);
    m_dark = addPicker(darkPair, m_pickerRow, QStringLiteral("Tema escuro"), m_themes.darkThemes());
    pickers->addLayout(lightPair);
    pickers->addLayout(darkPair);
    pickers->addStretch(1);
    rows->addWidget(m_pickerRow, 0, Qt::AlignLeft);
    return section;
}

// Each card gets its role and the store's current accent when made; later changes reach it through
// refresh. The lambda captures theme by value, so each card calls choose with its own copy.
QWidget *ThemeSettingsView::group(const QString &title, const std::vector<Theme> &themes, AdaptiveGridLayout *&grid)
{
    auto *box = new QWidget(this);
    box->setAccessibleName(title);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowSpacing);
    auto *heading = new QLabel(title, box);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(SettingsType::heading());
    rows->addWidget(heading);

    grid = new AdaptiveGridLayout(kColumnMinimum, kColumnMaximum, kGridSpacing, kGridSpacing);
    const QColor accent = toQColor(m_themes.tokens().accent);
    for (const Theme &theme : themes) {
        auto *card = new ThemePreviewCard(theme, role(theme), accent, [this, theme] { choose(theme); }, box);
        grid->addWidget(card);
        m_cards.push_back(card);
    }
    rows->addLayout(grid);
    return box;
}

// Linear search over every card of both groups; nullptr when no card has that ID.
ThemePreviewCard *ThemeSettingsView::card(const QString &themeID) const
{
    for (ThemePreviewCard *card : m_cards) {
        if (card->theme().id == themeID)
            return card;
    }
    return nullptr;
}

// In automatic mode the light ID is checked first, then the dark ID. In fixed mode only the
// current theme is marked inUse. So one card at most is marked in fixed mode, and at most the two
// chosen ones in automatic mode.
std::optional<ThemePreviewCard::Role> ThemeSettingsView::role(const Theme &theme) const
{
    using Role = ThemePreviewCard::Role;
    if (m_themes.mode() == ThemeStore::Mode::automatic) {
        if (theme.id == m_themes.lightID())
            return Role::light;
        if (theme.id == m_themes.darkID())
            return Role::dark;
        return std::nullopt;
    }
    if (theme.id == m_themes.current().id)
        return Role::inUse;
    return std::nullopt;
}

// A click never changes the mode. In fixed mode it makes the clicked theme the fixed one. In
// automatic mode it fills the light or dark slot according to the theme's own darkness; for
// example, a dark card replaces only the dark choice.
void ThemeSettingsView::choose(const Theme &theme)
{
    if (m_themes.mode() == ThemeStore::Mode::fixed)
        m_themes.useFixed(theme.id);
    else if (theme.isDark())
        m_themes.setDark(theme.id);
    else
        m_themes.setLight(theme.id);
}

void ThemeSettingsView::refresh()
{
    const bool automatic = m_themes.mode() == ThemeStore::Mode::automatic;
    {
        // The blocker ends at the brace, so only setChecked is silenced, and the toggled handler
        // does not call useAutomatic or useFixed.
        const QSignalBlocker quiet(m_automatic);
        m_automatic->setChecked(automatic);
    }
    m_note->setText(automatic ? automaticNote(m_themes.current().name) : fixedNote());
    showThemeChoice(m_light, m_themes.lightID());
    showThemeChoice(m_dark, m_themes.darkID());
    const QColor accent = toQColor(m_themes.tokens().accent);
    // setRole and setAccent return early when nothing changed, so a refresh repaints and announces
    // only the cards whose role or accent moved.
    for (ThemePreviewCard *card : m_cards) {
        card->setRole(role(card->theme()));
        card->setAccent(accent);
    }
}

} // namespace ovix
