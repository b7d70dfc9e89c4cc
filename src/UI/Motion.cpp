#include "UI/Motion.h"

#include "Platform/Appearance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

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

// QEasingCurve takes custom shapes only as plain functions without state
// (and its Bezier splines hold ten segments at most), so each distinct spring
// gets one of a few fixed slots whose function reads that slot's constants.
// The program asks for a handful of springs; slots are filled once, on the
// main thread, and never change after.
struct SpringSlot
{
    double omega = 0;
    double zeta = 0;
    double total = 0;
    double end = 1;
};

constexpr int kSpringSlots = 12;
std::array<SpringSlot, kSpringSlots> g_springSlots;
int g_springSlotsUsed = 0;

template <int Slot>
qreal springAt(qreal progress)
{
    const SpringSlot &s = g_springSlots[Slot];
    if (progress >= 1)
        return 1;
    return (1 - springRemainder(s.omega, s.zeta, progress * s.total)) / s.end;
}

template <int... Slots>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(Slots)> springFunctions(std::integer_sequence<int, Slots...>)
{
    return {&springAt<Slots>...};
}

const std::array<QEasingCurve::EasingFunction, kSpringSlots> kSpringFunctions =
    springFunctions(std::make_integer_sequence<int, kSpringSlots>());

} // namespace

Curve spring(double response, double damping)
{
    const double omega = 2 * std::numbers::pi / std::max(response, 0.01);
    const double zeta = std::clamp(damping, 0.05, 1.0);
    const double total = settleTime(omega, zeta);
    const int durationMs = int(std::lround(total * 1000));

    int slot = 0;
    while (slot < g_springSlotsUsed && (g_springSlots[slot].omega != omega || g_springSlots[slot].zeta != zeta))
        ++slot;
    if (slot == g_springSlotsUsed) {
        if (slot == kSpringSlots) {
            // More distinct springs than slots: the settling ease stands in.
            return {QEasingCurve(QEasingCurve::OutCubic), durationMs};
        }
        g_springSlots[slot] = SpringSlot{omega, zeta, total, 1 - springRemainder(omega, zeta, total)};
        ++g_springSlotsUsed;
    }
    QEasingCurve curve;
    curve.setCustomType(kSpringFunctions[slot]);
    return {curve, durationMs};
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
