/*
 * Maps the gap between two timestamps onto a ladder of thresholds, returning the label of the
 * first threshold the gap falls below.
 */
#include "UI/History/HistoryTimeFormat.h"

#include <algorithm>
#include <cstdint>

namespace ovix::HistoryTimeFormat {

QString relative(Timestamp date, Timestamp now)
{
    const double elapsed = now.secondsSinceReferenceDate - date.secondsSinceReferenceDate;
    // NaN (a broken stored time) reads as just now rather than as a huge age.
    if (!(elapsed >= 60))
        return QStringLiteral("agora");
    constexpr std::int64_t kMinute = 60;
    constexpr std::int64_t kHour = 60 * kMinute;
    constexpr std::int64_t kDay = 24 * kHour;
    constexpr std::int64_t kWeek = 7 * kDay;
    // Mean lengths: a label this short needs no calendar arithmetic.
    constexpr std::int64_t kMonth = 2629746;
    constexpr std::int64_t kYear = 31556952;
    // The clamp keeps the conversion to int64 in range for an absurdly large gap. The divisions
    // below truncate, so 10,805 s reads "há 3 h", and 90,000 s lies between one and two days and
    // reads "ontem".
    const auto seconds = std::int64_t(std::min(elapsed, 1e15));
    const auto ago = [](std::int64_t count, const char *unit) {
        return QStringLiteral("há %1 %2").arg(count).arg(QLatin1String(unit));
    };
    if (seconds < kHour)
        return ago(seconds / kMinute, "min");
    if (seconds < kDay)
        return ago(seconds / kHour, "h");
    if (seconds < 2 * kDay)
        return QStringLiteral("ontem");
    if (seconds < kWeek)
        return ago(seconds / kDay, "dias");
    if (seconds < 2 * kWeek)
        return QStringLiteral("semana passada");
    // 20 days is 1,728,000 s, which is under kMonth, so it divides by kWeek to 2 and reads "há 2
    // sem.".
    if (seconds < kMonth)
        return ago(seconds / kWeek, "sem.");
    if (seconds < 2 * kMonth)
        return QStringLiteral("mês passado");
    if (seconds < kYear)
        return ago(seconds / kMonth, "meses");
    if (seconds < 2 * kYear)
        return QStringLiteral("ano passado");
    return ago(seconds / kYear, "anos");
}

} // namespace ovix::HistoryTimeFormat
