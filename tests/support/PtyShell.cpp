/*
 * Runs a real shell on a pseudo-terminal for tests and records everything it prints. PtyRecorder
 * is the process delegate: it appends output under a mutex from whichever thread delivers it, and
 * its waits poll that buffer through waitUntil(). PtyShell builds the start request, starts the
 * process with the recorder as delegate and keeps a read position so each wait looks only at
 * output after the last match. start() comes first; run() and waitForOutput() both move the read
 * position past what they matched.
 */
#include "support/PtyShell.h"

#include "Support/MainThread.h"
#include "support/EventLoop.h"

#include <QCoreApplication>

namespace ovix::test {

void PtyRecorder::processOutput(const char *data, std::size_t length)
{
    // The counters are atomic, so they are bumped before taking the lock; the conditional picks
    // which one.
    ++(isMainThread() ? m_mainThreadCalls : m_otherThreadCalls);
    std::lock_guard lock(m_mutex);
    m_output.append(data, qsizetype(length));
}

void PtyRecorder::processTerminated(std::optional<int> exitCode)
{
    ++m_terminationCalls;
    std::lock_guard lock(m_mutex);
    m_exit = Exit{exitCode};
    // Lets a test check whether any output arrived after the end was reported.
    m_outputSizeAtExit = m_output.size();
}

qsizetype PtyRecorder::outputSizeAtExit() const
{
    std::lock_guard lock(m_mutex);
    return m_outputSizeAtExit;
}

QByteArray PtyRecorder::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::optional<PtyRecorder::Exit> PtyRecorder::exit() const
{
    std::lock_guard lock(m_mutex);
    return m_exit;
}

std::optional<qsizetype> PtyRecorder::waitForOutput(const QByteArray &marker, qsizetype from, int timeoutMs) const
{
    qsizetype found = -1;
    // Each check copies the whole output under the lock and searches it from `from`.
    waitUntil([&] {
        found = output().indexOf(marker, from);
        return found >= 0;
    }, timeoutMs);
    if (found < 0)
        return std::nullopt;
    return found;
}

bool PtyRecorder::waitForExit(int timeoutMs) const
{
    return waitUntil([this] { return exit().has_value(); }, timeoutMs);
}

// m_recorder is declared before m_process, so it exists when passed as delegate and is destroyed
// after the process.
PtyShell::PtyShell(ShellKind shell, const Options &options)
    : m_shell(shell)
    , m_options(options)
    , m_recorder(options.size)
    , m_process(std::make_unique<engine::LocalProcess>(&m_recorder, QCoreApplication::instance(),
                                                       options.directDelivery))
{
}

PtyShell::~PtyShell()
{
    // Ended here rather than in the background, so whatever runs next
    // starts from a process without leftover children or descriptors.
    if (m_process->isRunning()) {
        m_process->terminate();
        // Spins the event loop until the termination report arrives or the default wait passes.
        m_recorder.waitForExit();
    }
}

engine::StartRequest PtyShell::request(ShellKind shell, const QString &home)
{
    engine::StartRequest request;
    if (shell == ShellKind::Bash) {
        request.executable = QStringLiteral("/bin/bash");
        // --norc, --noprofile and zsh's -f skip startup files; -i makes the shell interactive so
        // it prints PS1.
        request.arguments = {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")};
    } else {
        request.executable = QStringLiteral("/bin/zsh");
        request.arguments = {QStringLiteral("-f"), QStringLiteral("-i")};
    }
    // An empty HISTFILE keeps the shell from saving history into the temporary home.
    request.environment = {
        QStringLiteral("TERM=xterm-256color"),
        QStringLiteral("HOME=") + home,
        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
        QStringLiteral("LANG=C.UTF-8"),
        QStringLiteral("PS1=") + QLatin1String(kPrompt),
        QStringLiteral("HISTFILE="),
    };
    request.workingDirectory = home;
    return request;
}

bool PtyShell::start(int timeoutMs)
{
    if (!m_home.isValid())
        return false;
    engine::StartRequest request = PtyShell::request(m_shell, m_home.path());
    request.environment += m_options.extraEnvironment;
    if (m_process->start(request))
        return false;
    // The first prompt shows the shell is ready, and the wait moves the read position past it.
    return waitForOutput(kPrompt, timeoutMs);
}

void PtyShell::send(const QByteArray &bytes)
{
    m_process->write(bytes);
}

std::optional<QByteArray> PtyShell::run(const QByteArray &command, int timeoutMs)
{
    // The marker is assembled by printf, so the echoed command line never
    // contains it.
    const QByteArray number = QByteArray::number(++m_markerCount);
    // Taken before sending, so the returned text includes the echo of the command line.
    const qsizetype from = m_recorder.output().size();
    send(command + "; printf '%s-%s\\n' OVIX_END " + number + "\n");
    const QByteArray marker = "OVIX_END-" + number;
    const auto found = m_recorder.waitForOutput(marker, from, timeoutMs);
    if (!found)
        return std::nullopt;
    // Moves past the marker, so a later waitForOutput() searches only what came after it.
    m_readPosition = *found + marker.size();
    return m_recorder.output().mid(from, *found - from);
}

bool PtyShell::waitForOutput(const QByteArray &marker, int timeoutMs)
{
    const auto found = m_recorder.waitForOutput(marker, m_readPosition, timeoutMs);
    if (!found)
        return false;
    m_readPosition = *found + marker.size();
    return true;
}

} // namespace ovix::test
