/*
 * Holds one press until release; travel measures offsets from the press point and reports them
 * only once the threshold is crossed.
 */
#include "UI/PressDrag.h"

#include <cmath>
#include <utility>

namespace ovix {

void PressDrag::press(const QPointF &global)
{
    m_press = global;
    m_dragged = false;
}

std::optional<QPointF> PressDrag::travel(const QPointF &global, double minimum)
{
    if (!m_press)
        return std::nullopt;
    const QPointF travel = global - *m_press;
    // Once dragged, the threshold no longer applies, so returning near the press point keeps the
    // drag going.
    if (!m_dragged && std::hypot(travel.x(), travel.y()) < minimum)
        return std::nullopt;
    m_dragged = true;
    return travel;
}

bool PressDrag::release()
{
    m_press.reset();
    return std::exchange(m_dragged, false);
}

} // namespace ovix
