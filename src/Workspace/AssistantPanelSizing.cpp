/*
 * Owns the assistant panel's width and turns restores, drags, keyboard nudges and resets into
 * width changes. Drag updates are throttled to one per `kDragInterval`, and the latest target is
 * kept aside in `m_pending`. Only `endDrag`, `nudge` and `reset` report a settled width through
 * `didCommit`.
 */
#include "Workspace/AssistantPanelSizing.h"

#include "Workspace/AssistantPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// A handle's limit never keeps the panel below the minimum width.
double sizingLimit(double maximum)
{
    return std::max(std::min(maximum, AssistantPanelLayout::kMaximumWidth), AssistantPanelLayout::kMinimumWidth);
}

} // namespace

AssistantPanelSizing::AssistantPanelSizing(QObject *parent)
    : QObject(parent)
    , m_width(AssistantPanelLayout::kDefaultWidth)
{
}

void AssistantPanelSizing::restore(std::optional<double> saved)
{
    // Restoring changes the width but does not commit it.
    if (!saved || !std::isfinite(*saved))
        setWidth(AssistantPanelLayout::kDefaultWidth);
    else
        setWidth(std::clamp(*saved, AssistantPanelLayout::kMinimumWidth, AssistantPanelLayout::kMaximumWidth));
}

void AssistantPanelSizing::beginDrag(double from)
{
    m_dragStart = from;
    // Clearing the throttle lets the first move of a new drag apply at once.
    m_pending.reset();
    m_lastApplied.reset();
    setDragging(true);
}

bool AssistantPanelSizing::drag(double translation, double maximum, Instant now)
{
    if (!m_isDragging)
        return false;
    // Moving the pointer towards the leading edge widens the panel.
    const double candidate = std::max(m_dragStart - translation, AssistantPanelLayout::kMinimumWidth);
    // A maximum of 200 still gives a limit of 320, so the minimum wins.
    const double next = std::min(sizingLimit(maximum), candidate);
    m_pending = next;
    // A throttled move still updates `m_pending`, so `endDrag` applies it.
    if (m_lastApplied && now - *m_lastApplied < kDragInterval)
        return false;
    m_lastApplied = now;
    setWidth(next);
    return true;
}

void AssistantPanelSizing::endDrag()
{
    if (!m_isDragging)
        return;
    // Copied before the reset so the final width survives.
    const std::optional<double> last = m_pending;
    m_pending.reset();
    m_lastApplied.reset();
    setDragging(false);
    // The final width is applied after dragging is switched off, then committed.
    if (last)
        setWidth(*last);
    commit();
}

void AssistantPanelSizing::nudge(double by, double from, double maximum)
{
    // Example: from 600 by 100 with a maximum of 650 gives min(640, 700) = 640.
    setWidth(std::min(sizingLimit(maximum), std::max(from + by, AssistantPanelLayout::kMinimumWidth)));
    commit();
}

void AssistantPanelSizing::reset()
{
    m_pending.reset();
    m_lastApplied.reset();
    setDragging(false);
    setWidth(AssistantPanelLayout::kDefaultWidth);
    commit();
}

void AssistantPanelSizing::setWidth(double width)
{
    // Exact equality keeps repeated equal widths from emitting again.
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged(m_width);
}

void AssistantPanelSizing::setDragging(bool dragging)
{
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    emit isDraggingChanged(m_isDragging);
}

void AssistantPanelSizing::commit()
{
    if (didCommit)
        didCommit();
}

} // namespace ovix
