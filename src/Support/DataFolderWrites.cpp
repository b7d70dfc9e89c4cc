/*
 * Keeps one process-wide record of whether the data folder takes writes, with every flag guarded
 * by one mutex so any thread may report. checkAtStart closes the folder for the run when locking
 * failed or probeWrites reports a failure. absorb marks later folder faults as failing, says the
 * first one on standard error and announces a window notice on the main thread through
 * windowNoticeWaiting. noteWritten clears the failing state, canSave reads both flags, and
 * takeWindowNotice hands the notice out once.
 */
#include "Support/DataFolderWrites.h"

#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/OVIXPaths.h"
#include "Support/SystemErrorText.h"

#include <cerrno>
#include <cstdio>

namespace ovix {

namespace {

// Failures that say the folder takes no writes, whatever was being written.
bool isFolderFault(int error)
{
    // Only these codes blame the folder itself; any other errno is left for the caller to report,
    // unless the folder was already closed at start.
    switch (error) {
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case ENOTDIR:
    case EIO:
        return true;
    default:
        return false;
    }
}

QString closedLine(const QString &folder, int error)
{
    return QStringLiteral("ovix: a pasta de dados %1 não aceita gravações (%2): nada será salvo nesta execução, "
                          "nem janelas, nem rascunhos, nem histórico.")
        .arg(folder, systemErrorText(error));
}

QString closedNotice(int error)
{
    return QStringLiteral("A pasta de dados não aceita gravações (%1): nada será salvo nesta execução.")
        .arg(systemErrorText(error));
}

QString failingLine(const QString &folder, int error)
{
    return QStringLiteral("ovix: a pasta de dados %1 deixou de aceitar gravações (%2): janelas, rascunhos e "
                          "histórico não estão sendo salvos.")
        .arg(folder, systemErrorText(error));
}

QString failingNotice(int error)
{
    return QStringLiteral("A pasta de dados deixou de aceitar gravações (%1): janelas, rascunhos e histórico não "
                          "estão sendo salvos.")
        .arg(systemErrorText(error));
}

} // namespace

DataFolderWrites &DataFolderWrites::shared()
{
    // Heap-allocated and never deleted, so no static destructor runs for it at exit while other
    // threads may still report.
    static DataFolderWrites *writes = new DataFolderWrites;
    return *writes;
}

void DataFolderWrites::checkAtStart(const QString &folder, const std::optional<FileError> &unusable)
{
    // An error from locking wins, and only without one is the folder probed, so a folder that
    // could not be locked is not written to for the test.
    const std::optional<FileError> why = unusable ? unusable : probeWrites(folder);
    if (!why)
        return;
    closeToWrites(folder, *why);
    qCDebug(lcDataFolder).noquote() << "data folder closed for this run:" << why->description
                                    << systemErrorLogText(why->error);
    {
        // m_said is set here so a later absorb neither prints a second line nor replaces the
        // closed notice with the failing one.
        const std::lock_guard guard(m_mutex);
        m_closed = true;
        m_said = true;
        m_windowNotice = closedNotice(why->error);
    }
    print(closedLine(folder, why->error));
}

bool DataFolderWrites::absorb(const FileError &why)
{
    bool first = false;
    {
        const std::lock_guard guard(m_mutex);
        // errno 0 carries no cause and is never absorbed. Once the folder is closed, any failure
        // is blamed on it; otherwise only folder-fault codes are. Example: ENOENT returns false
        // normally, but true after checkAtStart closed the folder.
        if (why.error == 0 || (!m_closed && !isFolderFault(why.error)))
            return false;
        m_failing = true;
        if (!m_said) {
            m_said = true;
            first = true;
            m_windowNotice = failingNotice(why.error);
        }
    }
    // Logged for every absorbed failure, after the lock is released; only the first failure of the
    // run goes on to print and signal.
    qCDebug(lcDataFolder).noquote() << "write refused:" << why.description << systemErrorLogText(why.error);
    if (!first)
        return true;
    print(failingLine(OVIXPaths::support(), why.error));
    // The signal is always emitted on the main thread: from a worker thread it is posted there and
    // emitted on the shared instance.
    if (isMainThread()) {
        emit windowNoticeWaiting();
    } else {
        postToMainThread([] { emit shared().windowNoticeWaiting(); });
    }
    return true;
}

void DataFolderWrites::noteWritten()
{
    const std::lock_guard guard(m_mutex);
    m_failing = false;
}

bool DataFolderWrites::canSave() const
{
    const std::lock_guard guard(m_mutex);
    return !m_closed && !m_failing;
}

std::optional<QString> DataFolderWrites::takeWindowNotice()
{
    const std::lock_guard guard(m_mutex);
    // One taker only: after the first successful take every later call gets nothing until reset,
    // even if a new fault arrives.
    if (m_noticeTaken || !m_windowNotice)
        return std::nullopt;
    m_noticeTaken = true;
    return m_windowNotice;
}

void DataFolderWrites::setErrorPrinter(std::function<void(const QString &)> printer)
{
    const std::lock_guard guard(m_mutex);
    m_printer = std::move(printer);
}

void DataFolderWrites::reset()
{
    // Called before the lock is taken; then every flag returns to its starting value, including
    // the one-time notice.
    closeToWrites(QString(), {});
    const std::lock_guard guard(m_mutex);
    m_closed = false;
    m_failing = false;
    m_said = false;
    m_windowNotice.reset();
    m_noticeTaken = false;
}

void DataFolderWrites::print(const QString &line)
{
    // The printer is copied under the lock and called outside it, so a printer that calls back
    // into this object does not block on the non-recursive m_mutex.
    std::function<void(const QString &)> printer;
    {
        const std::lock_guard guard(m_mutex);
        printer = m_printer;
    }
    if (printer) {
        printer(line);
        return;
    }
    // Without a printer the line goes to stderr in the local 8-bit encoding, with a newline added.
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace ovix
