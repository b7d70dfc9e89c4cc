#include "Shell/SSHMasterExit.h"

#include "Shell/FolderRemoval.h"
#include "Support/Log.h"
#include "Support/SpawnArguments.h"
#include "Support/SystemErrorText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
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

// One running exit request. The child is reaped only after `exited` is set
// under the lock, and the deadline signals it only under the same lock while
// `exited` is false, so the signal can never reach a recycled pid.
struct ExitRequest {
    pid_t pid = 0;
    std::chrono::steady_clock::time_point deadline;
    std::mutex lock;
    std::condition_variable changed;
    bool exited = false;
};

// The requests whose completion has not finished. Never destroyed: the
// threads that wait for the requests may outlive main(), and must not find
// it gone during static destruction.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::shared_ptr<ExitRequest>> running;
    // Requests given up by finishRunning: their completion never runs.
    std::set<std::shared_ptr<ExitRequest>> abandoned;
};

Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

SpawnError spawnError(int error)
{
    return {error, systemErrorText(error)};
}

void removeNow(const QString &folder)
{
    const auto failure = removeFolderTree(folder);
    if (failure && failure->error != ENOENT)
        qCCritical(lcCleanup, "não consegui remover %s: %s", qUtf8Printable(folder),
                   qUtf8Printable(failure->description));
}

void waitForExit(const std::shared_ptr<ExitRequest> &request, SSHMasterExit::Completion completion)
{
    siginfo_t info {};
    while (::waitid(P_PID, id_t(request->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        const std::lock_guard guard(request->lock);
        request->exited = true;
    }
    request->changed.notify_all();
    while (::waitpid(request->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    Registry &shared = registry();
    bool abandoned = false;
    {
        const std::lock_guard guard(shared.lock);
        abandoned = shared.abandoned.contains(request);
    }
    // The request stays among the running ones until its completion is
    // over, so a quit that waits for them also waits for the removal.
    if (!abandoned && completion)
        completion();
    {
        const std::lock_guard guard(shared.lock);
        shared.abandoned.erase(request);
        shared.running.erase(request);
    }
    shared.changed.notify_all();
}

void enforceDeadline(const std::shared_ptr<ExitRequest> &request, std::chrono::milliseconds deadline)
{
    std::unique_lock guard(request->lock);
    if (!request->changed.wait_for(guard, deadline, [&] { return request->exited; }))
        ::kill(request->pid, SIGTERM);
}

} // namespace

SSHMasterExit::Executor SSHMasterExit::run = [](const QString &executable, const QStringList &arguments,
                                                Completion completion) {
    return SSHMasterExit::spawn(executable, arguments, std::move(completion));
};

QString SSHMasterExit::ssh()
{
    return QStringLiteral("/usr/bin/ssh");
}

QStringList SSHMasterExit::arguments(const QString &controlPath, const QString &target)
{
    return {QStringLiteral("-F"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-o"),
            QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"),
            QStringLiteral("ControlPath=") + controlPath,
            QStringLiteral("-O"),
            QStringLiteral("exit"),
            QStringLiteral("--"),
            target};
}

void SSHMasterExit::removeFolder(const QString &folder, const std::optional<QString> &controlPath,
                                 const std::optional<QString> &target, const Executor &executor)
{
    struct stat status {};
    const bool hasMaster = controlPath && target && !target->isEmpty()
        && ::lstat(QFile::encodeName(*controlPath).constData(), &status) == 0;
    if (!hasMaster) {
        removeNow(folder);
        return;
    }
    const auto started = executor(ssh(), arguments(*controlPath, *target), [folder] { removeNow(folder); });
    if (!started) {
        qCCritical(lcCleanup, "não consegui encerrar o master SSH em %s: %s", qUtf8Printable(*controlPath),
                   qUtf8Printable(started.error().description));
        removeNow(folder);
    }
}

Expected<void, SpawnError> SSHMasterExit::spawn(const QString &executable, const QStringList &arguments,
                                                Completion completion, std::chrono::milliseconds deadline)
{
    const SpawnArguments spawned(executable, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addNullStandardStreams(actions);

    auto request = std::make_shared<ExitRequest>();
    request->deadline = std::chrono::steady_clock::now() + deadline;
    {
        const std::lock_guard guard(registry().lock);
        registry().running.insert(request);
    }
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, spawned.path(), &actions, nullptr, spawned.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        const std::lock_guard guard(registry().lock);
        registry().running.erase(request);
        return Unexpected(spawnError(error));
    }
    request->pid = pid;
    std::thread(waitForExit, request, std::move(completion)).detach();
    std::thread(enforceDeadline, request, deadline).detach();
    return {};
}

int SSHMasterExit::runningCount()
{
    const std::lock_guard guard(registry().lock);
    return int(registry().running.size());
}

int SSHMasterExit::finishRunning(std::chrono::milliseconds grace)
{
    Registry &shared = registry();
    std::unique_lock guard(shared.lock);
    const auto waiting = [&] {
        std::vector<std::shared_ptr<ExitRequest>> left;
        for (const auto &request : shared.running) {
            if (!shared.abandoned.contains(request))
                left.push_back(request);
        }
        return left;
    };
    // Each request is ended at its own deadline; a little later its
    // completion has run, unless the program ignored the signal.
    auto latest = std::chrono::steady_clock::now();
    for (const auto &request : waiting())
        latest = std::max(latest, request->deadline);
    shared.changed.wait_until(guard, latest + grace, [&] { return waiting().empty(); });
    // A request that has not ended is given up: its folder stays for the
    // sweep at the next start. One that has ended is waited for, since a
    // folder removal is short and must not meet the end of the process.
    int left = 0;
    for (const auto &request : waiting()) {
        const std::lock_guard requestGuard(request->lock);
        if (!request->exited) {
            shared.abandoned.insert(request);
            ++left;
        }
    }
    shared.changed.wait(guard, [&] { return waiting().empty(); });
    return left;
}

} // namespace ovix
