#include "History/HistoryStore.h"

#include "History/HistoryDatabase.h"
#include "History/SqliteConnection.h"
#include "History/SqliteHistoryStore.h"
#include "Support/Log.h"
#include "Support/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace ovix {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
// The close-time recording never creates the file.
constexpr int kReopenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;

std::optional<HistoryError> makePrivate(const QString &path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0600) == 0)
        return std::nullopt;
    return HistoryError{QString::fromLocal8Bit(std::strerror(errno))};
}

void logDiscardedRows(std::int64_t count)
{
    qCCritical(lcHistory, "%lld linha(s) do histórico ignorada(s) por id ou contexto ilegível; continuam no arquivo",
               static_cast<long long>(count));
}

} // namespace

Expected<std::shared_ptr<HistoryStore>, HistoryError>
HistoryStore::open(const QString &path, std::function<void(std::int64_t)> onDiscardedRows)
{
    if (!onDiscardedRows)
        onDiscardedRows = logDiscardedRows;
    if (const auto failure = createPrivateFolder(QFileInfo(path).path()))
        return Unexpected(HistoryError{failure->description});
    auto connection = sqlite::Connection::open(path, kOpenFlags);
    if (!connection)
        return Unexpected(connection.error());
    // The write-ahead log and its index take the file's mode when SQLite
    // creates them, so the file is made private before the first write too.
    (void)makePrivate(path);
    if (auto migrated = HistoryDatabase::migrate(*connection); !migrated)
        return Unexpected(migrated.error());
    if (const auto failure = makePrivate(path))
        return Unexpected(*failure);
    return std::shared_ptr<HistoryStore>(std::make_shared<SqliteHistoryStore>(
        std::make_unique<HistoryDatabase>(std::move(*connection), std::move(onDiscardedRows))));
}

Expected<void, HistoryError> HistoryStore::recordSynchronously(const QList<CommandRecord> &records,
                                                                const QString &path)
{
    auto connection = sqlite::Connection::open(path, kReopenFlags);
    if (!connection)
        return Unexpected(connection.error());
    if (auto begun = connection->execute("BEGIN IMMEDIATE;"); !begun)
        return begun;
    for (const CommandRecord &record : records) {
        if (auto recorded = HistoryDatabase::upsert(*connection, record); !recorded) {
            connection->rollback();
            return recorded;
        }
    }
    if (auto committed = connection->execute("COMMIT;"); !committed) {
        connection->rollback();
        return committed;
    }
    return {};
}

} // namespace ovix
