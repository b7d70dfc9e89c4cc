/*
 * Tests the pure geometry helpers behind window sizes and placement. Each test runs a table of
 * cases through one static function and compares the result exactly. WindowSizeMemory fits a
 * remembered size between a minimum and the screen, and stores and reads it in UserDefaults.
 * WindowPlacement keeps frames on a screen in y-up or framed coordinates, and works out the
 * desktop's decorations from rectangles that are already framed.
 */
#include "app/WindowGeometry.h"

#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace ovix;
using namespace ovix::app;

TEST(WindowSizeMemory, FitsTheSavedSizeToTheScreenAboveTheMinimum)
{
    // A NaN width stands for a stored value that is not a number; the fitted size falls back to
    // the minimum width of 800.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        QSizeF saved;
        QRectF visible;
        QSizeF expected;
    };
    // Taken together, the cases show a floor of 800 x 520 and a ceiling of the visible area. An
    // empty visible area removes only the ceiling, so 3000 x 300 becomes 3000 x 520.
    const Case cases[] = {
        {"below the minimum", {600, 400}, {0, 0, 1440, 875}, {800, 520}},
        {"larger than the screen", {3000, 2000}, {0, 0, 1440, 875}, {1440, 875}},
        {"no visible area", {3000, 300}, {}, {3000, 520}},
        {"NaN width", {nan, 600}, {0, 0, 1440, 875}, {800, 600}},
        {"fits", {1000, 700}, {0, 25, 1440, 875}, {1000, 700}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF fitted = WindowSizeMemory::fitted(c.saved, c.visible);
        EXPECT_EQ(fitted, c.expected) << fitted.width() << " x " << fitted.height();
    }
}

TEST(WindowSizeMemory, KeepsOnlyUsableSizesAndReadsOnlyPairsOfNumbers)
{
    QTemporaryDir folder;
    // A fresh file in a temporary folder, so the first read finds nothing stored.
    UserDefaults defaults(folder.filePath(QStringLiteral("prefs.json")));
    EXPECT_EQ(WindowSizeMemory::saved(defaults), std::nullopt);
    // A zero width and an infinite width are both refused, so the read that follows still finds
    // nothing.
    WindowSizeMemory::remember({0, 500}, defaults);
    WindowSizeMemory::remember({std::numeric_limits<double>::infinity(), 500}, defaults);
    EXPECT_EQ(WindowSizeMemory::saved(defaults), std::nullopt);
    WindowSizeMemory::remember({1200.5, 800}, defaults);
    EXPECT_EQ(WindowSizeMemory::saved(defaults), QSizeF(1200.5, 800));
    // The remembered 1200.5 x 800 is fitted to a 1000 x 700 visible area, which gives 1000 x 700.
    EXPECT_EQ(WindowSizeMemory::newWindowSize({0, 0, 1000, 700}, defaults), QSizeF(1000, 700));

    const QString key = QString::fromLatin1(WindowSizeMemory::kKey);
    // Wrong shapes written straight under the key: too few numbers, too many, a string element,
    // and a bare number. Each must read back as nothing.
    for (const QVariant &bad : {QVariant(QVariantList{1000}), QVariant(QVariantList{1000, 700, 5}),
                                QVariant(QVariantList{1000, QStringLiteral("700")}), QVariant(1000)}) {
        defaults.setValue(key, bad);
        EXPECT_EQ(WindowSizeMemory::saved(defaults), std::nullopt) << bad.toString().toStdString();
    }
}

TEST(WindowPlacement, ClampsOntoTheScreenHoldingTheTopCentre)
{
    // y-up. The lower screen holds y in [0, 1000); the upper one sits on it.
    const QList<WindowPlacement::Screen> screens = {
        {{0, 0, 1600, 1000}, {0, 0, 1600, 970}},
        {{0, 1000, 1600, 1000}, {0, 1000, 1600, 970}},
    };
    struct Case {
        const char *name;
        QRectF requested;
        QRectF expected;
    };
    // Screen 0 is passed as the main one. A frame on no screen is clamped into its free area: x =
    // 1600 − 600 = 1000 and y = 970 − 400 = 570.
    const Case cases[] = {
        {"past the right edge", {1400, 100, 600, 400}, {1000, 100, 600, 400}},
        {"wider than the screen", {300, 100, 2000, 400}, {0, 100, 2000, 400}},
        {"taller than the screen", {100, 100, 600, 1200}, {100, 1000, 600, 1200}},
        // Top edge exactly on the boundary: inside the upper screen only.
        {"stacked screens", {100, 600, 600, 400}, {100, 1000, 600, 400}},
        {"on no screen: the main one", {5000, 5000, 600, 400}, {1000, 570, 600, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::clamp(c.requested, screens, 0), c.expected);
    }
    // With no screens and no main screen, the rectangle comes back as it was.
    EXPECT_EQ(WindowPlacement::clamp({1, 2, 3, 4}, {}, std::nullopt), QRectF(1, 2, 3, 4));
    // Flipping twice must give back the original rectangle.
    EXPECT_EQ(WindowPlacement::flipped(WindowPlacement::flipped({10, 20, 30, 40})), QRectF(10, 20, 30, 40));
}

TEST(WindowPlacement, AFrameIsPlacedWithTheDecorationsTheDesktopDraws)
{
    using WindowPlacement::Framed;
    // Borders of 2 pixels and a title bar of 24.
    const Framed framed{{10, 10, 804, 546}, {12, 34, 800, 520}};
    const Framed thin{{10, 10, 802, 522}, {11, 11, 800, 520}};
    const Framed bare{{300, 300, 800, 520}, {300, 300, 800, 520}};
    struct Case {
        const char *name;
        Framed window;
        QList<Framed> others;
        QMargins expected;
    };
    // Margins are the frame minus the geometry: for framed, left 12−10 = 2, top 34−10 = 24, right
    // 804−800−2 = 2 and bottom 546−520−24 = 2. A window whose frame equals its geometry borrows
    // from the first framed window in the list.
    const Case cases[] = {
        {"framed: its own", framed, {}, {2, 24, 2, 2}},
        {"its own before another's", thin, {framed}, {1, 1, 1, 1}},
        {"not framed yet: the first framed other's", bare, {bare, framed, thin}, {2, 24, 2, 2}},
        {"no window manager", bare, {bare}, {}},
        {"alone", bare, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::decorations(c.window, c.others), c.expected);
    }
    // The window's own rectangle lies inside the frame asked for.
    EXPECT_EQ(WindowPlacement::geometryForFrame({100, 50, 1184, 806}, {2, 24, 2, 2}), QRect(102, 74, 1180, 780));
    EXPECT_EQ(WindowPlacement::geometryForFrame({100, 50, 1180, 780}, {}), QRect(100, 50, 1180, 780));
}

TEST(WindowPlacement, AFramedWindowIsKeptWhollyOnItsScreensFreeArea)
{
    // openbox's frame: a title bar of 20, borders of 1 and a bottom handle of 5.
    const QMargins openbox{1, 20, 1, 5};
    const QRect screen{0, 0, 1600, 1000};
    // A laptop's screen under a 30-pixel panel.
    const QRect laptop{0, 30, 1366, 738};
    struct Case {
        const char *name;
        QRect frame;
        QRect visible;
        QRect expected;
    };
    // The frames include openbox's margins: 1182 = 1180 + 2 and 805 = 780 + 25. 215 + 805 = 1020
    // overshoots a height of 1000 by 20, so y goes to 195. On the 640 x 480 screen, 802 x 545 is
    // the minimum of 800 x 520 plus those margins, so it is not shrunk further.
    const Case cases[] = {
        {"inside: stays", {209, 97, 1182, 805}, screen, {209, 97, 1182, 805}},
        {"status line below the screen: moved up", {418, 215, 1182, 805}, screen, {418, 195, 1182, 805}},
        {"off the left and top: moved in", {-40, -10, 1182, 805}, screen, {0, 0, 1182, 805}},
        {"past the right: moved left", {500, 50, 1182, 805}, screen, {418, 50, 1182, 805}},
        {"taller than the free area: shrunk, under the panel", {90, 0, 1182, 805}, laptop, {90, 30, 1182, 738}},
        {"wider too", {0, 40, 1602, 805}, laptop, {0, 30, 1366, 738}},
        {"screen below the minimum: the top left stays on it", {10, 10, 802, 545}, {0, 0, 640, 480},
         {0, 0, 802, 545}},
        {"no free area known", {-5, -5, 1182, 805}, {}, {-5, -5, 1182, 805}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = WindowPlacement::onScreen(c.frame, c.visible, openbox);
        EXPECT_EQ(placed, c.expected) << placed.x() << "," << placed.y() << " " << placed.width() << " x "
                                      << placed.height();
    }
}
