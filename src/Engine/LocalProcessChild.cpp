/*
 * Prepares the child's C strings before fork and runs the child between fork and exec.
 * ChildCommand turns a StartRequest into byte arrays plus NULL-terminated pointer arrays, and
 * fill() copies the pointers into a ChildPlan. runChild then resets signals, starts a session,
 * makes the pseudo-terminal slave the controlling terminal and stdin, stdout and stderr, closes
 * the other descriptors, tries each folder and execs. A failing step is written as a ChildReport
 * to the report pipe by failChild, and the child exits with 127.
 */
#include "Engine/LocalProcessChild.h"

#include "Support/RawText.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ovix::engine::child {

[[noreturn]] void failChild(int reportFd, ChildStep step)
{
    // errno is captured first, before the write below can change it.
    const ChildReport report{step, errno};
    // Retried only on EINTR; other write errors are ignored because the child exits either way.
    while (::write(reportFd, &report, sizeof report) < 0 && errno == EINTR) {
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(127);
}

[[noreturn]] void runChild(ChildPlan plan)
{
    // The parent ignores SIGPIPE and may have handlers; none of it belongs
    // to the child. Signals stay blocked (as at fork) until all are default.
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &plan.defaultAction, nullptr);
    ::sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);

    ::setsid();
    // A report pipe at 0 to 2 would be overwritten by the dup2 calls below, so it is moved above
    // stderr first.
    if (plan.reportFd <= STDERR_FILENO) {
        plan.reportFd = ::fcntl(plan.reportFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (plan.reportFd < 0)
            _exit(127);
    }
    const int slave = ::open(plan.slavePath, O_RDWR);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0)
        failChild(plan.reportFd, ChildStep::Terminal);
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        // When the slave already is the target, dup2 is skipped.
        if (slave != target && ::dup2(slave, target) < 0)
            failChild(plan.reportFd, ChildStep::Terminal);
    }

    // Everything above stderr goes, except the report pipe (closed by exec).
    const auto report = unsigned(plan.reportFd);
    // With the pipe at 7, this closes 3 to 6 and then 8 upward; if close_range fails, the loop
    // closes each descriptor up to descriptorLimit instead.
    const bool closedLow = report == 3 || ::close_range(3, report - 1, 0) == 0;
    if (!closedLow || ::close_range(report + 1, ~0U, 0) != 0) {
        for (int fd = 3; fd < plan.descriptorLimit; ++fd) {
            if (fd != plan.reportFd)
                ::close(fd);
        }
    }

    // The first folder that can be entered wins; if none can, the child keeps the parent's folder.
    for (std::size_t i = 0; i < plan.directoryCount; ++i) {
        if (::chdir(plan.directories[i]) == 0)
            break;
    }
    ::execve(plan.path, plan.argv, plan.envp);
    // Reached only when execve returned.
    failChild(plan.reportFd, ChildStep::Exec);
}

QString homeOf(const QStringList &environment)
{
    static const QString kPrefix = QStringLiteral("HOME=");
    for (const QString &entry : environment) {
        if (entry.startsWith(kPrefix))
            return entry.mid(kPrefix.size());
    }
    return qEnvironmentVariable("HOME");
}

ChildCommand::ChildCommand(const StartRequest &request)
    : m_path(QFile::encodeName(request.executable))
{
    m_arguments.push_back(QFile::encodeName(request.argv0.value_or(request.executable)));
    for (const QString &argument : request.arguments)
        m_arguments.push_back(argument.toLocal8Bit());
    for (const QString &entry : request.environment)
        m_environment.push_back(entry.toLocal8Bit());
    const QString home = homeOf(request.environment);
    for (const QString &folder : workingDirectoryCandidates(request.workingDirectory, home))
        m_folders.push_back(rawtext::encode(folder));
    // The pointers are taken after every storage vector is complete, so no later push_back can
    // move the bytes they point into.
    m_argv = pointers(m_arguments);
    m_envp = pointers(m_environment);
    m_folderPointers = pointers(m_folders);
}

// For {"ls", "-l"} this gives {ptr to "ls", ptr to "-l", nullptr}, the form execve expects.
std::vector<char *> ChildCommand::pointers(std::vector<QByteArray> &storage)
{
    std::vector<char *> result;
    for (QByteArray &item : storage)
        result.push_back(item.data());
    result.push_back(nullptr);
    return result;
}

} // namespace ovix::engine::child
