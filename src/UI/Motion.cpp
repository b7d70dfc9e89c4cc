#include "UI/Motion.h"

#include "Platform/Appearance.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovix::Motion {

namespace {

std::optional<bool> g_reduceOverride;

// Displacement from the target (1 at rest, 0 arrived) of a unit spring after
// `t` seconds.
double springRemainder(double omega, double zeta, double t)
{
    if (zeta >= 1) {
        // Critical (or over-) damping is drawn as critical: it is the
        // fastest that never overshoots.
        return (1 + omega * t) * std::exp(-omega * t);
    }
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
}

double springSlope(double omega, double zeta, double t)
{
    if (zeta >= 1)
        return omega * omega * t * std::exp(-omega * t);
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * omega * t) * (omega * omega / wd) * std::sin(wd * t);
}

// The first time after which the spring's envelope stays within a
// thousandth of the distance.
double settleTime(double omega, double zeta)
{
    constexpr double tolerance = 0.001;
    double t = 0;
    const double step = 0.001;
    if (zeta >= 1) {
        while ((1 + omega * t) * std::exp(-omega * t) > tolerance && t < 10)
            t += step;
    } else {
        const double scale = 1 / std::sqrt(1 - zeta * zeta);
        while (scale * std::exp(-zeta * omega * t) > tolerance && t < 10)
            t += step;
    }
    return std::max(t, step);
}

} // namespace

Curve spring(double response, double damping)
{
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    const double zeta = std::clamp(damping, 0.05, 1.0);
    const double total = settleTime(omega, zeta);
    const double end = 1 - springRemainder(omega, zeta, total);

    // QEasingCurve takes no state with a custom function, so the spring is
    // laid down as a cubic Hermite spline: exact at each knot, with the
    // spring's own slope there.
    constexpr int segments = 24;
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const auto value = [&](double x) { return (1 - springRemainder(omega, zeta, x * total)) / end; };
    const auto slope = [&](double x) { return springSlope(omega, zeta, x * total) * total / end; };
    const double h = 1.0 / segments;
    for (int i = 0; i < segments; ++i) {
        const double x0 = i * h;
        const double x1 = (i + 1) * h;
        const double y0 = value(x0);
        const double y1 = i + 1 == segments ? 1.0 : value(x1);
        curve.addCubicBezierSegment(QPointF(x0 + h / 3, y0 + slope(x0) * h / 3),
                                    QPointF(x1 - h / 3, y1 - slope(x1) * h / 3), QPointF(x1, y1));
    }
    return {curve, int(std::lround(total * 1000))};
}

Curve easeOut(double seconds)
{
    return {QEasingCurve(QEasingCurve::OutQuad), int(std::lround(seconds * 1000))};
}

Curve easeInOut(double seconds)
{
    return {QEasingCurve(QEasingCurve::InOutQuad), int(std::lround(seconds * 1000))};
}

bool reduceMotion()
{
    return g_reduceOverride.value_or(Appearance::reduceMotion());
}

std::optional<bool> reduceMotionOverride()
{
    return g_reduceOverride;
}

void setReduceMotionOverride(std::optional<bool> reduce)
{
    if (g_reduceOverride == reduce)
        return;
    g_reduceOverride = reduce;
    emit Notifier::shared().reduceMotionChanged();
}

Curve springOrEaseOut(double response, double damping, double reducedSeconds)
{
    return springOrEaseOut(reduceMotion(), response, damping, reducedSeconds);
}

Curve springOrEaseOut(bool reduce, double response, double damping, double reducedSeconds)
{
    return reduce ? easeOut(reducedSeconds) : spring(response, damping);
}

Notifier &Notifier::shared()
{
    static auto *notifier = new Notifier;
    return *notifier;
}

Notifier::Notifier()
{
    connect(&Appearance::Monitor::shared(), &Appearance::Monitor::changed, this, &Notifier::reduceMotionChanged);
}

} // namespace ovix::Motion
