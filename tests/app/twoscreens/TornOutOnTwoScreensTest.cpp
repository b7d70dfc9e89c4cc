// A tab torn out on a desktop of two screens side by side, a 1280x800 one
// on the left and a 1920x1080 one on its right, opens on the screen it was
// dropped on, whichever edge or corner of it the drop was at, with the
// grabbed point under the pointer wherever the window fits there.
#include "Workspace/CloseConfirmation.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TabDragging.h"
#include "app/WindowGeometry.h"

#include "SideBySideScreens.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace ovix;
using namespace ovix::app;

TEST_F(TabDragStory, ATabTornOutOnEitherScreenOpensThere)
{
    const QList<QScreen *> screens = test::screensSideBySide();
    ASSERT_EQ(screens.size(), 2) << "run with the offscreen platform's two screens side by side";
    const QRect left = screens[0]->availableGeometry();
    const QRect right = screens[1]->availableGeometry();

    Application application;
    application.ask = [](const CloseConfirmation &, QWidget *) { return true; };
    MainWindow &source = *application.openWindow();
    source.resize(WindowMetrics::kMinimumSize.toSize());
    source.move(0, 0);
    const QPoint drops[] = {
        // The right-hand screen's top edge and corners, its sides and bottom.
        {1700, 50}, {2000, 60}, {2000, 0}, {2300, 30}, {right.left(), right.top()}, {right.right(), right.top()},
        {right.left(), 500}, {right.right(), 500}, {right.left(), right.bottom()}, {right.right(), right.bottom()},
        {2400, right.bottom()},
        // The left-hand one's, away from the source window.
        {left.right(), left.top()}, {left.right(), 400}, {left.left(), left.bottom()},
        {left.right(), left.bottom()},
    };
    for (std::size_t made = 0; made < std::size(drops); ++made)
        source.workspace().newTab();
    QCoreApplication::processEvents();
    const QRect frame = source.frameGeometry();
    ASSERT_FALSE(frame.contains(QPoint(left.right(), left.top()))) << "the drops miss the source window";

    for (const QPoint drop : drops) {
        SCOPED_TRACE(std::to_string(drop.x()) + "," + std::to_string(drop.y()));
        const QUuid tab = source.workspace().tabs().back()->id();
        TabChip *chip = source.tabStrip().chip(tab);
        ASSERT_TRUE(chip);
        source.tabStrip().revealTab(tab, false);
        const QPoint grab = chip->mapToGlobal(chip->rect().center()) - frame.topLeft();
        const qsizetype before = application.windows().size();
        dragTab(source, tab, drop);
        ASSERT_EQ(application.windows().size(), before + 1);
        MainWindow &torn = *application.windows().last();
        ASSERT_TRUE(torn.workspace().tab(tab));
        // As the event loop would: the view the tab left goes before its
        // window is closed below and the tab with it.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QRect placed = torn.frameGeometry();
        const QRect &under = right.contains(drop) ? right : left;
        EXPECT_TRUE(under.contains(placed)) << "placed at " << placed.x() << "," << placed.y();
        EXPECT_EQ(torn.screen(), right.contains(drop) ? screens[1] : screens[0]);
        if (under.contains(QRect(drop - grab, frame.size()))) {
            EXPECT_EQ(placed.topLeft() + grab, drop) << "the grabbed point under the pointer";
        }
        // Out of the way of the next drops.
        EXPECT_TRUE(torn.close());
    }
}
