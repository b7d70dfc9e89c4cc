#include "UI/TerminalContainerView.h"

#include "Terminal/OVIXTerminalView.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockOverlayView.h"
#include "UI/ThemeScope.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(TerminalContainer, InsetsNeverGoNegative)
{
    struct Case {
        QRect bounds;
        QRect inset;
    };
    const Case cases[] = {
        {{0, 0, 800, 500}, {12, 8, 776, 488}},
        {{0, 0, 24, 12}, {12, 8, 0, 0}},
        {{0, 0, 10, 5}, {12, 8, 0, 0}},
        {{5, 5, 100, 40}, {17, 13, 76, 28}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TerminalContainerView::insetRect(c.bounds), c.inset) << c.bounds.width() << "x" << c.bounds.height();
}

class ContainerSession : public SessionEnvironment
{
protected:
    bool overlayOnTop(const TerminalContainerView &container) const
    {
        const QObjectList &children = container.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto *widget = qobject_cast<QWidget *>(*it))
                return widget == container.blockOverlay();
        }
        return false;
    }
};

TEST_F(ContainerSession, MountHostsTheViewUnderTheOverlayAndStartsOnce)
{
    auto session = makeSession(QStringLiteral("/bin/bash"));
    ThemeStore &store = ThemeStore::shared();
    std::unique_ptr<TerminalContainerView> container(TerminalContainerView::mount(*session, &store));
    container->resize(640, 400);
    container->show();
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->terminalView()->parentWidget(), container.get());
    EXPECT_EQ(session->terminalView()->geometry(), QRect(12, 8, 616, 388));
    ASSERT_NE(container->blockOverlay(), nullptr);
    EXPECT_EQ(container->blockOverlay()->geometry(), container->rect());
    EXPECT_EQ(session->overlayOwner(), container->blockOverlay());
    EXPECT_TRUE(overlayOnTop(*container));
    EXPECT_EQ(container->palette().color(QPalette::Window), toQColor(store.tokens().background));

    // An update for the same session changes nothing.
    BlockOverlayView *overlay = container->blockOverlay();
    container->update(*session);
    EXPECT_EQ(container->blockOverlay(), overlay);

    // A view taken away by other means comes back under a new overlay.
    session->terminalView()->setParent(nullptr);
    container->update(*session);
    EXPECT_EQ(session->terminalView()->parentWidget(), container.get());
    EXPECT_NE(container->blockOverlay(), nullptr);
    EXPECT_TRUE(overlayOnTop(*container));

    // A second container (the tab moved) takes the view and the overlay
    // callbacks; dismantling the first leaves both with the second.
    ASSERT_TRUE(waitForPrompt(*session));
    const QString nonce = session->localNonce();
    std::unique_ptr<TerminalContainerView> moved(TerminalContainerView::mount(*session, &store));
    EXPECT_EQ(session->terminalView()->parentWidget(), moved.get());
    EXPECT_EQ(session->overlayOwner(), moved->blockOverlay());
    container->dismantle();
    container.reset();
    EXPECT_EQ(session->terminalView()->parentWidget(), moved.get());
    EXPECT_EQ(session->overlayOwner(), moved->blockOverlay());
    EXPECT_TRUE(session->onBlocksChanged != nullptr);
    EXPECT_EQ(session->localNonce(), nonce) << "mounting again never launches again";
    moved.reset();
    EXPECT_EQ(session->overlayOwner(), nullptr);
    session->terminate();
}

TEST_F(ContainerSession, AClosedSessionIsNeverStarted)
{
    auto session = makeSession(QStringLiteral("/bin/bash"));
    session->terminate();
    std::unique_ptr<TerminalContainerView> container(TerminalContainerView::mount(*session, nullptr));
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->terminalView()->parentWidget(), container.get());
}

} // namespace
