#include "UI/Motion.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace ovix;

namespace {

struct SpringCase
{
    double response;
    double damping;
    int minMs;
    int maxMs;
    bool overshoots;
};

TEST(Motion, SpringsStartAtRestEndOnTargetAndOvershootOnlyBelowCriticalDamping)
{
    const SpringCase cases[] = {
        {0.2, 1.0, 280, 310, false},
        {0.28, 1.0, 395, 430, false},
        {0.5, 0.85, 300, 2000, true},
    };
    for (const SpringCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.response << "/" << c.damping);
        const Motion::Curve curve = Motion::spring(c.response, c.damping);
        EXPECT_GE(curve.durationMs, c.minMs);
        EXPECT_LE(curve.durationMs, c.maxMs);
        EXPECT_NEAR(curve.easing.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(curve.easing.valueForProgress(1), 1, 1e-9);
        double highest = 0;
        double previous = 0;
        bool monotonic = true;
        for (int step = 1; step <= 200; ++step) {
            const double value = curve.easing.valueForProgress(step / 200.0);
            highest = std::max(highest, value);
            monotonic = monotonic && value >= previous - 1e-9;
            previous = value;
        }
        EXPECT_EQ(highest > 1.001, c.overshoots);
        EXPECT_EQ(monotonic, !c.overshoots);
    }
    // A critically damped spring is past halfway early: it is a fast start
    // and a slow arrival, not a linear ramp.
    EXPECT_GT(Motion::spring(0.28, 1.0).easing.valueForProgress(0.3), 0.7);
}

// Qt's own spline curves hold only ten segments and overrun their storage
// beyond that; springs are plain functions, the same in every copy handed to
// an animation.
TEST(Motion, ASpringIsTheSameCurveInEveryCopy)
{
    const Motion::Curve curve = Motion::spring(0.28, 1.0);
    EXPECT_EQ(curve.easing.type(), QEasingCurve::Custom);
    const QEasingCurve copy = curve.easing;
    QEasingCurve assigned;
    assigned = copy;
    for (int step = 0; step <= 50; ++step) {
        const double progress = step / 50.0;
        EXPECT_DOUBLE_EQ(assigned.valueForProgress(progress), curve.easing.valueForProgress(progress));
    }
    // Asking again gives the same function, not a new one.
    EXPECT_EQ(Motion::spring(0.28, 1.0).easing, curve.easing);
}

TEST(Motion, TheOverrideReplacesTheDesktopAndIsAnnouncedOncePerChange)
{
    QSignalSpy changed(&Motion::Notifier::shared(), &Motion::Notifier::reduceMotionChanged);
    Motion::setReduceMotionOverride(true);
    Motion::setReduceMotionOverride(true);
    EXPECT_TRUE(Motion::reduceMotion());
    const Motion::Curve reduced = Motion::springOrEaseOut(0.28, 1.0);
    EXPECT_EQ(reduced.durationMs, 150);
    EXPECT_EQ(reduced.easing.type(), QEasingCurve::OutQuad);

    Motion::setReduceMotionOverride(false);
    EXPECT_FALSE(Motion::reduceMotion());
    EXPECT_EQ(Motion::springOrEaseOut(0.28, 1.0).durationMs, Motion::spring(0.28, 1.0).durationMs);

    Motion::setReduceMotionOverride(std::nullopt);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(Motion::reduceMotionOverride());
}

} // namespace
