#pragma once

#include "Support/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace ovix {

// The preferred width of a window's assistant panel and the drag that
// changes it. A drag changes the width live, but at most once per
// `kDragInterval`, so the layout follows the pointer without relaying out on
// every pointer event; the end of a drag, a step and a reset commit.
// Main thread only: the workspace owns one per window, the resize handle
// drives it.
class AssistantPanelSizing final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDragInterval{50};
    // One accessibility increment or decrement of the handle.
    static constexpr double kAdjustStep = 16;

    explicit AssistantPanelSizing(QObject *parent = nullptr);

    double width() const { return m_width; }
    bool isDragging() const { return m_isDragging; }

    // Called after every committed change; the workspace saves then.
    std::function<void()> didCommit;

    // The saved width, clamped; the default when absent or not finite.
    // Not a commit: it is what was saved.
    void restore(std::optional<double> saved);

    // `from`: the width the panel is laid out at, which may be less than
    // the preferred width in a narrow window.
    void beginDrag(double from);
    // `translation`: the pointer's horizontal travel since the drag began,
    // positive towards the trailing edge (which narrows the panel);
    // `maximum`: the layout's width limit. Whether `width` took the result.
    bool drag(double translation, double maximum, Instant now);
    void endDrag();
    // A step from `from` within `maximum`; commits even when nothing changed.
    void nudge(double by, double from, double maximum);
    // Back to the default width, ending any drag.
    void reset();

signals:
    void widthChanged(double width);
    void isDraggingChanged(bool dragging);

private:
    void setWidth(double width);
    void setDragging(bool dragging);
    void commit();

    double m_width;
    bool m_isDragging = false;
    double m_dragStart = 0;
    std::optional<double> m_pending;     // the latest drag width, applied or not
    std::optional<Instant> m_lastApplied; // when a drag step last changed `width`
};

} // namespace ovix
