#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// Where a command ran. History, suggestions and recall are kept apart per
// profile and per context, so a context is a key of maps.
class HistoryContext
{
public:
    enum class Kind : std::uint8_t {
        local,  // the tab's own local shell
        remote, // a remote shell that reported its host with its prompt
        legacy, // carried over from the first history format, which knew only the host
    };

    static HistoryContext local() { return HistoryContext(Kind::local, {}); }
    static HistoryContext remote(QString host) { return HistoryContext(Kind::remote, std::move(host)); }
    static HistoryContext legacy(QString host) { return HistoryContext(Kind::legacy, std::move(host)); }

    Kind kind() const { return m_kind; }
    // The reported host; empty for `local`.
    const QString &host() const { return m_host; }

    // The single text the history database keeps: "local", "remote:<host>"
    // or "legacy:<host>", the host unescaped (it may hold colons itself).
    QString storageKey() const;
    // The context a storage key names; none for any other text. Writing a
    // key and parsing it back gives the same context for every host.
    static std::optional<HistoryContext> fromStorageKey(QStringView key);

    // The label of the history browser's "Onde" column.
    QString displayName() const;

    // {"local": {}}, {"remote": {"host": …}} or {"legacy": {"host": …}}.
    QJsonObject toJson() const;
    // Exactly one of the three keys must be present (others are ignored).
    static Expected<HistoryContext, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const HistoryContext &, const HistoryContext &) = default;

private:
    HistoryContext(Kind kind, QString host)
        : m_kind(kind)
        , m_host(std::move(host))
    {
    }

    Kind m_kind;
    QString m_host;
};

// The storage key tells contexts apart exactly, so it is what is hashed.
inline size_t qHash(const HistoryContext &context, size_t seed = 0) noexcept
{
    return qHash(context.storageKey(), seed);
}

} // namespace ovix

template <>
struct std::hash<ovix::HistoryContext> {
    size_t operator()(const ovix::HistoryContext &context) const noexcept { return qHash(context); }
};
