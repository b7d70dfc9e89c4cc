/*
 * Lets a tab chip be dragged to reorder its own strip, move onto another window, or tear out into
 * a new window. The strip's chip signals drive the controller: a press only records the tab and
 * point, and a drag begins once the pointer has travelled kStartDistance. From then on the window
 * holds the mouse and keyboard, and an application-wide event filter feeds moves and the release
 * back. On release, finish undoes the grab before TabDrop::decide picks an outcome from the
 * visible windows' frames, and every path after beginDrag ends with endDrag.
 */
#include "app/TabDrag.h"

#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabStrip.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace ovix::app {

namespace TabDrop {

// The first frame in front-to-back order that contains the end point decides, so overlapping
// windows resolve to the topmost. If windows A (the source) and B both contain the point and A is
// in front, the result is the empty outcome even though B also contains it. A point outside every
// frame gives a new window.
TabDragOutcome decide(QPoint end, const QList<WorkspaceRegistry::WindowFrame> &frontToBack, WindowNumber source,
                      bool escape)
{
    if (escape)
        return {};
    for (const WorkspaceRegistry::WindowFrame &window : frontToBack) {
        if (!window.frame.contains(end))
            continue;
        if (window.number == source)
            return {};
        return {TabDragOutcome::Kind::moveToWindow, window.number};
    }
    return {TabDragOutcome::Kind::newWindow, 0};
}

// The new frame's top-left is the end point minus the grab offset, so the window keeps the spot it
// was grabbed by under the pointer. End (500,300) with offset (120,15) gives (380,285) before
// onScreen fits the frame into the available area.
QRect tornOutFrame(QPoint end, QPoint grabOffset, QSize size, const QRect &available, const QMargins &decorations)
{
    return WindowPlacement::onScreen({end - grabOffset, size}, available, decorations);
}

} // namespace TabDrop

TabDragController::TabDragController(MainWindow &window, Application &application)
    : QObject(&window)
    , m_window(window)
    , m_application(application)
{
    TabStrip &strip = window.tabStrip();
    // These signals carry the drag only until begin grabs the window; after that, moves and the
    // release arrive through eventFilter.
    connect(&strip, &TabStrip::chipPressed, this,
            [this](const QUuid &tabID, QMouseEvent *event) { pressed(tabID, event->globalPosition().toPoint()); });
    connect(&strip, &TabStrip::chipMoved, this,
            [this](const QUuid &, QMouseEvent *event) { moved(event->globalPosition().toPoint()); });
    connect(&strip, &TabStrip::chipReleased, this,
            [this](const QUuid &, QMouseEvent *event) { released(event->globalPosition().toPoint(), false); });
}

TabDragController::~TabDragController()
{
    delete m_picture;
}

void TabDragController::pressed(const QUuid &tabID, QPoint global)
{
    m_tab = tabID;
    m_pressGlobal = global;
    // A new press never continues an earlier drag.
    m_dragging = false;
}

void TabDragController::moved(QPoint global)
{
    if (!m_tab)
        return;
    if (!m_dragging) {
        const QPoint travel = global - m_pressGlobal;
        // Straight-line distance, so a travel of (3,4) counts as 5; anything shorter stays a
        // click.
        if (std::hypot(travel.x(), travel.y()) < TabDrop::kStartDistance)
            return;
        begin(global);
    }
    if (m_picture)
        m_picture->move(global - m_grabInChip);
    hover(global);
}

void TabDragController::begin(QPoint global)
{
    m_dragging = true;
    TabChip *chip = m_window.tabStrip().chip(*m_tab);
    // Kept for a tear-out, where it places the new frame.
    m_grabInWindow = m_pressGlobal - m_window.frameGeometry().topLeft();
    if (chip) {
        // The chip as it looks, with a little of its surroundings.
        const QRect area = chip->rect().adjusted(-10, -7, 10, 7);
        // The picture is 10 pixels wider and 7 taller on each side, so a press at chip-local
        // (20,5) gives a grab point of (30,12) inside the picture.
        m_grabInChip = chip->mapFromGlobal(m_pressGlobal) - area.topLeft();
        // Transparent to input, so the picture under the pointer never takes the mouse from the
        // grabbing window.
        auto *picture = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setPixmap(m_window.tabStrip().grab(chip->geometry().adjusted(-10, -7, 10, 7)));
        picture->move(global - m_grabInChip);
        picture->show();
        m_picture = picture;
    }
    m_application.registry().beginDrag(*m_tab, m_window.workspace());
    // If the dragged tab leaves the source workspace mid-drag, for example by being closed, the
    // drag is cancelled.
    m_tabsWatch = connect(&m_window.workspace(), &Workspace::tabsChanged, this, [this] {
        if (m_tab && !m_window.workspace().tab(*m_tab))
            cancel();
    });
    // The strip may rebuild its chips while the tab moves; the window holds
    // the pointer and the keys until the drop. The application's events are
    // watched too: a window anywhere being blocked means a modal question
    // has opened, which the grab would keep from the user.
    qApp->installEventFilter(this);
    m_window.grabMouse();
    m_window.grabKeyboard();
}

void TabDragController::cancel()
{
    if (m_dragging)
        released(QCursor::pos(), true);
}

void TabDragController::hover(QPoint global)
{
    // Only the source's own strip is reordered live; hovering another window waits for the drop.
    if (windowAt(global) != &m_window)
        return;
    const auto over = chipTabAt(m_window, global);
    if (!over || *over == *m_tab)
        return;
    // The dragged tab takes the index of the chip under the pointer.
    const QList<TerminalTab *> tabs = m_window.workspace().tabs();
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        if (tabs[index]->id() == *over) {
            m_window.workspace().moveTab(*m_tab, int(index));
            return;
        }
    }
}

MainWindow *TabDragController::windowAt(QPoint global) const
{
    for (MainWindow *window : m_application.windowsFrontToBack()) {
        if (window->isVisible() && window->frameGeometry().contains(global))
            return window;
    }
    return nullptr;
}

std::optional<QUuid> TabDragController::chipTabAt(MainWindow &window, QPoint global) const
{
    TabStrip &strip = window.tabStrip();
    for (TabChip *chip : strip.chips()) {
        if (chip->isVisible() && chip->rect().contains(chip->mapFromGlobal(global)))
            return chip->tabID();
    }
    return std::nullopt;
}

void TabDragController::released(QPoint global, bool escape)
{
    if (!m_tab)
        return;
    if (!m_dragging) {
        // Released without reaching the start distance: a plain click, so only the pending tab is
        // forgotten.
        m_tab.reset();
        return;
    }
    // Copied before finish, which resets m_tab.
    const QUuid tab = *m_tab;
    WorkspaceRegistry &registry = m_application.registry();
    Workspace &source = m_window.workspace();
    finish();

    QList<WorkspaceRegistry::WindowFrame> frames;
    const QList<MainWindow *> order = m_application.windowsFrontToBack();
    // Hidden windows are left out, so a drop can never target them.
    for (MainWindow *window : order) {
        if (window->isVisible())
            frames.append({WindowNumber(window->winId()), window->frameGeometry()});
    }
    const TabDragOutcome outcome = TabDrop::decide(global, frames, WindowNumber(m_window.winId()), escape);
    if (outcome.kind == TabDragOutcome::Kind::cancel) {
        // Over its own strip the tab already stands where it was dropped.
        registry.endDrag();
        return;
    }
    if (outcome.kind == TabDragOutcome::Kind::moveToWindow) {
        MainWindow *target = nullptr;
        for (MainWindow *window : order) {
            if (WindowNumber(window->winId()) == outcome.window)
                target = window;
        }
        // If the target window has gone, nothing moves but the drag still ends.
        if (target) {
            // Onto a chip: at its place; onto the window: at the end.
            std::optional<int> index;
            // With no chip under the pointer, index stays empty and the tab goes to the end.
            if (const auto over = chipTabAt(*target, global)) {
                const QList<TerminalTab *> tabs = target->workspace().tabs();
                for (qsizetype position = 0; position < tabs.size(); ++position) {
                    if (tabs[position]->id() == *over)
                        index = int(position);
                }
            }
            // The target is brought forward only when the registry actually moved the tab.
            if (registry.moveTab(tab, source, target->workspace(), index)) {
                target->raise();
                target->activateWindow();
            }
        }
        registry.endDrag();
        return;
    }
    // The screen under the drop, or the source's when the drop is on none.
    const QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = m_window.screen();
    // Decorations are the difference between the frame and the client geometry, applied to the
    // torn-out frame.
    const QMargins decorations = WindowPlacement::decorations({m_window.frameGeometry(), m_window.geometry()}, {});
    const QRect frame = TabDrop::tornOutFrame(global, m_grabInWindow, m_window.frameGeometry().size(),
                                              screen ? screen->availableGeometry() : QRect(), decorations);
    // openWindow runs only if the registry detached the tab.
    if (source.tabs().size() > 1) {
        if (registry.detachForNewWindow(tab, source, frame))
            m_application.openWindow();
    } else {
        // A window's only tab takes its window along.
        m_window.placeFrame(frame);
    }
    registry.endDrag();
}

void TabDragController::finish()
{
    // Runs before the outcome is applied, so raising or opening windows happens with the grab
    // already released.
    m_dragging = false;
    m_tab.reset();
    disconnect(m_tabsWatch);
    qApp->removeEventFilter(this);
    m_window.releaseMouse();
    m_window.releaseKeyboard();
    delete m_picture;
}

bool TabDragController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_dragging)
        return QObject::eventFilter(watched, event);
    // A blocked window anywhere means a modal dialog has opened; cancelling releases the grab so
    // the user can answer it.
    if (event->type() == QEvent::WindowBlocked) {
        cancel();
        return QObject::eventFilter(watched, event);
    }
    if (watched != &m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        cancel();
        // The event still reaches the window; the drag only stops watching.
        return false;
    case QEvent::MouseMove:
        moved(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        // Moves and the release are consumed so widgets under the grab never act on them.
        return true;
    case QEvent::MouseButtonRelease:
        released(static_cast<QMouseEvent *>(event)->globalPosition().toPoint(), false);
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            released(QCursor::pos(), true);
            return true;
        }
        // Keys other than Escape pass through unchanged.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace ovix::app
