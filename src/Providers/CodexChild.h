#pragma once

#include "Providers/CodexError.h"
#include "Support/Clock.h"
#include "Support/Result.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace ovix {

class CodexChild;

// The owner's handle: dropping it gives the child up without ending it; the
// object lives on until the child has been reaped, so a given-up child never
// lingers as a zombie. The application owns it meanwhile: if the application
// ends first, the child is killed and reaped with it.
struct CodexChildRelease {
    void operator()(CodexChild *child) const;
};
using CodexChildHandle = std::unique_ptr<CodexChild, CodexChildRelease>;

// The Codex program as a child process: spawned with close-on-exec pipes on
// its standard input and output, standard error on /dev/null, its end
// watched through a pidfd and reaped at once.
//
// Main thread only: the pidfd is watched by a QSocketNotifier, and the
// termination handler runs from it, after the child was reaped.
class CodexChild : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QString program;          // absolute path, run as is
        QStringList arguments;    // argv[1...]
        QStringList environment;  // "NAME=value", the whole environment
        QString workingDirectory; // entered by the child before exec
    };

    // SIGTERM first; SIGKILL when the child is still there this much later.
    static constexpr std::chrono::seconds kKillDelay{2};

    static Expected<CodexChildHandle, CodexSystemFailure> spawn(const Request &request);

    pid_t pid() const { return m_pid; }
    // Until reaped.
    bool isRunning() const { return !m_reaped; }

    // The parent's ends of the pipes, handed over once; the taker closes them.
    int takeInput() { return std::exchange(m_input, -1); }
    int takeOutput() { return std::exchange(m_output, -1); }

    // Called once the child has ended and been reaped; empty removes it.
    void setTerminationHandler(std::function<void()> handler) { m_onTerminated = std::move(handler); }

    // SIGTERM now, SIGKILL after kKillDelay on the current Clock if the
    // child has not ended by then.
    void terminate();

private:
    friend struct CodexChildRelease;
    CodexChild(pid_t pid, int pidfd, int input, int output);
    ~CodexChild() override;

    void reapIfEnded();
    void release();

    pid_t m_pid;
    int m_pidfd;
    int m_input;
    int m_output;
    bool m_reaped = false;
    bool m_released = false;
    QSocketNotifier *m_watch = nullptr;
    Clock *m_killClock = nullptr;
    Clock::TimerId m_killTimer = 0;
    std::function<void()> m_onTerminated;
};

} // namespace ovix
