#pragma once

#include "Support/Clock.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace ovix {

class UserDefaults;

// A window's manual input-bar height. Automatic (absent) until the user drags
// the strip above the bar or adjusts it; a double click returns to automatic.
// A drag applies at most once per kDragInterval on the clock the caller reads,
// its last position always lands at its end, and only the end of a drag, a
// step and a reset write the preference, which every window shares.
// Main thread only; one per main window.
class ComposerSizing final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kManualHeightKey = "composerManualHeight";
    static constexpr std::chrono::milliseconds kDragInterval{50};

    // Reads the stored height: a positive finite number is the manual
    // height (kept as stored, clamped when asked for); anything else is
    // automatic.
    explicit ComposerSizing(UserDefaults &defaults, QObject *parent = nullptr);

    const std::optional<double> &manualHeight() const { return m_manualHeight; }
    bool isDragging() const { return m_isDragging; }
    // The tab area's height as the tab view last measured it; 0 before.
    double windowHeight() const { return m_windowHeight; }
    void setWindowHeight(double height);

    // The bar's height: `automatic` unchanged while automatic, else the
    // manual height between `minimum` and half the tab area.
    double height(double automatic, double minimum) const;
    // Within `minimum` and half the tab area (rounded down), the minimum
    // winning; without a measured tab area only the minimum limits.
    double clamp(double value, double minimum) const;

    void beginDrag(double from);
    // `translation`: the pointer's travel since the drag began, positive
    // downwards (which lowers the bar). Whether the height took the step.
    bool drag(double translation, double minimum, Instant now);
    void endDrag();
    void nudge(double by, double from, double minimum);
    void reset();

signals:
    void manualHeightChanged();
    void isDraggingChanged();
    void windowHeightChanged();

private:
    void setManualHeight(std::optional<double> height);
    void setDragging(bool dragging);
    void save();

    UserDefaults &m_defaults;
    std::optional<double> m_manualHeight;
    bool m_isDragging = false;
    double m_windowHeight = 0;
    double m_dragStart = 0;
    std::optional<double> m_pending;      // the latest drag height, applied or not
    std::optional<Instant> m_lastApplied; // when a drag step last changed the height
};

} // namespace ovix
