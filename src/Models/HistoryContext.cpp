/*
 * Converts a history context to and from its two persisted forms, the flat storage key the history
 * database keeps and the single-key JSON object, and gives the label shown to the user. The string
 * constants below serve both forms, so the storage-key prefixes and the JSON keys use the same
 * words. fromStorageKey and fromJson rebuild a context only through the local, remote and legacy
 * factories, so a decoded local context always has an empty host.
 */
#include "Models/HistoryContext.h"

#include "Support/Json.h"

namespace ovix {

namespace {

constexpr QStringView kLocal = u"local";
constexpr QStringView kRemote = u"remote";
constexpr QStringView kLegacy = u"legacy";
constexpr QStringView kRemotePrefix = u"remote:";
constexpr QStringView kLegacyPrefix = u"legacy:";
constexpr QStringView kHost = u"host";

} // namespace

QString HistoryContext::displayName() const
{
    switch (m_kind) {
    case Kind::local:
        return QStringLiteral("Local");
    case Kind::remote:
        return m_host;
    case Kind::legacy:
        // A legacy context may have no host, and then it shows just "Antigo"; host "pi" shows "pi
        // (antigo)".
        return m_host.isEmpty() ? QStringLiteral("Antigo") : m_host + QStringLiteral(" (antigo)");
    }
    Q_UNREACHABLE();
}

QString HistoryContext::storageKey() const
{
    switch (m_kind) {
    case Kind::local:
        return kLocal.toString();
    case Kind::remote:
        return kRemotePrefix.toString() + m_host;
    case Kind::legacy:
        return kLegacyPrefix.toString() + m_host;
    }
    Q_UNREACHABLE();
}

std::optional<HistoryContext> HistoryContext::fromStorageKey(QStringView key)
{
    // Only the exact text "local" matches; "local:x" matches neither prefix below and gives none.
    if (key == kLocal)
        return local();
    // Everything after the prefix is the host, colons included: "remote:a:b" gives host "a:b".
    if (key.startsWith(kRemotePrefix))
        return remote(key.mid(kRemotePrefix.size()).toString());
    if (key.startsWith(kLegacyPrefix))
        return legacy(key.mid(kLegacyPrefix.size()).toString());
    return std::nullopt;
}

QJsonObject HistoryContext::toJson() const
{
    switch (m_kind) {
    case Kind::local:
        return QJsonObject{{kLocal.toString(), QJsonObject()}};
    case Kind::remote:
        return QJsonObject{{kRemote.toString(), QJsonObject{{kHost.toString(), m_host}}}};
    case Kind::legacy:
        return QJsonObject{{kLegacy.toString(), QJsonObject{{kHost.toString(), m_host}}}};
    }
    Q_UNREACHABLE();
}

Expected<HistoryContext, DecodeError> HistoryContext::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    // Counting the three keys rejects both an object with none of them and one holding, say, both
    // "remote" and "legacy".
    const int known = int(object->contains(kLocal)) + int(object->contains(kRemote)) + int(object->contains(kLegacy));
    if (known != 1) {
        return Unexpected(DecodeError{DecodeErrorKind::TypeMismatch, {},
                                      QStringLiteral("Invalid number of keys found, expected one.")});
    }
    if (object->contains(kLocal)) {
        // The payload of `local` must be an object, but what it holds is ignored.
        auto payload = decodeField(*object, kLocal, decodeObject);
        if (!payload)
            return Unexpected(std::move(payload).error());
        return local();
    }
    const bool isRemote = object->contains(kRemote);
    // remote and legacy have the same payload shape, so one decoder reads the host under whichever
    // of the two keys is present.
    const QStringView key = isRemote ? kRemote : kLegacy;
    auto host = decodeField(*object, key, [](const QJsonValue &payload) -> Expected<QString, DecodeError> {
        auto fields = decodeObject(payload);
        if (!fields)
            return Unexpected(std::move(fields).error());
        return requireString(*fields, kHost);
    });
    if (!host)
        return Unexpected(std::move(host).error());
    return isRemote ? remote(std::move(host).value()) : legacy(std::move(host).value());
}

} // namespace ovix
