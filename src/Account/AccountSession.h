#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ovix {

// The signed-in user as the backend names it.
struct AccountUser {
    QUuid id;
    QString email; // empty when the backend gave none

    QJsonObject toJson() const;
    static Expected<AccountUser, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const AccountUser &, const AccountUser &) = default;
};

// One token set of the account backend. Held in memory and in the secret
// store only: never in preferences, window state or a log line.
struct AccountSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // UTC, millisecond precision
    AccountUser user;

    // The stored form: compact JSON with "accessToken", "refreshToken",
    // "expiresAt" (seconds since 2001-01-01 00:00:00 UTC, a floating-point
    // number) and "user" {"id" upper-case UUID text, "email"}.
    QByteArray toJson() const;
    // Every key is required; a missing key or a value of another type fails.
    static Expected<AccountSession, DecodeError> fromJson(const QByteArray &bytes);

    friend bool operator==(const AccountSession &, const AccountSession &) = default;
};

// Whether a text may stand in an HTTP header value: no CR, LF or NUL, which
// would end the header and let the rest of the text start another.
bool isHeaderSafe(QByteArrayView value);
// The decoding error for a token set whose access or refresh token could not
// go into a header, none when both can.
std::optional<DecodeError> unsafeToken(const QString &accessToken, const QString &refreshToken);

// An instant from a count of seconds after `epochMSecs` (milliseconds since
// 1970), or none when the count is no finite number within a few thousand
// years, which no token answer or stored session holds.
std::optional<QDateTime> instantAfter(qint64 epochMSecs, double seconds);

// Milliseconds since 1970 of 2001-01-01 00:00:00 UTC.
inline constexpr qint64 kReferenceDateMSecs = 978'307'200'000;

} // namespace ovix
