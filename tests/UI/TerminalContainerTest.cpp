/*
 * Tests for the view that hosts a session's terminal view inside an inset frame under a full-size
 * block overlay. One table test checks the pure inset arithmetic, and the session tests mount real
 * bash sessions through the SessionEnvironment fixture. Mounting parents the terminal view, sizes
 * the overlay, makes it the session's overlay owner and starts the session once; a later mount of
 * the same session takes the view and overlay over from the first container. The find bar test
 * checks stacking, hit testing and pixels where the bar and the overlay's pill overlap.
 */
#include "UI/TerminalContainerView.h"

#include "Assistant/AssistantPreferences.h"
#include "Engine/Widget/FindBar.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockOverlayView.h"
#include "UI/ThemeScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QToolButton>

#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

// The cases give a fixed margin of 12 on each side, 8 on top and 4 on the bottom: 800x500 gives
// 776 = 800 - 24 and 488 = 500 - 12. The origin still moves by (12, 8) when the size clamps to
// zero, as in 24x12 and 10x5.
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
    // The streamed size names the failing case, because QRect alone prints poorly in gtest.
    for (const Case &c : cases)
        EXPECT_EQ(TerminalContainerView::insetRect(c.bounds), c.inset) << c.bounds.width() << "x" << c.bounds.height();
}

class ContainerSession : public SessionEnvironment
{
protected:
    // The last widget child is the one Qt stacks on top, so it is the only one compared;
    // non-widget children are skipped, and a container with no widget children reports false.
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
    // The 640x400 container gives the view the inset rectangle: 640 - 24 = 616 wide and 400 - 12 =
    // 388 high.
    EXPECT_EQ(session->terminalView()->geometry(), QRect(12, 8, 616, 388));
    ASSERT_NE(container->blockOverlay(), nullptr);
    // The overlay is not inset; it covers the container's whole rect, margins included.
    EXPECT_EQ(container->blockOverlay()->geometry(), container->rect());
    EXPECT_EQ(session->overlayOwner(), container->blockOverlay());
    EXPECT_TRUE(overlayOnTop(*container));
    EXPECT_EQ(container->palette().color(QPalette::Window), toQColor(store.tokens().background));

    // An update for the same session changes nothing.
    BlockOverlayView *overlay = container->blockOverlay();
    // The overlay pointer is kept so that identity, not just presence, shows that nothing was
    // rebuilt.
    container->update(*session);
    EXPECT_EQ(container->blockOverlay(), overlay);

    // A view taken away by other means comes back under a new overlay.
    session->terminalView()->setParent(nullptr);
    // With the view unparented, update has to host it again, and the overlay must again be the
    // topmost child.
    container->update(*session);
    EXPECT_EQ(session->terminalView()->parentWidget(), container.get());
    EXPECT_NE(container->blockOverlay(), nullptr);
    EXPECT_TRUE(overlayOnTop(*container));

    // A second container (the tab moved) takes the view and the overlay
    // callbacks; dismantling the first leaves both with the second.
    ASSERT_TRUE(waitForPrompt(*session));
    // The nonce is read after the prompt, so a second launch by the next mount would show up as a
    // different value.
    const QString nonce = session->localNonce();
    std::unique_ptr<TerminalContainerView> moved(TerminalContainerView::mount(*session, &store));
    EXPECT_EQ(session->terminalView()->parentWidget(), moved.get());
    EXPECT_EQ(session->overlayOwner(), moved->blockOverlay());
    // The first container is dismantled and destroyed while the second still holds the view, so
    // its teardown must not take back the view, the overlay owner or the blocks callback.
    container->dismantle();
    container.reset();
    EXPECT_EQ(session->terminalView()->parentWidget(), moved.get());
    EXPECT_EQ(session->overlayOwner(), moved->blockOverlay());
    EXPECT_TRUE(session->onBlocksChanged != nullptr);
    EXPECT_EQ(session->localNonce(), nonce) << "mounting again never launches again";
    // Destroying the last container clears the overlay owner, so the session keeps no pointer to a
    // deleted overlay.
    moved.reset();
    EXPECT_EQ(session->overlayOwner(), nullptr);
    session->terminate();
}

TEST_F(ContainerSession, AgentNotesShowWhileTheAgentWorksInline)
{
    auto session = makeSession(QStringLiteral("/bin/bash"));
    std::unique_ptr<TerminalContainerView> container(TerminalContainerView::mount(*session, &ThemeStore::shared()));
    BlockOverlayView *overlay = container->blockOverlay();
    ASSERT_NE(overlay, nullptr);
    AssistantPreferences &preferences = AssistantPreferences::shared();
    const bool before = preferences.agentInline();
    // The shared preference is changed live on a mounted overlay, so each value must reach the
    // existing overlay without a remount.
    for (const bool inlineAgent : {true, false}) {
        preferences.setAgentInline(inlineAgent);
        EXPECT_EQ(overlay->showsAgentNotes(), inlineAgent);
    }
    // The preference is a process-wide singleton, so the earlier value is restored for later
    // tests.
    preferences.setAgentInline(before);
}

// The find bar opens over the top right of the terminal, where the first
// block's action pill sits: the bar stays above the overlay, in pixels and for
// the pointer.
TEST_F(ContainerSession, TheFindBarStaysAboveTheBlockOverlay)
{
    auto session = makeSession(QStringLiteral("/bin/bash"));
    std::unique_ptr<TerminalContainerView> container(TerminalContainerView::mount(*session, &ThemeStore::shared()));
    container->resize(640, 400);
    container->show();
    ASSERT_TRUE(waitForPrompt(*session));
    ASSERT_TRUE(run(*session, QStringLiteral("printf 'one\\ntwo\\n'")));
    BlockOverlayView *overlay = container->blockOverlay();
    // runPass is driven by hand inside the wait until the printf output has produced scene items,
    // so the first block and its pill exist before the find bar opens.
    ASSERT_TRUE(waitUntil([&] {
        overlay->runPass();
        return !overlay->scene().items.empty();
    }));

    OVIXTerminalView *view = session->terminalView();
    view->showFindBar();
    auto *bar = view->findChild<engine::FindBar *>();
    ASSERT_TRUE(bar && bar->isVisible());
    // The bar's rectangle is expressed in container coordinates so it can be intersected with
    // overlay geometry and grabbed from the container.
    const QRect barRect(bar->mapTo(container.get(), QPoint(0, 0)), bar->size());

    // The pointer on the pill where it lies under the bar's buttons.
    const auto moveTo = [&](QPoint point) {
        // The event goes to whatever widget is hit at that point, as real pointer delivery would,
        // in that widget's local coordinates; the container receives it only when nothing is hit.
        QWidget *target = container->childAt(point);
        if (!target)
            target = container.get();
        QMouseEvent move(QEvent::MouseMove, target->mapFrom(container.get(), QPointF(point)),
                         container->mapToGlobal(QPointF(point)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    // The first output row, left of the bar.
    moveTo({30, view->y() + view->cellSize().height() * 3 / 2});
    // The pointer is set at x 30 and halfway down the second text row (cell height times 3, then
    // halved), which makes the pill appear.
    BlockPillView *pill = overlay->pillView();
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible(); }));
    // The test needs a real overlap; without one, the stacking checks below would prove nothing.
    const QRect shared = pill->geometry().intersected(barRect);
    ASSERT_FALSE(shared.isEmpty()) << "the pill lies under the bar";
    moveTo(shared.center());

    // Each direct button of the bar must be the hit widget, or contain it, at its own centre even
    // while the pill under it is hovered.
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton *button : buttons) {
        const QPoint centre = button->mapTo(container.get(), button->rect().center());
        QWidget *target = container->childAt(centre);
        EXPECT_TRUE(target == button || button->isAncestorOf(target))
            << button->toolTip().toStdString() << " is covered by "
            << (target ? target->metaObject()->className() : "nothing");
    }
    // What shows there is the bar as the terminal draws it.
    const QImage shown = container->grab(barRect).toImage();
    const QImage own = bar->grab().toImage();
    // Both images are converted to RGB32 so that a difference in pixel format alone cannot fail
    // the comparison.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), own.convertToFormat(QImage::Format_RGB32));

    // Closed, the overlay has the whole area again.
    view->hideFindBar();
    // An empty mask means the overlay takes input and paints over its whole rectangle again.
    EXPECT_TRUE(overlay->mask().isEmpty());
    session->terminate();
}

// A session terminated before mounting is still hosted, but mounting must not start it; a null
// theme store is accepted here as well.
TEST_F(ContainerSession, AClosedSessionIsNeverStarted)
{
    auto session = makeSession(QStringLiteral("/bin/bash"));
    session->terminate();
    std::unique_ptr<TerminalContainerView> container(TerminalContainerView::mount(*session, nullptr));
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->terminalView()->parentWidget(), container.get());
}

} // namespace
