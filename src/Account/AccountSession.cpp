/*
 * Converts sessions to and from their stored JSON and holds the checks that token answers and
 * stored sessions share: header safety of tokens and a bounded change from seconds to an instant.
 * A stored expiry counts seconds from the 2001 reference instant, while token answers count from
 * 1970, so both go through instantAfter with a different starting point.
 */
#include "Account/AccountSession.h"

#include "Support/Json.h"
#include "Support/Uuid.h"

#include <QJsonDocument>

#include <cmath>

namespace ovix {

std::optional<QDateTime> instantAfter(qint64 epochMSecs, double seconds)
{
    // 1e11 seconds is about 3,170 years. The bound also keeps seconds × 1000 near 1e14, far inside
    // qint64, before qRound64. For example, a start of 0 and 1.5 seconds gives 1500 ms after 1970.
    constexpr double kLimitSeconds = 1e11;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimitSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(epochMSecs + qRound64(seconds * 1000.0), Qt::UTC);
}

bool isHeaderSafe(QByteArrayView value)
{
    // Checked on bytes: UTF-8 writes CR, LF and NUL as themselves, and no multi-byte sequence
    // holds those byte values.
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

std::optional<DecodeError> unsafeToken(const QString &accessToken, const QString &refreshToken)
{
    // Encoded as UTF-8, as signOut does when it builds the header.
    const auto unsafe = [](const QString &token) { return !isHeaderSafe(token.toUtf8()); };
    if (unsafe(accessToken))
        return DecodeError::dataCorrupted(QStringLiteral("token com quebra de linha"), {QStringLiteral("accessToken")});
    if (unsafe(refreshToken))
        return DecodeError::dataCorrupted(QStringLiteral("token com quebra de linha"), {QStringLiteral("refreshToken")});
    return std::nullopt;
}

QJsonObject AccountUser::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("email"), email}};
}

Expected<AccountUser, DecodeError> AccountUser::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(object.error());
    auto id = requireUuid(*object, u"id");
    if (!id)
        return Unexpected(id.error());
    // Required here, unlike in decodeSession, where an absent e-mail reads as empty; toJson always
    // writes it, even when empty.
    auto email = requireString(*object, u"email");
    if (!email)
        return Unexpected(email.error());
    return AccountUser{*id, *email};
}

QByteArray AccountSession::toJson() const
{
    // An expiry 1500 ms after the reference instant is stored as 1.5. A double holds every
    // millisecond exactly at this size, so nothing is lost.
    const double seconds = double(expiresAt.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
    const QJsonObject object{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresAt"), seconds},
        {QStringLiteral("user"), user.toJson()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Expected<AccountSession, DecodeError> AccountSession::fromJson(const QByteArray &bytes)
{
    auto object = parseJsonObject(bytes);
    if (!object)
        return Unexpected(object.error());
    auto access = requireString(*object, u"accessToken");
    if (!access)
        return Unexpected(access.error());
    auto refresh = requireString(*object, u"refreshToken");
    if (!refresh)
        return Unexpected(refresh.error());
    if (auto unsafe = unsafeToken(*access, *refresh))
        return Unexpected(*unsafe);
    auto seconds = requireDouble(*object, u"expiresAt");
    if (!seconds)
        return Unexpected(seconds.error());
    // Reverses toJson, rounding to the millisecond, so a stored 1.5 comes back as 1500 ms after
    // the reference instant.
    const auto expiresAt = instantAfter(kReferenceDateMSecs, *seconds);
    if (!expiresAt)
        return Unexpected(DecodeError::dataCorrupted(QStringLiteral("data fora do intervalo"), {QStringLiteral("expiresAt")}));
    // AccountUser::fromJson checks the user part and needs both "id" and "email".
    auto user = decodeField(*object, u"user", AccountUser::fromJson);
    if (!user)
        return Unexpected(user.error());
    return AccountSession{*access, *refresh, *expiresAt, *user};
}

} // namespace ovix
