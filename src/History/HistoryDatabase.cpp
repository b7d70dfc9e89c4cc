/*
 * Stores shell command history in SQLite, one row per profile, context, directory and command
 * text, and answers the lookups used by the history views and suggestions. migrate must run on a
 * connection first: in one immediate transaction it brings version 0 or 1 files to the version 2
 * layout and adds the lookup indexes. record is an upsert that counts uses. take and restore form
 * an undoable delete: take reads rows before deleting them, and restore puts them back or merges
 * them into rows recorded since. Rows whose id, profile or context no longer parse are skipped and
 * counted through reportDiscarded instead of failing a query.
 */
#include "History/HistoryDatabase.h"

#include "Support/Uuid.h"


#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace ovix {

namespace {

// The user_version this code writes. A file with a higher version is refused, not opened.
constexpr int kCurrentVersion = 2;

// Version 2 is built under a temporary name so version 1 rows can be copied in before the old
// table is dropped. Its UNIQUE column set is the conflict target kUpsert relies on.
const QByteArray kCreateTable = QByteArrayLiteral(
    "CREATE TABLE commands_v2 (\n"
    "  id TEXT PRIMARY KEY, profile TEXT NOT NULL, host TEXT NOT NULL,\n"
    "  context TEXT NOT NULL, directory TEXT NOT NULL, command TEXT NOT NULL,\n"
    "  last_used REAL NOT NULL, exit_code INTEGER, uses INTEGER NOT NULL DEFAULT 1,\n"
    "  UNIQUE(profile, context, directory, command)\n"
    ");");

// The first layout knew only the host, which becomes the rows' context.
const QByteArray kCopyVersion1 = QByteArrayLiteral(
    "INSERT INTO commands_v2(id,profile,host,context,directory,command,last_used,exit_code,uses)\n"
    "SELECT id,profile,host,'legacy:' || host,directory,command,last_used,exit_code,uses FROM commands;\n"
    "DROP TABLE commands;");

// Renames the new table into place and stamps the version inside the same transaction, so a
// failure leaves the old layout and version intact.
const QByteArray kFinishMigration = QByteArrayLiteral(
    "ALTER TABLE commands_v2 RENAME TO commands;\n"
    "CREATE INDEX commands_context ON commands(profile, context, last_used DESC);\n"
    "CREATE INDEX commands_prefix ON commands(profile, context, command COLLATE NOCASE);\n"
    "PRAGMA user_version=2;");

// Running the same command again in the same profile, context and directory updates the row
// instead of adding one. last_used moves forward, uses grows by one, and a null exit code keeps
// the previous code. The first row's id and host stay.
const QByteArray kUpsert = QByteArrayLiteral(
    "INSERT INTO commands(id,profile,host,directory,command,last_used,exit_code,context)\n"
    "VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(profile,context,directory,command) DO UPDATE SET\n"
    "last_used=excluded.last_used, exit_code=COALESCE(excluded.exit_code, commands.exit_code), uses=commands.uses+1");

// The suggestion's lookups: by command text in one context and in all, and
// newest first in one and in all. Each holds every column those lookups test
// or order by, so only the rows kept are read from the table. Files of this
// version may lack them: they are made where missing at every open.
const QByteArray kCreateLookupIndexes = QByteArrayLiteral(
    "CREATE INDEX IF NOT EXISTS commands_text ON commands(profile, command, context, directory, last_used, uses);\n"
    "CREATE INDEX IF NOT EXISTS commands_context_text\n"
    "  ON commands(profile, context, command, directory, last_used, uses);\n"
    "CREATE INDEX IF NOT EXISTS commands_recent\n"
    "  ON commands(profile, last_used DESC, uses DESC, context, directory, command);\n"
    "CREATE INDEX IF NOT EXISTS commands_context_recent\n"
    "  ON commands(profile, context, last_used DESC, uses DESC, directory, command);");

// placeholders(3) gives "?,?,?".
QByteArray placeholders(qsizetype count)
{
    QByteArrayList marks;
    marks.fill(QByteArrayLiteral("?"), count);
    return marks.join(',');
}

bool isRecordable(const QString &command)
{
    // Blank commands, ones starting with a space, and ones holding a NUL are not recorded.
    return !command.trimmed().isEmpty() && !command.startsWith(QLatin1Char(' ')) && !command.contains(QChar(0));
}

} // namespace

const QByteArray HistoryDatabase::kSelectRecords =
    QByteArrayLiteral("SELECT id,profile,command,directory,host,last_used,exit_code,context FROM commands");

int HistoryDatabase::clampedLimit(int limit, int largest)
{
    // Zero or negative limits become 1, and limits above largest become largest.
    return std::clamp(limit, 1, largest);
}

// Escapes for LIKE with ESCAPE '!'. The escape character is doubled first so later escapes are not
// doubled again: "50%_!" becomes "50!%!_!!".
QString HistoryDatabase::likeEscaped(QString text)
{
    text.replace(QLatin1String("!"), QLatin1String("!!"));
    text.replace(QLatin1String("%"), QLatin1String("!%"));
    text.replace(QLatin1String("_"), QLatin1String("!_"));
    return text;
}

Expected<void, HistoryError> HistoryDatabase::migrate(sqlite::Connection &connection)
{
    // The journal mode is set outside the transaction, because SQLite cannot switch into WAL
    // inside one.
    if (auto done = connection.execute("PRAGMA journal_mode=WAL;"); !done)
        return done;
    // IMMEDIATE takes the write lock at once, so no other connection can migrate between the
    // version check and the schema changes.
    if (auto done = connection.execute("BEGIN IMMEDIATE;"); !done)
        return done;

    const auto steps = [&connection]() -> Expected<void, HistoryError> {
        auto statement = connection.prepare("PRAGMA user_version");
        if (!statement)
            return Unexpected(statement.error());
        if (statement->step() != SQLITE_ROW)
            return Unexpected(HistoryError{QStringLiteral("Versão de histórico não suportada; arquivo preservado.")});
        const std::int32_t version = statement->int32(0);
        *statement = sqlite::Statement();
        // A new file reads 0. Versions 0 and 1 are migrated, while version 2 only gains any
        // missing lookup indexes.
        if (version < 0 || version > kCurrentVersion)
            return Unexpected(HistoryError{QStringLiteral("Versão de histórico não suportada; arquivo preservado.")});
        if (version == kCurrentVersion) {
            if (auto done = connection.execute(kCreateLookupIndexes); !done)
                return done;
            return connection.execute("COMMIT;");
        }
        // Version 0 gets an empty new table. Version 1 also copies its rows, with context set to
        // 'legacy:' followed by the host.
        if (auto done = connection.execute(kCreateTable); !done)
            return done;
        if (version == 1) {
            if (auto done = connection.execute(kCopyVersion1); !done)
                return done;
        }
        if (auto done = connection.execute(kFinishMigration); !done)
            return done;
        if (auto done = connection.execute(kCreateLookupIndexes); !done)
            return done;
        return connection.execute("COMMIT;");
    };
    // Any failed step, COMMIT included, rolls back the whole transaction, so the file keeps its
    // old version.
    auto done = steps();
    if (!done)
        connection.rollback();
    return done;
}

Expected<void, HistoryError> HistoryDatabase::upsert(sqlite::Connection &connection, const CommandRecord &record)
{
    // An unrecordable command reports success without writing anything.
    if (!isRecordable(record.command))
        return {};
    auto statement = connection.prepare(kUpsert);
    if (!statement)
        return Unexpected(statement.error());
    // Parameters follow kUpsert's column list, which puts context last.
    statement->bind(1, record.id);
    statement->bind(2, record.profileID);
    statement->bind(3, record.host);
    statement->bind(4, record.directory);
    statement->bind(5, record.command);
    // Times are stored as Unix seconds in a REAL column.
    statement->bind(6, record.timestamp.unixSeconds());
    statement->bind(7, record.exitCode);
    statement->bind(8, record.context.storageKey());
    if (statement->step() != SQLITE_DONE)
        return Unexpected(connection.lastError());
    return {};
}

Expected<void, HistoryError> HistoryDatabase::record(const CommandRecord &record)
{
    return upsert(m_connection, record);
}

Expected<QList<CommandRecord>, HistoryError> HistoryDatabase::recent(const QUuid &profileID,
                                                                     const HistoryContext &context, int limit)
{
    auto statement = m_connection.prepare(kSelectRecords
                                          + " WHERE profile=? AND context=? ORDER BY last_used DESC LIMIT ?");
    if (!statement)
        return Unexpected(statement.error());
    statement->bind(1, profileID);
    statement->bind(2, context.storageKey());
    // Newest first, with the limit clamped to 1 through kMaxRows.
    statement->bindInt(3, clampedLimit(limit, kMaxRows));
    return rows(*statement);
}

HistoryDatabase::Filter HistoryDatabase::filter(const std::optional<QUuid> &profileID, const QString &query)
{
    // Builds the WHERE text and its parameters in matching order, shared by entries and
    // entryCount. With no profile and a blank query, the condition stays empty and every row is
    // included.
    Filter filter;
    QByteArrayList clauses;
    if (profileID) {
        clauses.append("profile=?");
        filter.parameters.append(uuidText(*profileID));
    }
    const QString search = query.trimmed();
    if (!search.isEmpty()) {
        clauses.append("command LIKE ? ESCAPE '!'");
        // Matches anywhere in the command, so "git" becomes "%git%". SQLite's LIKE ignores ASCII
        // case by default.
        filter.parameters.append(QLatin1Char('%') + likeEscaped(search) + QLatin1Char('%'));
    }
    if (!clauses.isEmpty())
        filter.condition = "WHERE " + clauses.join(" AND ");
    return filter;
}

Expected<QList<HistoryEntry>, HistoryError> HistoryDatabase::entries(const std::optional<QUuid> &profileID,
                                                                     const QString &query, int limit, int offset)
{
    const Filter where = filter(profileID, query);
    // Rows with the same command and context, from any directory, form one entry: ids joined by
    // commas, uses summed, newest use kept. Ties in time are ordered by command, then context, so
    // pages stay stable.
    auto statement = m_connection.prepare(
        "SELECT group_concat(id), command, context, SUM(uses), MAX(last_used) FROM commands " + where.condition
        + "\nGROUP BY context, command ORDER BY MAX(last_used) DESC, command, context LIMIT ? OFFSET ?");
    if (!statement)
        return Unexpected(statement.error());
    int index = 1;
    // Filter parameters come first, then LIMIT and OFFSET, in the order they appear in the SQL
    // text.
    for (const QString &parameter : where.parameters)
        statement->bind(index++, parameter);
    statement->bindInt(index++, clampedLimit(limit, HistoryStore::kMaxPage));
    statement->bindInt(index++, std::max(offset, 0));

    QList<HistoryEntry> entries;
    std::int64_t skipped = 0;
    int result;
    while ((result = statement->step()) == SQLITE_ROW) {
        HistoryEntry entry;
        // group_concat joins with commas, so splitting on them recovers each id. Ids that fail to
        // parse are dropped.
        const QStringList pieces = statement->text(0).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            if (const auto id = parseUuid(piece))
                entry.ids.append(*id);
        }
        const auto context = HistoryContext::fromStorageKey(statement->text(2));
        // A group with no usable id or an unknown context is counted as discarded, not returned.
        if (entry.ids.isEmpty() || !context) {
            ++skipped;
            continue;
        }
        entry.command = statement->text(1);
        entry.context = *context;
        entry.uses = statement->int64(3);
        entry.lastUsed = Timestamp::fromUnixSeconds(statement->real(4));
        entries.append(std::move(entry));
    }
    // Reported before the step result is checked, so rows skipped before an error are still
    // counted.
    reportDiscarded(skipped);
    if (result != SQLITE_DONE)
        return Unexpected(m_connection.lastError());
    return entries;
}

Expected<std::int64_t, HistoryError> HistoryDatabase::entryCount(const std::optional<QUuid> &profileID,
                                                                 const QString &query)
{
    const Filter where = filter(profileID, query);
    // Counts groups, not rows, using the same grouping as entries, so the two agree.
    auto statement = m_connection.prepare("SELECT COUNT(*) FROM (SELECT 1 FROM commands " + where.condition
                                          + " GROUP BY context, command)");
    if (!statement)
        return Unexpected(statement.error());
    int index = 1;
    for (const QString &parameter : where.parameters)
        statement->bind(index++, parameter);
    if (statement->step() != SQLITE_ROW)
        return Unexpected(m_connection.lastError());
    return statement->int64(0);
}

Expected<std::int64_t, HistoryError> HistoryDatabase::deleteRows(const QList<QUuid> &ids)
{
    // Empty input touches nothing and opens no transaction.
    if (ids.isEmpty())
        return std::int64_t(0);
    if (auto begun = m_connection.execute("BEGIN IMMEDIATE;"); !begun)
        return Unexpected(begun.error());
    const auto batches = [&]() -> Expected<std::int64_t, HistoryError> {
        std::int64_t total = 0;
        // Ids go in batches of kBatchSize placeholders. All batches share one transaction, so a
        // failure in any batch rolls back every deletion.
        for (qsizetype start = 0; start < ids.size(); start += kBatchSize) {
            const QList<QUuid> batch = ids.mid(start, kBatchSize);
            auto statement =
                m_connection.prepare("DELETE FROM commands WHERE id IN (" + placeholders(batch.size()) + ")");
            if (!statement)
                return Unexpected(statement.error());
            for (qsizetype i = 0; i < batch.size(); ++i)
                statement->bind(int(i) + 1, batch[i]);
            if (statement->step() != SQLITE_DONE)
                return Unexpected(m_connection.lastError());
            // changes() counts the rows deleted by this statement. Ids that are not in the table
            // add nothing.
            total += m_connection.changes();
        }
        if (auto committed = m_connection.execute("COMMIT;"); !committed)
            return Unexpected(committed.error());
        return total;
    };
    auto total = batches();
    if (!total)
        m_connection.rollback();
    return total;
}

Expected<QList<StoredHistoryRow>, HistoryError> HistoryDatabase::storedRows(const QList<QUuid> &ids)
{
    QList<StoredHistoryRow> stored;
    std::int64_t skipped = 0;
    // Ids that are not in the table yield no row. Skipped rows are reported on every exit path
    // below.
    for (qsizetype start = 0; start < ids.size(); start += kBatchSize) {
        const QList<QUuid> batch = ids.mid(start, kBatchSize);
        auto statement = m_connection.prepare(
            "SELECT id,profile,host,context,directory,command,last_used,exit_code,uses FROM commands WHERE id IN ("
            + placeholders(batch.size()) + ")");
        if (!statement) {
            reportDiscarded(skipped);
            return Unexpected(statement.error());
        }
        for (qsizetype i = 0; i < batch.size(); ++i)
            statement->bind(int(i) + 1, batch[i]);
        int result;
        while ((result = statement->step()) == SQLITE_ROW) {
            const auto id = parseUuid(statement->text(0));
            const auto profile = parseUuid(statement->text(1));
            const auto context = HistoryContext::fromStorageKey(statement->text(3));
            if (!id || !profile || !context) {
                ++skipped;
                continue;
            }
            StoredHistoryRow row;
            row.id = *id;
            row.profileID = *profile;
            row.host = statement->text(2);
            row.context = *context;
            row.directory = statement->text(4);
            row.command = statement->text(5);
            row.lastUsed = Timestamp::fromUnixSeconds(statement->real(6));
            // A NULL exit code stays unset instead of reading as 0.
            if (!statement->isNull(7))
                row.exitCode = statement->int32(7);
            row.uses = statement->int64(8);
            stored.append(std::move(row));
        }
        if (result != SQLITE_DONE) {
            reportDiscarded(skipped);
            return Unexpected(m_connection.lastError());
        }
    }
    reportDiscarded(skipped);
    return stored;
}

Expected<QList<StoredHistoryRow>, HistoryError> HistoryDatabase::take(const QList<QUuid> &ids)
{
    // Rows are read first so the caller holds what restore needs.
    auto stored = storedRows(ids);
    if (!stored)
        return stored;
    // Only ids that were found and parsed are deleted, so unparseable rows stay in the table.
    QList<QUuid> found;
    found.reserve(stored->size());
    for (const StoredHistoryRow &row : *stored)
        found.append(row.id);
    // If the delete fails, the rows already read are not returned.
    if (auto deleted = deleteRows(found); !deleted)
        return Unexpected(deleted.error());
    return stored;
}

Expected<std::int64_t, HistoryError> HistoryDatabase::restore(const QList<StoredHistoryRow> &rows)
{
    if (rows.isEmpty())
        return std::int64_t(0);
    if (auto begun = m_connection.execute("BEGIN IMMEDIATE;"); !begun)
        return Unexpected(begun.error());
    const auto restoreAll = [&]() -> Expected<std::int64_t, HistoryError> {
        auto present = m_connection.prepare("SELECT 1 FROM commands WHERE id=?");
        if (!present)
            return Unexpected(present.error());
        // A command recorded again after its removal has a row under a new
        // id: the restored row is merged into it, so the undo keeps both.
        auto merge = m_connection.prepare(
            "UPDATE commands SET id=?, uses=uses+?, last_used=MAX(last_used,?), exit_code=COALESCE(exit_code,?)\n"
            "WHERE profile=? AND context=? AND directory=? AND command=?");
        if (!merge)
            return Unexpected(merge.error());
        auto insert = m_connection.prepare("INSERT INTO commands(id,profile,host,context,directory,command,"
                                           "last_used,exit_code,uses) VALUES(?,?,?,?,?,?,?,?,?)");
        if (!insert)
            return Unexpected(insert.error());

        std::int64_t count = 0;
        for (const StoredHistoryRow &row : rows) {
            // A stored count below 1 is restored as 1.
            const std::int64_t uses = std::max<std::int64_t>(row.uses, 1);
            const QString storageKey = row.context.storageKey();
            present->reset();
            present->bind(1, row.id);
            // A row whose id is still present is left alone and not counted, so restoring twice
            // adds nothing.
            const int found = present->step();
            if (found == SQLITE_ROW)
                continue;
            if (found != SQLITE_DONE)
                return Unexpected(m_connection.lastError());

            // Otherwise, a row with the same profile, context, directory and command takes the
            // restored id. It adds the restored uses, keeps the later last_used, and fills a
            // missing exit code. A removed row with 3 uses merged into a new one with 1 gives 4.
            merge->reset();
            merge->bind(1, row.id);
            merge->bindInt64(2, uses);
            merge->bind(3, row.lastUsed.unixSeconds());
            merge->bind(4, row.exitCode);
            merge->bind(5, row.profileID);
            merge->bind(6, storageKey);
            merge->bind(7, row.directory);
            merge->bind(8, row.command);
            if (merge->step() != SQLITE_DONE)
                return Unexpected(m_connection.lastError());
            // One changed row means the merge found a match. Zero means nothing matched, so the
            // row is inserted as it was.
            if (m_connection.changes() >= 1) {
                ++count;
                continue;
            }

            insert->reset();
            insert->bind(1, row.id);
            insert->bind(2, row.profileID);
            insert->bind(3, row.host);
            insert->bind(4, storageKey);
            insert->bind(5, row.directory);
            insert->bind(6, row.command);
            insert->bind(7, row.lastUsed.unixSeconds());
            insert->bind(8, row.exitCode);
            insert->bindInt64(9, uses);
            if (insert->step() != SQLITE_DONE)
                return Unexpected(m_connection.lastError());
            ++count;
        }
        if (auto committed = m_connection.execute("COMMIT;"); !committed)
            return Unexpected(committed.error());
        return count;
    };
    // All rows share one transaction, so any error rolls back every merge and insert.
    auto count = restoreAll();
    if (!count)
        m_connection.rollback();
    return count;
}

Expected<void, HistoryError> HistoryDatabase::clear(const QUuid &profileID)
{
    // Deletes only this profile's rows, in every context.
    auto statement = m_connection.prepare("DELETE FROM commands WHERE profile=?");
    if (!statement)
        return Unexpected(statement.error());
    statement->bind(1, profileID);
    if (statement->step() != SQLITE_DONE)
        return Unexpected(m_connection.lastError());
    return {};
}

Expected<QList<CommandRecord>, HistoryError> HistoryDatabase::rows(sqlite::Statement &statement)
{
    QList<CommandRecord> records;
    std::int64_t skipped = 0;
    auto read = readRows(statement, records, skipped);
    reportDiscarded(skipped);
    if (!read)
        return Unexpected(read.error());
    return records;
}

Expected<int, HistoryError> HistoryDatabase::readRows(sqlite::Statement &statement, QList<CommandRecord> &records,
                                                      std::int64_t &skipped)
{
    // Counts every row stepped, skipped ones included.
    int stepped = 0;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        ++stepped;
        const auto id = parseUuid(statement.text(0));
        const auto profile = parseUuid(statement.text(1));
        const auto context = HistoryContext::fromStorageKey(statement.text(7));
        if (!id || !profile || !context) {
            ++skipped;
            continue;
        }
        std::optional<std::int32_t> exitCode;
        if (!statement.isNull(6))
            exitCode = statement.int32(6);
        // Column order follows kSelectRecords: command, directory and host at 2 to 4, last_used at
        // 5, exit_code at 6.
        records.append(CommandRecord{*id, *profile, statement.text(2), statement.text(3), statement.text(4), *context,
                                     Timestamp::fromUnixSeconds(statement.real(5)), exitCode});
    }
    if (result != SQLITE_DONE)
        return Unexpected(m_connection.lastError());
    return stepped;
}

void HistoryDatabase::reportDiscarded(std::int64_t count) const
{
    // Does nothing for a count of 0 or when no callback is set.
    if (count > 0 && m_onDiscardedRows)
        m_onDiscardedRows(count);
}

} // namespace ovix
