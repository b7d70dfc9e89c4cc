#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <termios.h>

namespace ovix::engine {

// The size handed to the pseudo-terminal (TIOCSWINSZ).
struct WindowSize {
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
    std::uint16_t xpixel = 0;
    std::uint16_t ypixel = 0;
    friend bool operator==(const WindowSize &, const WindowSize &) = default;
};

// What a LocalProcess reports. Output arrives on the reading thread when
// direct delivery is on (one call at a time, in stream order), otherwise on
// the delivery context's thread. The end of the child always arrives on the
// delivery context's thread, after the last output.
class LocalProcessDelegate
{
public:
    virtual ~LocalProcessDelegate() = default;
    virtual void processOutput(const char *data, std::size_t length) = 0;
    // No exit code when the child ended by a signal.
    virtual void processTerminated(std::optional<int> exitCode) = 0;
    // Asked from any thread when the pseudo-terminal is opened.
    virtual WindowSize processWindowSize() { return {}; }
};

struct StartRequest {
    QString executable;          // absolute path, run as is (no PATH search)
    QStringList arguments;       // argv[1...]
    QStringList environment;     // "NAME=value" entries, the whole environment
    QString workingDirectory;    // falls back to $HOME, then "/", when it cannot be entered
    std::optional<QString> argv0; // program name given to the child; the executable when absent
};

struct StartFailure {
    int error = 0;           // errno of the failing step
    QString description;     // the system's text, ready to show
};

// A child on a pseudo-terminal. Nothing it does blocks the calling thread on
// the child: writes are queued when the child does not read, the end of the
// child is reaped by the reading thread, and destroying a running process
// hands the escalation (SIGHUP, then SIGKILL) and the reaping to that thread.
class LocalProcess
{
public:
    LocalProcess(LocalProcessDelegate *delegate, QObject *deliveryContext, bool directDelivery = true);
    ~LocalProcess();
    LocalProcess(const LocalProcess &) = delete;
    LocalProcess &operator=(const LocalProcess &) = delete;

    // Once. Returns the failure when the child could not be started, with the
    // reason of the failing system call (exec failures included).
    std::optional<StartFailure> start(const StartRequest &request);

    bool isRunning() const;
    pid_t pid() const;
    int masterDescriptor() const; // -1 without a child

    // Queues bytes for the child; never blocks. False when no child runs, or
    // when the bytes were dropped because the child left too much unread.
    bool write(const char *data, std::size_t length);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), std::size_t(bytes.size())); }

    // True when the pseudo-terminal took the size.
    bool resize(const WindowSize &size);

    // The bytes the child's terminal settings treat as control characters
    // (the c_cc entries in use); none when no child runs.
    std::optional<QByteArray> controlBytesForPaste() const;
    std::optional<struct termios> terminalAttributes() const;

    void setKillEscalationDelay(std::chrono::milliseconds delay);
    // SIGHUP to the child, then SIGKILL once the escalation delay has passed.
    void terminate();

    // The built-in approximate set, for when no child can be asked.
    static QByteArray approximateControlBytes();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

// The folders a child tries to enter, in order: pure so it can be tested.
QStringList workingDirectoryCandidates(const QString &requested, const QString &home);

// A pidfd for `pid`, or -1 with errno set (ENOSYS where the kernel has none).
int openPidfd(pid_t pid);

} // namespace ovix::engine
