#include "Explorer/SFTPChild.h"

#include "Support/SystemErrorText.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ovix {

namespace {

RemoteFailure launchFailure(const QString &step, int error)
{
    return RemoteFailure::launch(error, QStringLiteral("%1: %2").arg(step, systemErrorText(error)));
}

// Owns the C arrays posix_spawn takes.
struct CStrings {
    explicit CStrings(const QStringList &list)
    {
        for (const QString &text : list)
            storage.push_back(text.toStdString());
        for (std::string &text : storage)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> storage;
    std::vector<char *> pointers;
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether the (unreaped) child has ended; it stays a zombie either way.
bool hasExited(pid_t pid)
{
    siginfo_t info {};
    int result = 0;
    while ((result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT)) != 0 && errno == EINTR) {
    }
    // A child that cannot be waited for is as good as gone.
    return result != 0 || info.si_pid == pid;
}

void reap(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits up to `ms` for the child to end, without reaping it.
void awaitExit(pid_t pid, int ms)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd watch {pidfd, POLLIN, 0};
        while (::poll(&watch, 1, ms) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        return;
    }
    // Without pidfds (old kernels) the grace period is simply waited out.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

Expected<std::unique_ptr<SFTPChild>, RemoteFailure> SFTPChild::spawn(const QString &executable,
                                                                     const QStringList &arguments)
{
    // Close-on-exec from the start, so a child another thread spawns
    // meanwhile never inherits our ends.
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return Unexpected(launchFailure(QStringLiteral("pipe"), errno));
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        closeQuietly(input[0]);
        closeQuietly(input[1]);
        return Unexpected(launchFailure(QStringLiteral("pipe"), error));
    }

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // We ignore SIGPIPE and may block signals; the child starts with every
    // signal at its default and none blocked.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = executable.toLocal8Bit();
    CStrings argv(QStringList{executable} + arguments);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.constData(), &setup.actions, &setup.attributes, argv.pointers.data(), environ);
    closeQuietly(input[0]);
    closeQuietly(output[1]);
    if (spawned != 0) {
        closeQuietly(input[1]);
        closeQuietly(output[0]);
        return Unexpected(launchFailure(QStringLiteral("posix_spawn %1").arg(executable), spawned));
    }
    // Waiting happens in poll, in slices; reads and writes never block.
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<SFTPChild>(new SFTPChild(pid, input[1], output[0]));
}

void SFTPChild::close()
{
    closeQuietly(m_input);
    closeQuietly(m_output);
    const pid_t pid = m_pid;
    m_pid = 0;
    if (pid <= 0)
        return;
    if (hasExited(pid)) {
        reap(pid);
        return;
    }
    ::kill(pid, SIGTERM);
    // Until the reap below the child is ours, zombie or not, so the
    // SIGKILL cannot reach a process that inherited its id.
    const auto finish = [pid](int graceMs) {
        awaitExit(pid, graceMs);
        if (!hasExited(pid))
            ::kill(pid, SIGKILL);
        reap(pid);
    };
    try {
        std::thread(finish, kTerminateGraceMs).detach();
    } catch (const std::system_error &) {
        // No thread to spare: no grace period either.
        finish(0);
    }
}

} // namespace ovix
