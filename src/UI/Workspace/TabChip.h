#pragma once

#include "Theme/ThemeColor.h"
#include "Theme/ThemeTokens.h"
#include "UI/Workspace/TabNameField.h"
#include "Workspace/LabelColor.h"
#include "Workspace/TitleSize.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QMouseEvent;

namespace ovix {

class SymbolButton;

// What a chip shows; the tab strip computes it for each tab.
struct TabChipState {
    QString title;                 // custom or session title, as the strip decides
    std::optional<QString> detail; // read by screen readers as the value; never drawn
    bool isRemote = false;         // an SSH profile: the network icon
    bool isSelected = false;
    std::optional<LabelColor> color;
    bool outlinesSelection = false; // an uncoloured selected chip is outlined
    TitleSize size = kDefaultTitleSize;
    bool isRenaming = false;
    bool canRename = false;
    friend bool operator==(const TabChipState &, const TabChipState &) = default;
};

// The colours of a chip in one state. No fill or outline: none drawn.
struct TabChipColors {
    std::optional<ThemeColor> fill;
    ThemeColor icon;
    ThemeColor text; // title and close mark
    std::optional<ThemeColor> outline;

    static TabChipColors make(const ThemeTokens &tokens, const std::optional<LabelColor> &color, bool selected,
                              bool outlinesSelection);
    friend bool operator==(const TabChipColors &, const TabChipColors &) = default;
};

// Fonts and widths by title size, in logical pixels.
struct TabChipMetrics {
    qreal titleFont;
    qreal iconFont;
    int maximumRowWidth; // icon, gap and title
    int fieldWidth;      // the rename field's text width

    static constexpr int kMinimumRowWidth = 72;
    static constexpr int kIconGap = 7;
    static TabChipMetrics make(TitleSize size);
    friend bool operator==(const TabChipMetrics &, const TabChipMetrics &) = default;
};

// The pill of one tab in the strip: icon, title (elided in the middle) or
// the rename field, and a close button, on the tab's colour. It keeps no
// state of the tab: the strip sets everything and reacts to its signals.
// Presses select (on press, as the drag the strip may add expects), a
// double click asks to rename, a middle press asks to close. Main thread.
class TabChip final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kLeadingPadding = 10;
    static constexpr int kTrailingPadding = 8;
    static constexpr qreal kCornerRadius = 7;

    explicit TabChip(const QUuid &tabID, QWidget *parent = nullptr);

    const QUuid &tabID() const { return m_tabID; }
    const TabChipState &state() const { return m_state; }
    const TabChipColors &colors() const { return m_colors; }
    void setState(const TabChipState &state, const ThemeTokens &tokens);

    // The title as drawn after eliding, and the width of the icon-and-title row.
    QString shownTitle() const;
    int rowWidth() const;
    SymbolButton *closeButton() const { return m_close; }
    TabNameField *nameField() const { return m_field; }

    // The chip goes: a rename still open ends as if the field left the screen.
    void dismiss();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selectRequested();
    void closeRequested();
    void renameRequested();
    void renameEnded(const ovix::TabNameField::Ending &ending);
    void contextMenuRequested(const QPoint &globalPosition);
    // Hooks for dragging chips; every left press, move and release on the
    // chip outside its close button and rename field.
    void pressed(QMouseEvent *event);
    void moved(QMouseEvent *event);
    void released(QMouseEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QFont titleFont() const;
    qreal iconSide() const;
    int titleWidth() const;
    void placeChildren();
    void syncField();
    void syncAccessibility();

    QUuid m_tabID;
    TabChipState m_state;
    ThemeTokens m_tokens = ThemeTokens::fallback();
    TabChipColors m_colors;
    SymbolButton *m_close;
    QPointer<TabNameField> m_field;
};

} // namespace ovix
