/*
 * Checks ComposerSizing, which keeps an optional manual height for the input bar in UserDefaults,
 * and ComposerResizeHandle, which drags it. Each test uses its own Preferences store in a
 * temporary folder. The tables cover which stored values count as a manual height and how height()
 * clamps one against the window and a minimum. The drag tests pass explicit instants or install a
 * ManualClock, so the 50 ms throttle between applied steps is exercised without real waiting. They
 * also check that only a drag's end or a nudge writes the stored key, and that a reset removes it.
 */
#include "UI/Composer/ComposerSizing.h"

#include "ComposerTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "UI/Composer/ComposerResizeHandle.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

const QString kKey = QString::fromLatin1(ComposerSizing::kManualHeightKey);

// folder is declared first so the directory exists before defaults opens a file in it; both go
// away together at the end of each case.
struct Preferences {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("preferences.json")};
};

TEST(ComposerSizing, StoredHeightTable)
{
    struct Case {
        const char *name;
        QVariant stored; // invalid: no key
        std::optional<double> manual;
    };
    const Case cases[] = {
        {"absent", QVariant(), std::nullopt},
        {"zero", 0.0, std::nullopt},
        {"negative", -10.0, std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
        {"notANumber", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"text", QStringLiteral("alto"), std::nullopt},
        {"positive", 900.0, 900.0},
        {"fraction", 84.5, 84.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences preferences;
        // An invalid QVariant leaves the key absent rather than storing anything.
        if (c.stored.isValid())
            preferences.defaults.setValue(kKey, c.stored);
        // Only finite positive numbers count as a manual height; zero, negatives, infinity, NaN
        // and text all read as none.
        ComposerSizing sizing(preferences.defaults);
        EXPECT_EQ(sizing.manualHeight(), c.manual);
        EXPECT_EQ(sizing.height(57, 40), c.manual ? *c.manual : 57.0) << "automatic is the automatic height, unclamped";
    }
}

TEST(ComposerSizing, ClampTable)
{
    struct Case {
        const char *name;
        double value;
        double window;
        double minimum;
        double result;
    };
    // 900 against a 601-tall tab area caps at 300, half of 601 rounded down. 100 against 50 would
    // cap at 25, but the minimum of 40 wins. A tab area of 0 means not measured, so only the
    // minimum applies.
    const Case cases[] = {
        {"halfTheTabArea", 900, 600, 40, 300},
        {"halfRoundedDown", 900, 601, 40, 300},
        {"inside", 120, 600, 40, 120},
        {"belowTheMinimum", 10, 600, 40, 40},
        {"theMinimumWinsOverHalf", 100, 50, 40, 40},
        {"unmeasuredTabArea", 5000, 0, 40, 5000},
        {"unmeasuredBelowTheMinimum", 5, 0, 40, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences preferences;
        preferences.defaults.setValue(kKey, c.value);
        ComposerSizing sizing(preferences.defaults);
        sizing.setWindowHeight(c.window);
        EXPECT_EQ(sizing.height(60, c.minimum), c.result);
        EXPECT_EQ(preferences.defaults.value(kKey).toDouble(), c.value) << "asking never rewrites the stored height";
    }
}

TEST(ComposerSizing, ADragAppliesAtMostEveryFiftyMillisecondsAndLandsAtItsEnd)
{
    Preferences preferences;
    ComposerSizing sizing(preferences.defaults);
    sizing.setWindowHeight(1000);
    SignalCount changes(&sizing, &ComposerSizing::manualHeightChanged);
    const Instant start{};

    EXPECT_FALSE(sizing.drag(-30, 40, start)) << "no drag began";
    // beginDrag records 100 as the height the drag starts from. Each delta is measured from that
    // start, and a negative delta means upward.
    sizing.beginDrag(100);
    EXPECT_TRUE(sizing.isDragging());
    EXPECT_TRUE(sizing.drag(-30, 40, start)) << "the first step applies at once";
    EXPECT_EQ(sizing.manualHeight(), 130.0) << "dragging up makes the bar taller";
    // 49 ms after the last applied step is inside the throttle, so this step is held rather than
    // applied.
    EXPECT_FALSE(sizing.drag(-50, 40, start + 49ms));
    EXPECT_EQ(sizing.manualHeight(), 130.0);
    // Deltas are measured from the drag's start, so -60 gives 160, not 130 + 60.
    EXPECT_TRUE(sizing.drag(-60, 40, start + 50ms));
    EXPECT_EQ(sizing.manualHeight(), 160.0);
    EXPECT_FALSE(sizing.drag(200, 40, start + 60ms)) << "held back";
    EXPECT_FALSE(preferences.defaults.contains(kKey)) << "drag steps never save";
    EXPECT_EQ(changes.count, 2);

    // Ending applies the held step: 100 minus 200 would be -100, which is clamped to the minimum
    // 40 and then saved.
    sizing.endDrag();
    EXPECT_FALSE(sizing.isDragging());
    EXPECT_EQ(sizing.manualHeight(), 40.0) << "the held-back position lands, at the minimum";
    EXPECT_EQ(preferences.defaults.value(kKey).toDouble(), 40.0);

    // A new drag starts its throttle afresh.
    sizing.beginDrag(40);
    // Only 11 ms after the last applied step at 50 ms, yet it applies, because beginDrag restarts
    // the throttle.
    EXPECT_TRUE(sizing.drag(-10, 40, start + 61ms));
    EXPECT_EQ(sizing.manualHeight(), 50.0);
}

TEST(ComposerSizing, EndWithoutDragNudgeAndReset)
{
    Preferences preferences;
    ComposerSizing sizing(preferences.defaults);
    sizing.endDrag();
    EXPECT_FALSE(preferences.defaults.contains(kKey)) << "nothing to save";

    // With no manual height, nudge steps from the automatic height given, 60 + 40 = 100, and saves
    // at once.
    sizing.nudge(40, 60, 40);
    EXPECT_EQ(sizing.manualHeight(), 100.0) << "a step from the automatic height makes it manual";
    EXPECT_EQ(preferences.defaults.value(kKey).toDouble(), 100.0);

    sizing.beginDrag(100);
    sizing.drag(-20, 40, Instant{});
    sizing.drag(-80, 40, Instant{} + 1ms);
    // Resetting in the middle of a drag drops both the manual height and the drag, and removes the
    // stored key.
    sizing.reset();
    EXPECT_FALSE(sizing.manualHeight().has_value());
    EXPECT_FALSE(sizing.isDragging());
    EXPECT_FALSE(preferences.defaults.contains(kKey));
    sizing.endDrag();
    EXPECT_FALSE(sizing.manualHeight().has_value()) << "the dropped drag's end does nothing";

    // Another window reads what the last one wrote.
    sizing.nudge(-10, 90, 40);
    ComposerSizing later(preferences.defaults);
    EXPECT_EQ(later.manualHeight(), 80.0);
}

// Only the global Y varies. The local point stays inside the handle, and the button state tells
// press, drag and release apart.
void mouse(QWidget &widget, QEvent::Type type, double globalY, Qt::MouseButtons buttons)
{
    const QPointF local(10, 3);
    QMouseEvent event(type, local, QPointF(10, globalY), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(ComposerResizeHandle, DragDoubleClickAndAccessibility)
{
    // Installs a ManualClock that the test never advances, so every move after the first applied
    // step falls inside the throttle. The destructor uninstalls it even when an assertion returns
    // early.
    struct InstalledClock {
        ManualClock clock;
        InstalledClock() { Clock::install(&clock); }
        ~InstalledClock() { Clock::install(nullptr); }
    } installed;
    Preferences preferences;
    ComposerSizing sizing(preferences.defaults);
    ComposerResizeHandle handle(sizing);
    handle.resize(400, ComposerResizeHandle::kHeight);
    handle.setMetrics(60, 40, 40);
    EXPECT_EQ(handle.height(), 6);
    EXPECT_EQ(handle.toolTip(), "Arraste para ajustar a altura · duplo clique volta ao automático");
    EXPECT_EQ(handle.accessibilityValue(), "Automática");

    // A press and a move to the same Y start no drag; the drag begins on the first move that
    // changes Y.
    mouse(handle, QEvent::MouseButtonPress, 500, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, 500, Qt::LeftButton);
    EXPECT_FALSE(sizing.isDragging()) << "a press that does not move is no drag";
    // 30 points up from the automatic 60 gives 90.
    mouse(handle, QEvent::MouseMove, 470, Qt::LeftButton);
    EXPECT_EQ(sizing.manualHeight(), 90.0);
    mouse(handle, QEvent::MouseMove, 450, Qt::LeftButton);
    EXPECT_EQ(sizing.manualHeight(), 90.0) << "within 50 ms of the last step";
    // The release applies the held move, 50 up from 60, and saves 110.
    mouse(handle, QEvent::MouseButtonRelease, 450, Qt::NoButton);
    EXPECT_EQ(sizing.manualHeight(), 110.0);
    EXPECT_EQ(preferences.defaults.value(kKey).toDouble(), 110.0);

    handle.setMetrics(84.7, 40, 40);
    // The value shows whole points only, dropping the fraction of 84.7.
    EXPECT_EQ(handle.accessibilityValue(), "84 pontos");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&handle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Altura da barra de digitação");
    EXPECT_EQ(accessible->text(QAccessible::Value), "84 pontos");
    EXPECT_EQ(accessible->childCount(), 0);
    // Both actions step 40 from 84.7, the height last given to setMetrics, not from each other,
    // giving 124.7 and then 44.7.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(*sizing.manualHeight(), 124.7);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(*sizing.manualHeight(), 44.7);

    // The press and release before the double click match the sequence the platform sends; the
    // move after it is expected to start no drag.
    mouse(handle, QEvent::MouseButtonPress, 450, Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, 450, Qt::NoButton);
    mouse(handle, QEvent::MouseButtonDblClick, 450, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, 300, Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_FALSE(sizing.manualHeight().has_value()) << "a double click returns to automatic";
    EXPECT_FALSE(preferences.defaults.contains(kKey));
    EXPECT_EQ(handle.accessibilityValue(), "Automática");
}

} // namespace
