#pragma once

#include <QEasingCurve>
#include <QObject>

#include <optional>

namespace ovix::Motion {

// One animation's shape: how progress moves and for how long.
struct Curve
{
    QEasingCurve easing;
    int durationMs = 0;
};

// A spring released from rest towards its target, as an easing curve over
// the time it takes to settle (within a thousandth of the distance).
// `response` is the undamped period in seconds, `damping` the fraction of
// critical damping (1 never overshoots, below 1 bounces).
Curve spring(double response, double damping);

// The plain fallbacks.
Curve easeOut(double seconds);
Curve easeInOut(double seconds);

// Whether animations should be reduced: the application's override when one
// is set, else the desktop's setting.
bool reduceMotion();
std::optional<bool> reduceMotionOverride();
void setReduceMotionOverride(std::optional<bool> reduce);

// The spring, or the short ease-out that replaces it under reduced motion.
Curve springOrEaseOut(double response, double damping, double reducedSeconds = 0.15);
Curve springOrEaseOut(bool reduce, double response, double damping, double reducedSeconds = 0.15);

// Tells, on the main thread, that `reduceMotion()` may read otherwise: the
// override changed or the desktop's appearance did.
class Notifier final : public QObject
{
    Q_OBJECT
public:
    static Notifier &shared();

signals:
    void reduceMotionChanged();

private:
    Notifier();
};

} // namespace ovix::Motion
