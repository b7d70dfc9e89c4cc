/*
 * Converts between seconds since the reference date and the system clock or QDateTime. QDateTime
 * holds whole milliseconds, so toDateTime rounds to the nearest one, and a round trip can lose
 * finer precision.
 */
#include "Models/Timestamp.h"

#include <chrono>
#include <cmath>

namespace ovix {

Timestamp Timestamp::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)), Qt::UTC);
}

} // namespace ovix
