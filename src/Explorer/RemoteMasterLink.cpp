/*
 * Keeps one OpenSSH control master per link alive in a private folder, then tears it down.
 * `create` makes and claims the folder. `ensure` checks the socket with "-O check", deletes a
 * silent one and starts a detached master. `exit` or `stopDropped` asks the master to end and
 * removes the folder. Every ssh goes through `runner`, which is `run` by default: a posix_spawn
 * polled every kPollInterval until it ends, its limit passes or Stopped answers true. `m_lock`
 * serialises `ensure` and `exit`, while the shared `m_dropped` flag lets `stopDropped` cut a
 * running start short.
 */
#include "Explorer/RemoteMasterLink.h"

#include "Shell/FolderRemoval.h"
#include "Shell/SSHMasterExit.h"
#include "Shell/SessionFolders.h"
#include "Support/Log.h"
#include "Support/SpawnArguments.h"
#include "Support/SystemErrorText.h"
#include "Support/Uuid.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ovix {

namespace {

// lstat does not follow a link, so a dangling link or a socket at the path both count as present.
bool pathExists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A child ended by a signal has no exit status, so it gives none, the same answer as a failed
// start.
std::optional<int> exitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

// Blocks until the child is reaped, retrying when a signal interrupts waitpid, so a terminated ssh
// leaves no zombie.
void reap(pid_t pid, int *status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

QString RemoteMasterUnavailable::description() const
{
    return QStringLiteral("Sem acesso por chave a ") + destination + QStringLiteral("; explorador indisponível");
}

QString RemoteMasterLink::ssh()
{
    return QStringLiteral("/usr/bin/ssh");
}

QString RemoteMasterLink::root()
{
    return QStringLiteral("/tmp");
}

QString RemoteMasterLink::newFolderName()
{
    // A fresh UUID per link keeps two links out of one folder, and the mkdir in `create` still
    // rejects any clash.
    return QStringLiteral("ovix-exp-") + uuidText(QUuid::createUuid()).left(12);
}

// The default runner captures the working directory by value, so it does not depend on the
// members; callers may replace `runner` before the link is shared.
RemoteMasterLink::RemoteMasterLink(QString destination, QStringList options, QString directory,
                                   QString workingDirectory)
    : runner([workingDirectory](const QStringList &arguments, std::chrono::milliseconds limit,
                                const Stopped &stopped) { return run(arguments, limit, stopped, workingDirectory); })
    , m_destination(std::move(destination))
    , m_options(std::move(options))
    , m_directory(std::move(directory))
    , m_workingDirectory(std::move(workingDirectory))
{
}

RemoteMasterLink::Created RemoteMasterLink::create(const QString &destination, const QStringList &options,
                                                   const QString &parent, const QString &workingDirectory)
{
    // `parent` is used as given: with the default root this is "/tmp/ovix-exp-" plus 12
    // characters, and the socket is that path plus "/m".
    const QString directory = parent + u'/' + newFolderName();
    // mkdir alone: an existing path (a folder or a planted link) fails
    // instead of being reused.
    if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0) {
        // errno is saved at once, since building the error text could overwrite it.
        const int error = errno;
        return Unexpected(FileError{error, systemErrorText(error)});
    }
    // The owner file lets the next start's sweep remove what a crash left.
    if (auto claimed = SessionFolders::claim(directory, qint32(::getpid())); !claimed) {
        // The folder just made is removed before returning, so a failed claim leaves nothing
        // behind in `parent`.
        removeFolderTree(directory);
        return Unexpected(claimed.error());
    }
    // Plain new rather than make_shared, because the constructor is private.
    return std::shared_ptr<RemoteMasterLink>(new RemoteMasterLink(destination, options, directory, workingDirectory));
}

QStringList RemoteMasterLink::masterArguments(const QString &destination, const QStringList &options,
                                              const QString &controlPath)
{
    // -N runs no remote command and -f sends ssh to the background once connected, so the spawned
    // child exits while the master stays. ControlPersist=120 keeps the master for 120 seconds
    // after its last client, and BatchMode=yes fails instead of prompting. The caller's options
    // come before "--", so the destination is never read as an option.
    QStringList arguments{QStringLiteral("-N"),
                          QStringLiteral("-f"),
                          QStringLiteral("-o"),
                          QStringLiteral("ControlMaster=auto"),
                          QStringLiteral("-o"),
                          QStringLiteral("ControlPersist=120"),
                          QStringLiteral("-o"),
                          QStringLiteral("ControlPath=") + controlPath,
                          QStringLiteral("-o"),
                          QStringLiteral("BatchMode=yes"),
                          QStringLiteral("-o"),
                          QStringLiteral("ConnectTimeout=10")};
    arguments += options;
    arguments += {QStringLiteral("--"), destination};
    return arguments;
}

QStringList RemoteMasterLink::controlArguments(Control operation, const QString &destination,
                                               const QString &controlPath)
{
    // "-O check" asks the master on controlPath whether it is alive, and "-O exit" tells it to
    // end.
    return {QStringLiteral("-O"),
            operation == Control::check ? QStringLiteral("check") : QStringLiteral("exit"),
            QStringLiteral("-o"),
            QStringLiteral("ControlPath=") + controlPath,
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("--"),
            destination};
}

std::optional<int> RemoteMasterLink::run(const QStringList &arguments, std::chrono::milliseconds limit,
                                         const Stopped &stopped, const QString &workingDirectory)
{
    const SpawnArguments spawned(ssh(), arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addNullStandardStreams(actions);
    // A folder that has gone since the ssh was typed would fail the start
    // outright; from ours, absolute paths in the options still work.
    const QByteArray folder = QFile::encodeName(workingDirectory);
    // An existing absolute folder such as "/home/u/work" is entered. A relative or empty path, or
    // one that cannot be searched, leaves the child in ours.
    if (workingDirectory.startsWith(u'/') && ::access(folder.constData(), X_OK) == 0)
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // A master lives on for minutes after it detaches: it must hold none of
    // our descriptors (a terminal's, a pipe another reader waits on).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn reports failure in its return value, not in errno.
    const int error = ::posix_spawn(&pid, spawned.path(), &actions, nullptr, spawned.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG leaves the loop free to check the deadline and `stopped` between polls.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return exitStatus(status);
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        // With kStartLimit of 20 s and 20 ms polls, a start is looked at about 1000 times. On
        // giving up, the child gets SIGTERM and is reaped before none is returned.
        if (std::chrono::steady_clock::now() >= deadline || (stopped && stopped())) {
            ::kill(pid, SIGTERM);
            reap(pid, &status);
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool RemoteMasterLink::socketExists() const
{
    return pathExists(socketPath());
}

Expected<void, RemoteMasterUnavailable> RemoteMasterLink::ensure(const Stopped &stopped)
{
    const std::lock_guard guard(m_lock);
    // giveUp joins the caller's `stopped` with the dropped flag, so `stopDropped` can end an ssh
    // started here even though it cannot take m_lock.
    const auto dropped = m_dropped;
    const Stopped giveUp = [&stopped, dropped] { return dropped->load() || (stopped && stopped()); };
    const RemoteMasterUnavailable unavailable{m_destination};
    // A dropped link's folder is on its way out; no master may start in it.
    if (giveUp())
        return Unexpected(unavailable);
    const QString socket = socketPath();
    // A socket that answers check is reused. A silent one, left by a master that has died, is
    // unlinked so the new master can bind the same path.
    if (socketExists()) {
        if (runner(controlArguments(Control::check, m_destination, socket), kCheckLimit, giveUp) == 0)
            return {};
        ::unlink(QFile::encodeName(socket).constData());
    }
    const std::optional<int> started = runner(masterArguments(m_destination, m_options, socket), kStartLimit, giveUp);
    // A zero exit alone is not success: the socket must exist too, or nothing could connect
    // through it.
    if (started == 0 && socketExists())
        return {};
    return Unexpected(unavailable);
}

void RemoteMasterLink::exit()
{
    // Holding m_lock makes this wait for an `ensure` in progress. With no socket there is no
    // master to ask, and only the folder is removed.
    const std::lock_guard guard(m_lock);
    if (socketExists())
        runner(controlArguments(Control::exit, m_destination, socketPath()), kExitLimit, {});
    removeFolderTree(m_directory);
}

void RemoteMasterLink::stopDropped()
{
    // Set before the lock is tried, so a runner polling giveUp under m_lock ends its ssh and
    // releases the lock.
    m_dropped->store(true);
    // A start or check in progress sees the flag within one poll and ends
    // its ssh; a runner that never looks is not waited for beyond this.
    std::unique_lock guard(m_lock, std::defer_lock);
    // After one second it goes on without the lock and only logs, so the main thread is not held
    // by a runner that never polls.
    if (!guard.try_lock_for(std::chrono::seconds(1)))
        qCWarning(lcCleanup, "o master do explorador em %s não parou a tempo", qUtf8Printable(m_directory));
    // Built now and captured by value; the lambda ignores the arguments SSHMasterExit passes and
    // runs these with kExitLimit.
    const QStringList arguments = controlArguments(Control::exit, m_destination, socketPath());
    // SSHMasterExit runs the request with our own control arguments and
    // removes the folder once it has ended.
    SSHMasterExit::removeFolder(
        m_directory, socketPath(), m_destination,
        [arguments](const QString &executable, const QStringList &, SSHMasterExit::Completion completion) {
            return SSHMasterExit::spawn(executable, arguments, std::move(completion), kExitLimit);
        });
}

} // namespace ovix
