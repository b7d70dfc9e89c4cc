#pragma once

#include "Workspace/WorkspaceRegistry.h"

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <cstdint>

class QLabel;

namespace ovix::app {

class Application;
class MainWindow;

// How a tab drag that no chip took ended.
struct TabDragOutcome {
    enum class Kind : std::uint8_t { moveToWindow, cancel, newWindow };
    Kind kind = Kind::cancel;
    WindowNumber window = 0; // moveToWindow: where the tab goes
    friend bool operator==(const TabDragOutcome &, const TabDragOutcome &) = default;
};

namespace TabDrop {
// The drop at `end` (global coordinates): Escape or the source window itself
// cancels, another window of the application (front to back, the first
// whose frame holds the point) takes the tab, and anywhere else the tab
// opens in a window of its own.
TabDragOutcome decide(QPoint end, const QList<WorkspaceRegistry::WindowFrame> &frontToBack, WindowNumber source,
                      bool escape);
// The frame of the window a torn-out tab opens in: the source's frame size
// with the grabbed point (from the frame's top-left corner) under the drop
// point, moved in only as far as it takes to lie wholly in the screen's free
// area `available`; shrunk (never below the minimum) only where it cannot
// fit, `decorations` being what the desktop draws around the window.
QRect tornOutFrame(QPoint end, QPoint grabOffset, QSize size, const QRect &available, const QMargins &decorations);
// Pointer travel that starts a drag.
inline constexpr int kStartDistance = 4;
} // namespace TabDrop

// Dragging one window's tabs: reordering within its strip as the pointer
// passes the chips, moving a tab into another window (onto a chip: at its
// place; onto the window: at the end), and tearing it out into a window of
// its own. An in-application drag with a floating picture of the chip; the
// window holds the mouse and the keyboard (Escape) while it runs.
//
// A grab must never outlive the events that end it: whatever would keep
// the release or Escape from the window ends the drag first, as Escape
// does. That is any modal question or dialog opening in the application
// (every one blocks some window first), the dragged tab going away, and
// the window being closed, hidden or made inactive.
class TabDragController final : public QObject
{
    Q_OBJECT

public:
    TabDragController(MainWindow &window, Application &application);
    ~TabDragController() override;

    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(const QUuid &tabID, QPoint global);
    void moved(QPoint global);
    void released(QPoint global, bool escape);
    // Ends the drag as Escape does: the tab stays where it stands.
    void cancel();
    void begin(QPoint global);
    void hover(QPoint global);
    MainWindow *windowAt(QPoint global) const;
    std::optional<QUuid> chipTabAt(MainWindow &window, QPoint global) const;
    void finish();

    MainWindow &m_window;
    Application &m_application;
    std::optional<QUuid> m_tab;
    QPoint m_pressGlobal;
    QPoint m_grabInChip;
    QPoint m_grabInWindow;
    bool m_dragging = false;
    QPointer<QLabel> m_picture;
    QMetaObject::Connection m_tabsWatch;
};

} // namespace ovix::app
