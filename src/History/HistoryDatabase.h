#pragma once

#include "History/HistoryStore.h"
#include "History/SqliteConnection.h"

#include <QByteArrayList>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace ovix {

// The statements of the history file over one open connection. Runs on
// whichever thread owns it (a store's worker, or the caller of the close-time
// recording); never used by two threads at once. Each statement is compiled
// per call and finalized before the call returns.
class HistoryDatabase
{
public:
    using DiscardedRows = std::function<void(std::int64_t)>;

    static constexpr int kBatchSize = 400;
    static constexpr int kMaxRows = 500;

    HistoryDatabase(sqlite::Connection connection, DiscardedRows onDiscardedRows)
        : m_connection(std::move(connection))
        , m_onDiscardedRows(std::move(onDiscardedRows))
    {
    }

    // Brings a freshly opened file to the current layout in one immediate
    // transaction; a refused or failed file keeps what it had.
    static Expected<void, HistoryError> migrate(sqlite::Connection &connection);
    // One more use of the command, or its first row; blank commands, those
    // starting with a space and those holding a NUL are left out silently.
    static Expected<void, HistoryError> upsert(sqlite::Connection &connection, const CommandRecord &record);

    Expected<void, HistoryError> record(const CommandRecord &record);
    // Reads each group of rows (own context and folder, own context, other
    // contexts in the folder, the rest) by the cheaper of two index orders,
    // and stops once it has as many rows as the one statement below reads.
    Expected<QList<CommandRecord>, HistoryError> suggestions(const QString &prefix, const QUuid &profileID,
                                                             const HistoryContext &context, const QString &directory,
                                                             int limit, bool acrossContexts);
    // The same answer from one statement that sorts every match of the
    // profile: what suggestions() is held to, and its way for the prefixes
    // that have no byte range.
    Expected<QList<CommandRecord>, HistoryError> scannedSuggestions(const QString &prefix, const QUuid &profileID,
                                                                    const HistoryContext &context,
                                                                    const QString &directory, int limit,
                                                                    bool acrossContexts);
    Expected<QList<CommandRecord>, HistoryError> recent(const QUuid &profileID, const HistoryContext &context,
                                                        int limit);
    Expected<QList<HistoryEntry>, HistoryError> entries(const std::optional<QUuid> &profileID, const QString &query,
                                                        int limit, int offset);
    Expected<std::int64_t, HistoryError> entryCount(const std::optional<QUuid> &profileID, const QString &query);
    Expected<std::int64_t, HistoryError> deleteRows(const QList<QUuid> &ids);
    Expected<QList<StoredHistoryRow>, HistoryError> storedRows(const QList<QUuid> &ids);
    Expected<QList<StoredHistoryRow>, HistoryError> take(const QList<QUuid> &ids);
    Expected<std::int64_t, HistoryError> restore(const QList<StoredHistoryRow> &rows);
    Expected<void, HistoryError> clear(const QUuid &profileID);

private:
    static const QByteArray kSelectRecords;

    static int clampedLimit(int limit, int largest);
    // LIKE with ESCAPE '!': the text's own "!", "%" and "_" match only themselves.
    static QString likeEscaped(QString text);

    struct Filter {
        QByteArray condition;
        QStringList parameters;
    };
    static Filter filter(const std::optional<QUuid> &profileID, const QString &query);

    Expected<QList<CommandRecord>, HistoryError> rows(sqlite::Statement &statement);
    // Appends the readable rows and counts the others; answers how many rows
    // the statement gave, readable or not. Reports nothing.
    Expected<int, HistoryError> readRows(sqlite::Statement &statement, QList<CommandRecord> &records,
                                         std::int64_t &skipped);
    // The records of an answer across contexts: the first row of each command
    // text (canonically equivalent texts counting as one), up to `limit`.
    static QList<CommandRecord> distinctCommands(QList<CommandRecord> records, int limit);
    void reportDiscarded(std::int64_t count) const;

    sqlite::Connection m_connection;
    DiscardedRows m_onDiscardedRows;
};

} // namespace ovix
