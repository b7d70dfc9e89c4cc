#include "History/HistoryStore.h"

#include "History/HistoryDatabase.h"
#include "History/SqliteConnection.h"
#include "History/SqliteHistoryStore.h"
#include "Support/Log.h"
#include "Support/PrivateFiles.h"
#include "Support/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
// The close-time recording never creates the file.
constexpr int kReopenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;

// SQLite keeps the write-ahead log and its index beside the file.
constexpr const char *kCompanionSuffixes[] = {"-wal", "-shm"};

HistoryError systemFailure(int error)
{
    return {systemErrorText(error), error};
}

// The file 0600, and its log and index when they are there: a pair left
// behind by a crash keeps its mode, and holds the newest commands.
std::optional<HistoryError> makePrivate(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    if (::chmod(file.constData(), 0600) != 0)
        return systemFailure(errno);
    for (const char *suffix : kCompanionSuffixes) {
        if (::chmod((file + suffix).constData(), 0600) != 0 && errno != ENOENT)
            return systemFailure(errno);
    }
    return std::nullopt;
}

// Made private before SQLite opens the file: SQLite would create a missing
// one readable by others until its mode is set, gives a new log and index
// the file's mode, and writes into a log left behind. Failures are left to
// the open and to makePrivate() to report.
void prepareFile(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int descriptor = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    (void)::fchmod(descriptor, 0600);
    ::close(descriptor);
    for (const char *suffix : kCompanionSuffixes)
        (void)::chmod((file + suffix).constData(), 0600);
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
        return Unexpected(HistoryError{failure->description, failure->error});
    prepareFile(path);
    auto connection = sqlite::Connection::open(path, kOpenFlags);
    if (!connection)
        return Unexpected(connection.error());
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
