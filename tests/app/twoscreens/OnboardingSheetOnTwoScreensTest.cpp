// The first-run sheet over a window that moves between two screens side by
// side, a 1280x800 one on the left and a 1920x1080 one on its right: it
// stays centred over its window, wholly on the screen that window is on.
#include "UI/Permissions/OnboardingPresenter.h"
#include "UI/Permissions/OnboardingView.h"
#include "UI/Permissions/PermissionsViewFixture.h"

#include "SideBySideScreens.h"

#include <QScreen>
#include <QTest>
#include <QWidget>


using namespace ovix;
using namespace ovix::test;

namespace {

class OnboardingSheetOnTwoScreens : public PermissionsViewFixture
{
};

TEST_F(OnboardingSheetOnTwoScreens, TheSheetFollowsItsWindowsScreen)
{
    const QList<QScreen *> screens = screensSideBySide();
    ASSERT_EQ(screens.size(), 2) << "run with the offscreen platform's two screens side by side";
    const QRect left = screens[0]->availableGeometry();
    const QRect right = screens[1]->availableGeometry();

    makeModel();
    QWidget window;
    window.resize(900, 700);
    window.move(right.left() + 300, 100);
    auto *presenter = new OnboardingPresenter(model(), &window);
    window.show();
    presenter->windowShown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(presenter->sheet());
    OnboardingView &sheet = *presenter->sheet();

    struct Move {
        const char *where;
        QPoint to;
        QRect screen; // the one the sheet must lie on
        bool centred; // room there to stand over the window's centre
    };
    const Move moves[] = {
        {"wholly onto the left screen", {100, 50}, left, true},
        {"back onto the right one", {right.left() + 200, 300}, right, true},
        {"across the seam, mostly left", {left.right() - 700, 60}, left, false},
        {"across the seam, mostly right", {left.right() - 150, 60}, right, false},
        {"off every screen, right of them", {right.right() + 500, 200}, right, false},
        {"off every screen, left of them", {-2000, 100}, left, false},
    };
    for (const Move &move : moves) {
        SCOPED_TRACE(move.where);
        window.move(move.to);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        const QRect placed = sheet.frameGeometry();
        EXPECT_TRUE(move.screen.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        if (move.centred) {
            EXPECT_EQ(placed.center(), window.frameGeometry().center());
        }
    }
}

} // namespace
