/*
 * Hosts a terminal view that belongs to its session, covers it with a block overlay and paints the
 * theme background behind both. attach reparents the view into this container and watches it for a
 * find bar; detach leaves the view hidden and parentless and removes the overlay. showBlocks
 * builds a new overlay for each session. The overlay is masked around the find bar so the bar
 * stays usable, and resizes keep the view at the insets and the overlay at full size.
 */
#include "UI/TerminalContainerView.h"

#include "Assistant/AssistantPreferences.h"
#include "Engine/Widget/FindBar.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockOverlayView.h"
#include "UI/ThemeScope.h"

#include <QEvent>

#include <algorithm>

namespace ovix {

TerminalContainerView::TerminalContainerView(ThemeStore *themeStore, QWidget *parent)
    : QWidget(parent), m_themeStore(themeStore)
{
    setAutoFillBackground(true);
    if (m_themeStore)
        m_themeStore->registerApplier(this);
}

TerminalContainerView::~TerminalContainerView()
{
    // The session owns the view: it must not go down with this container.
    detach();
}

TerminalContainerView *TerminalContainerView::mount(TerminalSession &session, ThemeStore *themeStore,
                                                    QWidget *parent)
{
    auto *container = new TerminalContainerView(themeStore, parent);
    container->attach(session.terminalView());
    container->showBlocks(session);
    // Starts only a session that was never started and is not closed.
    session.start();
    return container;
}

void TerminalContainerView::update(TerminalSession &session)
{
    // attach and showBlocks each return at once when the same view and session are already in
    // place, which keeps this call cheap.
    attach(session.terminalView());
    showBlocks(session);
}

QRect TerminalContainerView::insetRect(const QRect &bounds)
{
    // Example: bounds (0,0) 800x600 give (12,8) 776x588, width less 12 on each side and height
    // less 8 at the top and 4 at the bottom; a width of 20 gives 0.
    return QRect(bounds.x() + 12, bounds.y() + 8, std::max(bounds.width() - 24, 0),
                 std::max(bounds.height() - 12, 0));
}

void TerminalContainerView::attach(QWidget *view)
{
    // The parent test catches a view that another container has taken since, which must be taken
    // back.
    if (!view || (m_hostedView == view && view->parentWidget() == this))
        return;
    // detach also removes the overlay, so showBlocks must follow attach, as in mount and update.
    detach();
    // Taken from wherever it is, another container included.
    view->setParent(this);
    view->setGeometry(insetRect(rect()));
    view->show();
    m_hostedView = view;
    // The terminal makes its find bar on first use.
    view->installEventFilter(this);
    // This finds a bar that already exists; the ChildPolished filter finds one made later.
    watchFindBar();
}

void TerminalContainerView::detach()
{
    // Filters are removed even from a view that another container has taken, because they still
    // point at this container.
    if (m_hostedView) {
        m_hostedView->removeEventFilter(this);
        if (m_findBar)
            m_findBar->removeEventFilter(this);
    }
    // Only a view still parented here is hidden and unparented; one that another container holds
    // is left where it is.
    if (m_hostedView && m_hostedView->parentWidget() == this) {
        m_hostedView->hide();
        m_hostedView->setParent(nullptr);
    }
    m_hostedView = nullptr;
    m_findBar = nullptr;
    hideBlocks();
}

void TerminalContainerView::showBlocks(TerminalSession &session)
{
    if (m_blockSession == &session && m_blockOverlay && m_blockOverlay->parentWidget() == this)
        return;
    hideBlocks();
    auto *overlay = new BlockOverlayView(&session, m_themeStore, this);
    // The agent's notes show on the blocks while it works inline.
    AssistantPreferences &preferences = AssistantPreferences::shared();
    // Reads the shared preference each time the overlay asks, so a change needs no new overlay.
    overlay->showsAgentNotes = [&preferences] { return preferences.agentInline(); };
    // The overlay is the receiver, so this connection ends when the overlay is deleted.
    connect(&preferences, &AssistantPreferences::agentInlineChanged, overlay,
            &BlockOverlayView::agentNotesPreferenceChanged);
    overlay->setGeometry(rect());
    // The overlay is raised above the hosted view, which attach added earlier.
    overlay->raise();
    m_blockOverlay = overlay;
    m_blockSession = &session;
    updateOverlayMask(m_findBar && m_findBar->isVisible());
    overlay->setNeedsPass();
}

void TerminalContainerView::hideBlocks()
{
    // std::exchange clears the member before teardown. Deletion waits for the event loop through
    // deleteLater.
    if (BlockOverlayView *overlay = std::exchange(m_blockOverlay, nullptr).data()) {
        if (TerminalSession *session = overlay->session())
            session->detachOverlay(overlay);
        overlay->clearSession();
        overlay->hidePill();
        overlay->clear();
        overlay->hide();
        overlay->deleteLater();
    }
    m_blockSession = nullptr;
}

void TerminalContainerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Frames are set only when they change: each one costs a relayout.
    const QRect inset = insetRect(rect());
    // A view that another container holds is not moved.
    if (m_hostedView && m_hostedView->parentWidget() == this && m_hostedView->geometry() != inset)
        m_hostedView->setGeometry(inset);
    if (m_blockOverlay && m_blockOverlay->geometry() != rect())
        m_blockOverlay->setGeometry(rect());
    // The bar's place within the overlay can change with the size, so the mask is recomputed.
    updateOverlayMask(m_findBar && m_findBar->isVisible());
}

void TerminalContainerView::watchFindBar()
{
    // Only one bar is watched, the first one found under the view.
    if (m_findBar || !m_hostedView)
        return;
    if (auto *bar = m_hostedView->findChild<engine::FindBar *>()) {
        m_findBar = bar;
        bar->installEventFilter(this);
        updateOverlayMask(bar->isVisible());
    }
}

bool TerminalContainerView::eventFilter(QObject *watched, QEvent *event)
{
    // ChildPolished on the view marks a child added and polished, the first moment a new find bar
    // can be found.
    if (watched == m_hostedView && event->type() == QEvent::ChildPolished) {
        watchFindBar();
    } else if (watched == m_findBar) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            updateOverlayMask(m_findBar->isVisible());
            break;
        case QEvent::Hide:
            updateOverlayMask(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalContainerView::updateOverlayMask(bool findBarShown)
{
    if (!m_blockOverlay)
        return;
    // The mask is cleared when the bar is hidden, gone, or no longer inside this container.
    if (!findBarShown || !m_findBar || !isAncestorOf(m_findBar)) {
        if (!m_blockOverlay->mask().isEmpty())
            m_blockOverlay->clearMask();
        return;
    }
    // The bar's origin is mapped into container coordinates, then into the overlay's. Example:
    // with the overlay at (0,0) and the bar at (500,8), the mask is the overlay's rectangle less
    // the bar's size at (500,8).
    const QRect bar(m_blockOverlay->mapFrom(this, m_findBar->mapTo(this, QPoint(0, 0))), m_findBar->size());
    const QRegion mask = QRegion(m_blockOverlay->rect()) - bar;
    if (m_blockOverlay->mask() != mask)
        m_blockOverlay->setMask(mask);
}

void TerminalContainerView::applyTheme(const Theme & /*theme*/, const ThemeTokens &tokens)
{
    QPalette colours = palette();
    // Only Window is set, the role that autoFillBackground paints behind the view.
    colours.setColor(QPalette::Window, toQColor(tokens.background));
    setPalette(colours);
}

} // namespace ovix
