#pragma once

#include "Explorer/RemoteEntry.h"
#include "Explorer/SFTPChild.h"
#include "Explorer/SFTPPacket.h"
#include "Support/Result.h"
#include "Support/StopFlag.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>

namespace ovix {

struct SFTPOptions {
    // Everything a connection does, from its start to the end of its one
    // operation, must be over this long after it was opened.
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    // Checked before every poll slice: a stop ends the operation as
    // cancelled within one slice.
    StopFlag stop;
};

// A remote folder as listed: its canonical path and its entries, folders
// first, then in the file manager's order.
struct RemoteListing {
    QString path;
    QList<RemoteEntry> entries;
};

// A read-only SFTP version 3 client for one operation, speaking to a child
// program over pipes: normally /usr/bin/ssh riding an existing control
// master (so nothing authenticates again), asked for the "sftp" subsystem.
//
// Threads: every call blocks its thread (it polls the pipes in slices of at
// most 100 ms), so callers run it off the main thread; a connection belongs
// to one thread at a time. Only `options.stop` is set from elsewhere.
class SFTPConnection
{
public:
    using Opened = Expected<std::unique_ptr<SFTPConnection>, RemoteFailure>;

    static constexpr int kSliceMs = 100;
    static constexpr std::uint32_t kReadLength = 32768;
    static constexpr qsizetype kMaximumEntries = 30000;
    static constexpr qsizetype kMaximumPreview = 1024 * 1024;

    // "/usr/bin/ssh".
    static QString ssh();
    // The ssh command line over the control socket at `controlPath`.
    static QStringList sshArguments(const QString &controlPath, const QString &normalizedTarget);

    // Over an existing control master: fails at once, launching nothing,
    // when no file is at `controlPath` or the target does not normalise.
    static Opened connect(const QString &controlPath, const QString &target, const SFTPOptions &options = {});
    // Starts `executable` and shakes hands (INIT, VERSION 3).
    static Opened launch(const QString &executable, const QStringList &arguments, const SFTPOptions &options = {});

    ~SFTPConnection() { close(); }
    SFTPConnection(const SFTPConnection &) = delete;
    SFTPConnection &operator=(const SFTPConnection &) = delete;

    Expected<RemoteListing, RemoteFailure> list(const QString &path);
    // The server's canonical absolute form of `path` ("" is the home folder).
    Expected<QString, RemoteFailure> canonical(const QString &path);
    // Whether `path`, symbolic links followed, is a folder.
    Expected<bool, RemoteFailure> resolvesToDirectory(const QString &path);
    // A UTF-8 text file of at most 1 MiB, whole.
    Expected<QString, RemoteFailure> preview(const QString &path);

    // Ends the child (see SFTPChild::close); harmless twice.
    void close();
    // The child's process id until `close`, then 0.
    pid_t childProcessId() const { return m_process ? m_process->pid() : 0; }

private:
    enum class AllowEOF : bool { no, yes };

    SFTPConnection(std::unique_ptr<SFTPChild> child, const SFTPOptions &options,
                   std::chrono::steady_clock::time_point deadline);

    Expected<void, RemoteFailure> handshake();
    Expected<SFTPPacket, RemoteFailure> request(std::uint8_t type, const SFTPPacket &payload, AllowEOF allowEOF);
    Expected<void, RemoteFailure> write(const QByteArray &packet);
    Expected<SFTPPacket, RemoteFailure> read();
    Expected<void, RemoteFailure> readBytes(char *buffer, qsizetype size);
    Expected<void, RemoteFailure> wait(int fd, short events);
    Expected<QByteArray, RemoteFailure> openHandle(std::uint8_t type, const SFTPPacket &payload);
    void closeHandle(const QByteArray &handle);

    std::unique_ptr<SFTPChild> m_process;
    std::uint32_t m_sequence = 0;
    std::chrono::steady_clock::time_point m_deadline;
    StopFlag m_stop;
};

} // namespace ovix
