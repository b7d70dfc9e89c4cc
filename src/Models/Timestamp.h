#pragma once

#include <QDateTime>

#include <compare>

namespace ovix {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the number that
// stored records carry. Keeping that double itself (not a converted clock
// value) makes a record read back equal to the one written.
struct Timestamp {
    double secondsSinceReferenceDate = 0;

    // Seconds from the Unix epoch to the reference date.
    static constexpr double kUnixOffset = 978307200.0;

    static Timestamp now();
    static Timestamp fromUnixSeconds(double seconds) { return {seconds - kUnixOffset}; }
    static Timestamp fromDateTime(const QDateTime &dateTime);

    double unixSeconds() const { return secondsSinceReferenceDate + kUnixOffset; }
    QDateTime toDateTime() const;

    friend auto operator<=>(const Timestamp &, const Timestamp &) = default;
};

} // namespace ovix
