// The inline suggestion's lookups by prefix.
//
// One statement that sorts every match of the profile reads all of them: with
// a short prefix that is tens of thousands of rows. The answer is ordered by
// context, then folder, then newest use, so it is read here group by group
// (own context and folder, own context, other contexts in the folder, the
// rest), each group newest first, until as many rows are in hand as that
// statement's limit. A group with few matches is read through an index on the
// command text and sorted; one with many is walked newest first through an
// index on the time of use, which stops at the limit after few rows.

#include "History/HistoryDatabase.h"

#include "Support/Uuid.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <variant>

namespace ovix {

namespace {

// The matches of a group past which a walk newest first is cheaper than a
// sort: a walk reads about (limit × rows of the group ÷ matches) entries.
constexpr int kSortedMatches = 3000;

// Texts starting with a prefix are, byte for byte, those from the prefix up to
// (without) the prefix with its last byte raised: UTF-8 never holds 0xFF.
struct ByteRange {
    QByteArray from;
    QByteArray to;
};

std::optional<ByteRange> byteRange(const QString &prefix)
{
    // Bound texts end at a NUL, which leaves the statement's pattern without
    // its "%": such a prefix is left to the statement itself.
    if (prefix.contains(QChar(0)))
        return std::nullopt;
    QByteArray from = prefix.toUtf8();
    if (from.isEmpty() || static_cast<unsigned char>(from.back()) == 0xFF)
        return std::nullopt;
    QByteArray to = from;
    to.back() = char(static_cast<unsigned char>(to.back()) + 1);
    return ByteRange{std::move(from), std::move(to)};
}

using Parameter = std::variant<QString, QByteArray, std::int32_t>;

void bindAll(sqlite::Statement &statement, const QList<Parameter> &parameters)
{
    int index = 1;
    for (const Parameter &parameter : parameters) {
        if (const auto *text = std::get_if<QString>(&parameter))
            statement.bind(index++, *text);
        else if (const auto *bytes = std::get_if<QByteArray>(&parameter))
            statement.bindUtf8(index++, *bytes);
        else
            statement.bindInt(index++, std::get<std::int32_t>(parameter));
    }
}

// A match: the byte range lets an index on the command find the candidates,
// and the one statement's exact test decides. That test implies its other one,
// the case-blind LIKE, and is the cheaper of the two.
const QByteArray kMatches =
    QByteArrayLiteral(" AND command>=? AND command<? AND substr(command,1,length(?)) = ? COLLATE BINARY");

const QByteArray kNewestFirst = QByteArrayLiteral(" ORDER BY last_used DESC, uses DESC");
const QByteArray kFolderThenNewest = QByteArrayLiteral(" ORDER BY (directory=?) DESC, last_used DESC, uses DESC");

} // namespace

Expected<QList<CommandRecord>, HistoryError> HistoryDatabase::suggestions(const QString &prefix,
                                                                          const QUuid &profileID,
                                                                          const HistoryContext &context,
                                                                          const QString &directory, int limit,
                                                                          bool acrossContexts)
{
    if (prefix.isEmpty())
        return recent(profileID, context, limit);
    const auto range = byteRange(prefix);
    if (!range)
        return scannedSuggestions(prefix, profileID, context, directory, limit, acrossContexts);

    const int effective = clampedLimit(limit, kMaxRows);
    int wanted = acrossContexts ? std::min(4 * effective, kMaxRows) : effective;
    const QString profile = uuidText(profileID);
    const QString storageKey = context.storageKey();
    const QList<Parameter> matches{range->from, range->to, prefix, prefix};

    QList<CommandRecord> records;
    std::int64_t skipped = 0;
    // Reads up to `wanted` more rows of one group, newest first, or by folder
    // first with `byFolder`; an unreadable row counts as read, as it does in
    // the one statement.
    const auto read = [&](const QByteArray &index, const QByteArray &where, QList<Parameter> parameters,
                          bool byFolder) -> Expected<void, HistoryError> {
        const QByteArray order = byFolder ? kFolderThenNewest : kNewestFirst;
        QList<Parameter> ordering;
        if (byFolder)
            ordering.append(directory);
        parameters += matches + ordering + QList<Parameter>{std::int32_t(wanted)} + ordering;
        const QByteArray sql = kSelectRecords + " WHERE rowid IN (SELECT rowid FROM commands INDEXED BY " + index
                               + " WHERE " + where + kMatches + order + " LIMIT ?)" + order;
        auto statement = m_connection.prepare(sql);
        if (!statement)
            return Unexpected(statement.error());
        bindAll(*statement, parameters);
        auto stepped = readRows(*statement, records, skipped);
        if (!stepped)
            return Unexpected(stepped.error());
        wanted -= *stepped;
        return {};
    };
    // How many rows, up to `cap`, an index on the command holds in the range.
    const auto countUpTo = [&](const QByteArray &sql, const QList<Parameter> &parameters,
                               int cap) -> Expected<int, HistoryError> {
        auto statement = m_connection.prepare("SELECT count(*) FROM (SELECT 1 FROM commands " + sql
                                              + " AND command>=? AND command<? LIMIT ?)");
        if (!statement)
            return Unexpected(statement.error());
        bindAll(*statement, parameters + QList<Parameter>{range->from, range->to, std::int32_t(cap)});
        if (statement->step() != SQLITE_ROW)
            return Unexpected(m_connection.lastError());
        return statement->int32(0);
    };

    const auto steps = [&]() -> Expected<void, HistoryError> {
        // The profile's own context.
        const auto own = countUpTo("INDEXED BY commands_context_text WHERE profile=? AND context=?",
                                   {profile, storageKey}, kSortedMatches);
        if (!own)
            return Unexpected(own.error());
        if (*own < kSortedMatches) {
            if (auto done = read("commands_context_text", "profile=? AND context=?",
                                 {profile, storageKey}, true);
                !done)
                return done;
        } else {
            // The folder's matches, counted through the index of the table's
            // unique constraint (profile, context, directory, command).
            const auto here = countUpTo("INDEXED BY sqlite_autoindex_commands_2 WHERE profile=? AND context=? AND directory=?",
                                        {profile, storageKey, directory}, wanted);
            if (!here)
                return Unexpected(here.error());
            // A folder that can fill the answer is walked; sorting its
            // matches would read all of the context's first.
            if (auto done = read(*here < wanted ? "commands_context_text" : "commands_context_recent",
                                 "profile=? AND context=? AND directory=?", {profile, storageKey, directory}, false);
                !done)
                return done;
            if (wanted > 0) {
                if (auto done = read("commands_context_recent", "profile=? AND context=? AND directory<>?",
                                     {profile, storageKey, directory}, false);
                    !done)
                    return done;
            }
        }
        if (!acrossContexts || wanted <= 0)
            return {};

        // The other contexts. Once the own context runs short its matches
        // are few, so the count over all contexts tells the others'.
        const auto all = countUpTo("INDEXED BY commands_text WHERE profile=?", {profile}, kSortedMatches + *own);
        if (!all)
            return Unexpected(all.error());
        if (*all - *own < kSortedMatches)
            return read("commands_text", "profile=? AND context<>?", {profile, storageKey}, true);
        if (auto done = read("commands_text", "profile=? AND context<>? AND directory=?",
                             {profile, storageKey, directory}, false);
            !done)
            return done;
        if (wanted <= 0)
            return {};
        return read("commands_recent", "profile=? AND context<>? AND directory<>?",
                    {profile, storageKey, directory}, false);
    };
    auto done = steps();
    reportDiscarded(skipped);
    if (!done)
        return Unexpected(done.error());
    if (!acrossContexts)
        return records;
    return distinctCommands(std::move(records), effective);
}

Expected<QList<CommandRecord>, HistoryError> HistoryDatabase::scannedSuggestions(const QString &prefix,
                                                                                 const QUuid &profileID,
                                                                                 const HistoryContext &context,
                                                                                 const QString &directory, int limit,
                                                                                 bool acrossContexts)
{
    if (prefix.isEmpty())
        return recent(profileID, context, limit);
    const int effective = clampedLimit(limit, kMaxRows);
    QByteArray sql = kSelectRecords + "\nWHERE profile=? ";
    if (!acrossContexts)
        sql += "AND context=?";
    sql += " AND command LIKE ? ESCAPE '!'\n"
           "  AND substr(command,1,length(?)) = ? COLLATE BINARY\n"
           "ORDER BY (context=?) DESC, (directory=?) DESC, last_used DESC, uses DESC LIMIT ?";
    auto statement = m_connection.prepare(sql);
    if (!statement)
        return Unexpected(statement.error());
    const QString storageKey = context.storageKey();
    int index = 1;
    statement->bind(index++, profileID);
    if (!acrossContexts)
        statement->bind(index++, storageKey);
    statement->bind(index++, likeEscaped(prefix) + QLatin1Char('%'));
    statement->bind(index++, prefix);
    statement->bind(index++, prefix);
    statement->bind(index++, storageKey);
    statement->bind(index++, directory);
    // Across contexts the same command comes once per context and folder, so
    // more rows are read than the distinct commands asked for.
    statement->bindInt(index++, acrossContexts ? std::min(4 * effective, kMaxRows) : effective);
    auto records = rows(*statement);
    if (!records || !acrossContexts)
        return records;
    return distinctCommands(std::move(*records), effective);
}

QList<CommandRecord> HistoryDatabase::distinctCommands(QList<CommandRecord> records, int limit)
{
    QList<CommandRecord> distinct;
    QSet<QString> seen;
    for (CommandRecord &record : records) {
        if (distinct.size() >= limit)
            break;
        const QString key = record.command.normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        distinct.append(std::move(record));
    }
    return distinct;
}

} // namespace ovix
