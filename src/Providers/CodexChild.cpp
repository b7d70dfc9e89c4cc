#include "Providers/CodexChild.h"

#include "Engine/LocalProcess.h"
#include "Support/SystemErrorText.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovix {

namespace {

CodexSystemFailure spawnFailure(const QString &step, int error)
{
    return {error, QStringLiteral("%1: %2").arg(step, systemErrorText(error))};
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

// Spawn attributes and file actions, released on every path.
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
};

void closeDescriptors(std::initializer_list<int> fds)
{
    for (const int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

void CodexChildRelease::operator()(CodexChild *child) const
{
    child->release();
}

Expected<CodexChildHandle, CodexSystemFailure> CodexChild::spawn(const Request &request)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return Unexpected(spawnFailure(QStringLiteral("pipe"), errno));
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        closeDescriptors({input[0], input[1]});
        return Unexpected(spawnFailure(QStringLiteral("pipe"), error));
    }

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray folder = request.workingDirectory.toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());
    // The parent ignores SIGPIPE and may block signals; the child starts
    // with every signal at its default and none blocked.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = request.program.toLocal8Bit();
    CStrings argv(QStringList{request.program} + request.arguments);
    CStrings envp(request.environment);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &setup.actions, &setup.attributes,
                                      argv.pointers.data(), envp.pointers.data());
    closeDescriptors({input[0], output[1]});
    if (spawned != 0) {
        closeDescriptors({input[1], output[0]});
        return Unexpected(spawnFailure(QStringLiteral("posix_spawn %1").arg(request.program), spawned));
    }

    const int pidfd = engine::openPidfd(pid);
    if (pidfd < 0) {
        // Without a pidfd the end of the child could not be watched.
        const int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        closeDescriptors({input[1], output[0]});
        return Unexpected(spawnFailure(QStringLiteral("pidfd_open"), error));
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return CodexChildHandle(new CodexChild(pid, pidfd, input[1], output[0]));
}

CodexChild::CodexChild(pid_t pid, int pidfd, int input, int output)
    : m_pid(pid)
    , m_pidfd(pidfd)
    , m_input(input)
    , m_output(output)
    , m_watch(new QSocketNotifier(pidfd, QSocketNotifier::Read, this))
{
    connect(m_watch, &QSocketNotifier::activated, this, &CodexChild::reapIfEnded);
}

CodexChild::~CodexChild()
{
    if (!m_reaped) {
        // Only when the application ends before a given-up child: the child
        // goes with it rather than outliving it unreaped.
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // A clock installed for a while may be gone by now; the current one is not.
    if (m_killTimer != 0 && m_killClock == &Clock::current())
        m_killClock->cancel(m_killTimer);
    closeDescriptors({m_pidfd, m_input, m_output});
}

void CodexChild::reapIfEnded()
{
    if (m_reaped)
        return;
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(m_pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return;
    m_reaped = true;
    m_watch->setEnabled(false);
    if (m_killTimer != 0)
        m_killClock->cancel(std::exchange(m_killTimer, 0));
    if (const std::function<void()> handler = std::exchange(m_onTerminated, {}))
        handler();
    if (m_released)
        deleteLater();
}

void CodexChild::terminate()
{
    if (m_reaped)
        return;
    // Not reaped yet, so the pid is still ours even if the child has ended.
    ::kill(m_pid, SIGTERM);
    if (m_killTimer != 0)
        return;
    m_killClock = &Clock::current();
    m_killTimer = m_killClock->schedule(kKillDelay, this, [this] {
        m_killTimer = 0;
        if (!m_reaped)
            ::kill(m_pid, SIGKILL);
    });
}

void CodexChild::release()
{
    m_released = true;
    m_onTerminated = {};
    closeDescriptors({std::exchange(m_input, -1), std::exchange(m_output, -1)});
    if (m_reaped)
        deleteLater();
    else if (QCoreApplication *application = QCoreApplication::instance())
        // Owned by the application until reaped, so one that ends first
        // still ends the child and frees this.
        setParent(application);
}

} // namespace ovix
