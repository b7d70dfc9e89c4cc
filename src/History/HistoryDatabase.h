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
    Expected<QList<CommandRecord>, HistoryError> suggestions(const QString &prefix, const QUuid &profileID,
                                                             const HistoryContext &context, const QString &directory,
                                                             int limit, bool acrossContexts);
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
    struct Filter {
        QByteArray condition;
        QStringList parameters;
    };
    static Filter filter(const std::optional<QUuid> &profileID, const QString &query);

    Expected<QList<CommandRecord>, HistoryError> rows(sqlite::Statement &statement);
    void reportDiscarded(std::int64_t count) const;

    sqlite::Connection m_connection;
    DiscardedRows m_onDiscardedRows;
};

} // namespace ovix
