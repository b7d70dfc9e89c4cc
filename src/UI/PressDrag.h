#pragma once

#include <QPointF>

#include <optional>

namespace ovix {

// A press of a resize handle that turns into a drag once the pointer has
// travelled far enough: less is no drag yet, as it may be a click. Points
// are global: the handle moves under the pointer while it drags, so local
// positions would drift. A handle that follows one axis gives the points
// on that axis alone. Main thread.
class PressDrag
{
public:
    void press(const QPointF &global);
    // The travel since the press once it is a drag, which it becomes when
    // the travel first reaches `minimum`; nothing without a press or before.
    std::optional<QPointF> travel(const QPointF &global, double minimum);
    // Ends the press; true when it had become a drag.
    bool release();

private:
    std::optional<QPointF> m_press;
    bool m_dragged = false;
};

} // namespace ovix
