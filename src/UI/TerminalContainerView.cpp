#include "UI/TerminalContainerView.h"

#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockOverlayView.h"
#include "UI/ThemeScope.h"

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
    attach(session.terminalView());
    showBlocks(session);
}

QRect TerminalContainerView::insetRect(const QRect &bounds)
{
    return QRect(bounds.x() + 12, bounds.y() + 8, std::max(bounds.width() - 24, 0),
                 std::max(bounds.height() - 12, 0));
}

void TerminalContainerView::attach(QWidget *view)
{
    if (!view || (m_hostedView == view && view->parentWidget() == this))
        return;
    detach();
    // Taken from wherever it is, another container included.
    view->setParent(this);
    view->setGeometry(insetRect(rect()));
    view->show();
    m_hostedView = view;
}

void TerminalContainerView::detach()
{
    if (m_hostedView && m_hostedView->parentWidget() == this) {
        m_hostedView->hide();
        m_hostedView->setParent(nullptr);
    }
    m_hostedView = nullptr;
    hideBlocks();
}

void TerminalContainerView::showBlocks(TerminalSession &session)
{
    if (m_blockSession == &session && m_blockOverlay && m_blockOverlay->parentWidget() == this)
        return;
    hideBlocks();
    auto *overlay = new BlockOverlayView(&session, m_themeStore, this);
    overlay->setGeometry(rect());
    overlay->raise();
    m_blockOverlay = overlay;
    m_blockSession = &session;
    overlay->setNeedsPass();
}

void TerminalContainerView::hideBlocks()
{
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
    if (m_hostedView && m_hostedView->parentWidget() == this && m_hostedView->geometry() != inset)
        m_hostedView->setGeometry(inset);
    if (m_blockOverlay && m_blockOverlay->geometry() != rect())
        m_blockOverlay->setGeometry(rect());
}

void TerminalContainerView::applyTheme(const Theme & /*theme*/, const ThemeTokens &tokens)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(tokens.background));
    setPalette(colours);
}

} // namespace ovix
