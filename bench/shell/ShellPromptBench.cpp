// How long an integrated shell keeps the user waiting, against the same
// shell without integration, run by hand (bench/startup/run runs it):
//
//   shell_bench [SHELL...]      (default: /usr/bin/bash /usr/bin/zsh)
//
// Each shell starts on a pseudo-terminal of its own, through the launch plan
// OVIX uses (a fresh home, its login files read), and prints per shell:
//   shell=NAME integration=yes|no prompt_ms=X command_ms=Y
// prompt_ms: from the shell's exec to its first prompt report (without
// integration: to its first prompt); command_ms: from the Return after
// "true" to the next prompt report, the median of 20. When strace is
// installed, a traced run adds
//   shell=NAME forks_per_prompt=A execs_per_prompt=B forks_per_command=C execs_per_command=D
// counted over 20 empty lines and 20 "true" lines after the first prompt.
#include "Shell/ShellLaunchPlan.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Number of timed "true" lines per measurement, and also the number of lines in each phase of the
// traced run; per-prompt and per-command counts are divided by it.
constexpr int kCommands = 20;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A child running on a pseudo-terminal. pid stays -1 when forkpty fails; master is the probe's
// side of the terminal, read for prompt markers and written for keystrokes.
struct Child {
    pid_t pid = -1;
    int master = -1;
};

Child spawn(const QString &program, const QStringList &arguments, const QStringList &environment, const QString &folder)
{
    // Each argument and environment string is encoded into storage first; argv and envp then point
    // into these buffers, so storage must outlive the execve.
    std::vector<QByteArray> storage;
    std::vector<char *> argv, envp;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    const std::size_t argumentCount = storage.size();
    for (const QString &entry : environment)
        storage.push_back(entry.toLocal8Bit());
    // Pointers are taken in one pass once storage is complete: the first argumentCount entries
    // (program, then arguments) go to argv, and the rest go to envp.
    for (std::size_t i = 0; i < storage.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(folder);
    // The terminal is 40 rows by 120 columns, so the shell draws its prompt at a fixed size.
    winsize size{40, 120, 0, 0};
    Child child;
    // In the child, the pseudo-terminal becomes the controlling terminal and standard streams.
    // Exit code 126 means chdir failed and 127 means execve failed, so the two are told apart.
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid == 0) {
        if (::chdir(directory.constData()) != 0)
            _exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Reads until `marker` has appeared `count` times in all output so far.
class Reader
{
public:
    explicit Reader(int fd, QByteArray marker) : m_fd(fd), m_marker(std::move(marker)) {}

    // Returns false on timeout, or when read gives 0 or an error, such as after the shell has
    // closed the terminal. A poll timeout or error only loops back to recheck the deadline.
    bool waitFor(int count, int timeoutMs = 20000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_seen < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            m_output.append(buffer, n);
            qsizetype at;
            // Counts non-overlapping occurrences, resuming after the end of the previous match.
            while ((at = m_output.indexOf(m_marker, m_scan)) >= 0) {
                ++m_seen;
                m_scan = at + m_marker.size();
            }
            // The last marker.size() bytes are searched again on the next read, so a marker split
            // across two reads is still found. For example, with a 5-byte marker and 1000 bytes
            // read, the next search starts at 995. The max never moves back before a match already
            // counted.
            m_scan = std::max(m_scan, m_output.size() - m_marker.size());
        }
        return true;
    }
    int seen() const { return m_seen; }

private:
    int m_fd;
    QByteArray m_marker;
    QByteArray m_output;
    qsizetype m_scan = 0;
    int m_seen = 0;
};

// SIGHUP acts as a terminal hang-up. waitpid then reaps the shell so no zombie is left between
// measurements.
void finish(Child &child)
{
    ::kill(child.pid, SIGHUP);
    ::close(child.master);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
}

// Takes its argument by value, so sorting leaves the caller's vector alone. An empty vector gives
// -1. For example, {3,1,2,4} sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? -1 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Launch {
    QString program;
    QStringList arguments;
    QStringList environment;
    QByteArray marker; // written once per prompt
};

// -1 means not measured: the spawn failed, no first prompt came, or no command finished.
struct Timing {
    double promptMs = -1;
    double commandMs = -1;
};

// The first prompt, then `kCommands` lines of `line`, each timed to the
// next prompt.
Timing measure(const Launch &launch, const QString &home, const QByteArray &line = "true\r")
{
    Timing timing;
    // The clock starts before spawn, so promptMs includes fork, exec and the start-up files.
    const auto start = Clock::now();
    Child child = spawn(launch.program, launch.arguments, launch.environment, home);
    if (child.pid < 0)
        return timing;
    Reader reader(child.master, launch.marker);
    if (reader.waitFor(1)) {
        timing.promptMs = millisecondsSince(start);
        std::vector<double> times;
        for (int i = 0; i < kCommands; ++i) {
            const auto sent = Clock::now();
            // On a failed write or a missed prompt the loop stops, and the median covers only the
            // commands that finished.
            if (::write(child.master, line.constData(), size_t(line.size())) != line.size())
                break;
            // Waits for exactly one prompt more than has been seen so far.
            if (!reader.waitFor(reader.seen() + 1))
                break;
            times.push_back(millisecondsSince(sent));
        }
        timing.commandMs = median(times);
    }
    finish(child);
    return timing;
}

// Drops every existing HOME entry and appends a single one that points at home.
QStringList withHome(const QStringList &environment, const QString &home)
{
    QStringList result;
    for (const QString &entry : environment)
        if (!entry.startsWith(QLatin1String("HOME=")))
            result << entry;
    result << QStringLiteral("HOME=") + home;
    return result;
}

// Process calls of a traced run: the first prompt, `kCommands` empty lines,
// then `kCommands` lines of "true", each phase told apart by its time.
void countProcesses(const QString &name, const Launch &launch, const QString &home)
{
    const QString strace = QStringLiteral("/usr/bin/strace");
    if (!QFileInfo(strace).isExecutable())
        return;
    QTemporaryDir folder;
    const QString trace = folder.filePath(QStringLiteral("trace"));
    // -f follows children, -qq silences attach and exit notes, -ttt stamps each call with epoch
    // seconds, and -e keeps only calls that create processes or execute programs.
    const QStringList arguments = QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-ttt"),
                                              QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                              QStringLiteral("trace=execve,fork,vfork,clone,clone3"), launch.program}
        + launch.arguments;
    Child child = spawn(strace, arguments, launch.environment, home);
    Reader reader(child.master, launch.marker);
    // Uses the wall clock in seconds, the same scale as strace's -ttt stamps, so phases can be
    // compared with trace times.
    auto now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
    bool ok = reader.waitFor(1);
    const double prompted = now();
    for (int i = 0; ok && i < kCommands; ++i)
        ok = ::write(child.master, "\r", 1) == 1 && reader.waitFor(reader.seen() + 1);
    const double emptied = now();
    for (int i = 0; ok && i < kCommands; ++i)
        ok = ::write(child.master, "true\r", 5) == 5 && reader.waitFor(reader.seen() + 1);
    ::write(child.master, "\x04", 1);
    // Ctrl-D has ended the shell; waiting for strace to exit lets the trace file be complete
    // before it is read.
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.master);
    if (!ok) {
        std::printf("shell=%s forks_per_prompt=unknown (traced run failed)\n", qPrintable(name));
        return;
    }
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return;
    int forks[2] = {0, 0}, execs[2] = {0, 0};
    // With -f and -o, each line reads "PID SECONDS call(...)". Lines marked "resumed>" are
    // skipped, so a call split across two lines counts once. Calls before the first prompt are
    // start-up and are ignored.
    for (const QByteArray &entry : file.readAll().split('\n')) {
        const QList<QByteArray> words = entry.split(' ');
        if (words.size() < 3 || entry.contains("resumed>"))
            continue;
        const double at = words[1].toDouble();
        if (at < prompted)
            continue;
        // Phase 0 holds the empty lines, phase 1 the "true" lines.
        const int phase = at < emptied ? 0 : 1;
        if (words[2].startsWith("execve("))
            ++execs[phase];
        else if (words[2].startsWith("clone") || words[2].startsWith("fork(") || words[2].startsWith("vfork("))
            ++forks[phase];
    }
    // Example: 40 clone calls in phase 0 over 20 lines print forks_per_prompt=2.00.
    std::printf("shell=%s forks_per_prompt=%.2f execs_per_prompt=%.2f forks_per_command=%.2f execs_per_command=%.2f\n",
                qPrintable(name), double(forks[0]) / kCommands, double(execs[0]) / kCommands,
                double(forks[1]) / kCommands, double(execs[1]) / kCommands);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList shells = app.arguments().mid(1);
    if (shells.isEmpty())
        shells = {QStringLiteral("/usr/bin/bash"), QStringLiteral("/usr/bin/zsh")};
    for (const QString &shell : shells) {
        if (!QFileInfo(shell).isExecutable())
            continue;
        const QString name = QFileInfo(shell).fileName();
        // Whether the shell is zsh is decided from its file name alone, which picks the PS1 syntax
        // and flags below.
        const bool zsh = name.contains(QLatin1String("zsh"));
        QTemporaryDir home, data;
        ovix::Environment inherited = ovix::ShellIntegration::processEnvironment();
        // Each shell gets a fresh temporary home. Removing PROMPT_COMMAND and ENV keeps inherited
        // hooks from adding work to either run.
        inherited.insert(QStringLiteral("HOME"), home.path());
        inherited.remove(QStringLiteral("PROMPT_COMMAND"));
        inherited.remove(QStringLiteral("ENV"));
        ovix::Profile profile;
        profile.shell = shell;
        // The nonce is part of the marker, so only this plan's prompt reports are counted.
        const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const auto plan = ovix::ShellIntegration::launch(profile, nonce, ovix::TestMode::Off, data.path(), inherited);
        if (!plan) {
            std::printf("shell=%s no launch plan: %s\n", qPrintable(name), qPrintable(plan.error().description));
            continue;
        }
        const Launch integrated{plan->executable, plan->arguments, plan->environment,
                                "\x1b]777;OVIX;" + nonce.toLatin1() + ";P;"};
        const Timing with = measure(integrated, home.path());
        std::printf("shell=%s integration=yes prompt_ms=%.1f command_ms=%.2f\n", qPrintable(name), with.promptMs,
                    with.commandMs);

        // The same shell without its start-up files or the scripts, its
        // prompt marked the same way.
        QStringList environment;
        // Flattens the environment into KEY=VALUE strings for execve.
        for (auto it = inherited.cbegin(); it != inherited.cend(); ++it)
            environment << it.key() + u'=' + it.value();
        const QByteArray mark = "\x1b]777;PLAIN\x07";
        // %{ %} in zsh and \[ \] in bash mark the sequence as zero-width, so the prompt still
        // shows it once per prompt without changing line editing.
        environment << (zsh ? QStringLiteral("PS1=%{\x1b]777;PLAIN\x07%}$ ") : QStringLiteral("PS1=\\[\x1b]777;PLAIN\x07\\]$ "));
        // -f in zsh, and --noprofile --norc in bash, skip the start-up files; -i keeps the shell
        // interactive on the terminal.
        const Launch plain{shell,
                           zsh ? QStringList{QStringLiteral("-f"), QStringLiteral("-i")}
                               : QStringList{QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-i")},
                           withHome(environment, home.path()), mark};
        const Timing without = measure(plain, home.path());
        std::printf("shell=%s integration=no prompt_ms=%.1f command_ms=%.2f\n", qPrintable(name), without.promptMs,
                    without.commandMs);
        // Only the integrated launch is traced.
        countProcesses(name, integrated, home.path());
    }
    return 0;
}
