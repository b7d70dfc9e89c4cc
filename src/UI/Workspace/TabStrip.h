#pragma once

#include "Theme/ThemeTokens.h"
#include "UI/Workspace/TabChip.h"
#include "Workspace/TitleSize.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QMenu;
class QMouseEvent;
class QScrollArea;
class QWheelEvent;

namespace ovix {

class SymbolButton;
class TerminalTab;
class Workspace;

// The first row of a main window: one chip per tab of the workspace in strip
// order, inside a row that scrolls sideways, then the new-tab button, with
// the window label's colour as a thin stripe along the top. It follows the
// workspace's tabs, selection and renaming, keeps the selected and the
// renamed tab in view, and turns clicks, middle clicks, double clicks and
// the chips' menus into workspace operations. Dragging is not its business:
// the chips' press, move and release reach the owner through signals.
//
// Main thread only. The two label settings are handed in by the window,
// which reads them from the user defaults.
class TabStrip final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kChipSpacing = 4;
    static constexpr int kRowPadding = 6;
    static constexpr int kStripeHeight = 2;

    explicit TabStrip(Workspace &workspace, QWidget *parent = nullptr);
    ~TabStrip() override;

    Workspace &workspace() const { return m_workspace; }

    // "tabWindowLabelsEnabled": custom titles, colours, renaming and the
    // stripe show only while it is on. Turning it off ends a rename.
    bool labelsEnabled() const { return m_labelsEnabled; }
    void setLabelsEnabled(bool enabled);
    // "tabTitleSize".
    TitleSize titleSize() const { return m_titleSize; }
    void setTitleSize(TitleSize size);

    // The new-tab key as shown ("Ctrl+Shift+T"), added to the button's tool tip.
    void setNewTabShortcutText(const QString &text);

    // The chip of a tab, null when the tab has none.
    TabChip *chip(const QUuid &tabID) const;
    // The chips in strip order.
    QList<TabChip *> chips() const;
    SymbolButton *newTabButton() const { return m_newTab; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The stripe's colour while it is drawn.
    std::optional<ThemeColor> stripeColor() const;

    // What a chip's state and tool tip are for a tab.
    TabChipState chipState(const TerminalTab &tab) const;
    QString toolTip(const TerminalTab &tab) const;
    // The chip's context menu; the caller owns it.
    QMenu *tabMenu(const QUuid &tabID, QWidget *parent = nullptr);

    // Scrolls the chip of `tabID` into view: centred, or only as far as needed.
    void revealTab(const std::optional<QUuid> &tabID, bool centered);

    QSize sizeHint() const override;

signals:
    // A rename ended by Return or Esc: the keyboard goes back to the tab.
    void keyboardReturnRequested(const QUuid &tabID);
    // Mouse hooks for dragging chips (left button only).
    void chipPressed(const QUuid &tabID, QMouseEvent *event);
    void chipMoved(const QUuid &tabID, QMouseEvent *event);
    void chipReleased(const QUuid &tabID, QMouseEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scrollByWheel(const QWheelEvent &event);
    void refresh();
    void rebuild();
    TabChip *makeChip(TerminalTab &tab);
    void selectByClick(const QUuid &tabID);
    void endRename(const TabNameField::Ending &ending, const QUuid &tabID);
    void selectionChanged();
    void followScope();
    ThemeTokens tokens() const;

    Workspace &m_workspace;
    bool m_labelsEnabled = true;
    TitleSize m_titleSize = kDefaultTitleSize;
    bool m_selectingByClick = false;
    bool m_revealedOnce = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    // What a fine-grained wheel moved that is not yet a whole pixel.
    qreal m_wheelRest = 0;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    SymbolButton *m_newTab;
    QWidget *m_stripe;
    QHash<QUuid, TabChip *> m_chips;
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
