// Tab drags: where a drop goes, and the whole road between two windows.
#include "app/TabDrag.h"

#include "Terminal/SessionFixture.h"
#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabStrip.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/MainWindow.h"
#include "app/WindowGeometry.h"

#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::app;

TEST(TabDrop, TheDropPointDecides)
{
    using Kind = TabDragOutcome::Kind;
    const QList<WorkspaceRegistry::WindowFrame> frames = {
        {7, QRect(0, 0, 800, 600)},     // front
        {9, QRect(400, 300, 800, 600)}, // behind, overlapping
    };
    struct Case {
        const char *name;
        QPoint end;
        bool escape;
        TabDragOutcome expected;
    };
    const Case cases[] = {
        {"own window", {10, 10}, false, {Kind::cancel, 0}},
        {"overlap: the front window wins", {500, 400}, false, {Kind::cancel, 0}},
        {"another window", {1100, 800}, false, {Kind::moveToWindow, 9}},
        {"the desktop", {2000, 50}, false, {Kind::newWindow, 0}},
        {"Escape", {1100, 800}, true, {Kind::cancel, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabDrop::decide(c.end, frames, 7, c.escape), c.expected);
    }
    EXPECT_EQ(TabDrop::tornOutFrame({900, 500}, {150, 20}, {1180, 780}), QRect(750, 480, 1180, 780));
}

class TabDragStory : public test::SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        ovix::test::finishFirstSteps();
    }

    // Presses the chip of `tab`, moves the pointer to `end` and lets go.
    static void drag(MainWindow &window, const QUuid &tab, QPoint end)
    {
        TabStrip &strip = window.tabStrip();
        TabChip *chip = strip.chip(tab);
        ASSERT_TRUE(chip);
        const QPoint start = chip->mapToGlobal(chip->rect().center());
        const auto event = [&](QEvent::Type type, QPoint global) {
            return QMouseEvent(type, chip->mapFromGlobal(global), chip->mapFromGlobal(global), global,
                               Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                               Qt::NoModifier);
        };
        QMouseEvent press = event(QEvent::MouseButtonPress, start);
        emit strip.chipPressed(tab, &press);
        QMouseEvent nudge = event(QEvent::MouseMove, start + QPoint(3, 0));
        emit strip.chipMoved(tab, &nudge);
        ASSERT_EQ(window.workspace().tabs().size() > 0, true);
        QMouseEvent move = event(QEvent::MouseMove, end);
        emit strip.chipMoved(tab, &move);
        QMouseEvent release = event(QEvent::MouseButtonRelease, end);
        emit strip.chipReleased(tab, &release);
    }
};

TEST_F(TabDragStory, TabsMoveIntoAnotherWindowAndOutIntoTheirOwn)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.move(0, 0);
    first.workspace().newTab();
    first.workspace().newTab();
    MainWindow &second = *application.openWindow();
    second.move(1400, 0);
    ASSERT_EQ(first.workspace().tabs().size(), 3);
    ASSERT_EQ(second.workspace().tabs().size(), 1);
    QCoreApplication::processEvents();

    // Onto the other window's only chip: the tab takes its place there.
    const QUuid moving = first.workspace().tabs()[1]->id();
    TabChip *target = second.tabStrip().chip(second.workspace().tabs()[0]->id());
    ASSERT_TRUE(target);
    drag(first, moving, target->mapToGlobal(target->rect().center()));
    ASSERT_EQ(second.workspace().tabs().size(), 2);
    EXPECT_EQ(second.workspace().tabs()[0]->id(), moving);
    EXPECT_EQ(second.workspace().selectedTabID(), moving);
    EXPECT_EQ(first.workspace().tabs().size(), 2);
    EXPECT_FALSE(application.registry().draggedTab());

    // Out of every window: a window of its own.
    const QUuid leaving = first.workspace().tabs()[0]->id();
    drag(first, leaving, QPoint(900, 1500));
    ASSERT_EQ(application.windows().size(), 3);
    MainWindow *third = application.windows().last();
    ASSERT_EQ(third->workspace().tabs().size(), 1);
    EXPECT_EQ(third->workspace().tabs()[0]->id(), leaving);
    EXPECT_EQ(first.workspace().tabs().size(), 1);
}

// A torn-out tab's window has the frame the drop asked for: the size of the
// window it left (the desktop's title bar and borders not added again) and
// the grabbed point under the pointer. A window's only tab takes the window
// itself along the same way.
TEST_F(TabDragStory, TornOutWindowsKeepTheirSizeAndTheGrabbedPoint)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.resize(WindowMetrics::kMinimumSize.toSize());
    first.move(0, 0);
    first.workspace().newTab();
    QCoreApplication::processEvents();
    const QRect source = first.frameGeometry();
    ASSERT_NE(source, first.geometry()) << "the platform frames its windows";
    const QRect screen = first.screen()->availableGeometry();
    ASSERT_GE(screen.height(), source.height() + 20) << "room to place the frame as asked";

    const auto grabOf = [](MainWindow &window, const QUuid &tab) {
        TabChip *chip = window.tabStrip().chip(tab);
        return chip ? chip->mapToGlobal(chip->rect().center()) - window.frameGeometry().topLeft() : QPoint();
    };
    const QUuid leaving = first.workspace().tabs()[0]->id();
    const QPoint grab = grabOf(first, leaving);
    // Right of the window, the frame's top 10 pixels below the screen's.
    const QPoint end(source.right() + 100, screen.top() + 10 + grab.y());
    drag(first, leaving, end);
    ASSERT_EQ(application.windows().size(), 2);
    MainWindow &torn = *application.windows().last();
    ASSERT_EQ(torn.workspace().tabs().size(), 1);
    QCoreApplication::processEvents();
    const QRect placed = torn.frameGeometry();
    EXPECT_EQ(placed.size(), source.size()) << "the frame keeps the source's size";
    EXPECT_EQ(torn.size(), first.size());
    EXPECT_EQ(placed.top(), end.y() - grab.y()) << "the grabbed point lands under the pointer";
    const bool fitsAcross = end.x() - grab.x() + source.width() <= screen.right() + 1;
    EXPECT_EQ(placed.left(), fitsAcross ? end.x() - grab.x() : screen.left()) << "moved onto the screen only";

    // The only tab: its window follows the drop, frame and all.
    const QUuid only = torn.workspace().tabs()[0]->id();
    const QPoint grabOnly = grabOf(torn, only);
    const QSize size = torn.size();
    const QPoint again(std::max(source.right(), placed.right()) + 200, placed.top() + grabOnly.y() + 30);
    drag(torn, only, again);
    QCoreApplication::processEvents();
    ASSERT_EQ(application.windows().size(), 2);
    EXPECT_EQ(torn.frameGeometry(), QRect(again - grabOnly, placed.size()));
    EXPECT_EQ(torn.size(), size);
}
