#pragma once

#include "Support/PrivateFiles.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace ovix {

// What this run knows about writing into its data folder. A folder that
// takes no writes (read-only, full, out of inodes, not the user's, a file in
// its place) is one fault however many writers meet it: standard error says
// it once, one window shows it once, and every writer stays quiet about it,
// so no raw system or SQLite text reaches the user for it.
//
// Process-wide; any thread may report. windowNoticeWaiting() is emitted on
// the main thread.
class DataFolderWrites final : public QObject
{
    Q_OBJECT

public:
    static DataFolderWrites &shared();

    // At start, once the data folder is ours (or could not be locked:
    // `unusable`) and before anything is written there: a folder that cannot
    // be locked, or does not take a test write, is closed to writes for the
    // whole run (closeToWrites) and standard error says so at once.
    void checkAtStart(const QString &folder, const std::optional<FileError> &unusable);

    // A write into the data folder failed for `why`. True when the folder is
    // to blame (closed for this run, or read-only, full, out of quota, not
    // writable, not a folder, failing): the first such failure of the run is
    // said on standard error and offered to a window, and the caller shows
    // nothing; false for any other failure, which the caller reports itself.
    bool absorb(const FileError &why);
    // A write into the folder landed: later saves may land again.
    void noteWritten();
    // Whether what is saved from now on will land, as far as is known: false
    // while the folder is closed or its last write failed through its fault.
    bool canSave() const;

    // The Portuguese notice for the fault, handed out once for the whole
    // run: none when there is no fault or a window already took it.
    std::optional<QString> takeWindowNotice();

    // Where the lines for standard error go (tests catch them here).
    void setErrorPrinter(std::function<void(const QString &line)> printer);
    // A fresh run's state, the folder opened again (tests).
    void reset();

signals:
    // A notice waits for the first window that takes it.
    void windowNoticeWaiting();

private:
    DataFolderWrites() = default;
    void print(const QString &line);

    mutable std::mutex m_mutex;
    bool m_closed = false;
    bool m_failing = false;
    bool m_said = false; // on standard error
    std::optional<QString> m_windowNotice;
    bool m_noticeTaken = false;
    std::function<void(const QString &)> m_printer;
};

} // namespace ovix
