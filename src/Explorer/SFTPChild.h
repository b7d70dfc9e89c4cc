#pragma once

#include "Explorer/RemoteEntry.h"
#include "Support/Result.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

namespace ovix {

// The program an SFTP connection talks to, with the parent's ends of its
// two pipes (both non-blocking and close-on-exec); its standard error goes
// to /dev/null. Owned by one connection on one thread; `close` hands the
// last of the child to a short-lived thread of its own.
class SFTPChild
{
public:
    // How long a child asked to terminate has before it is killed.
    static constexpr int kTerminateGraceMs = 500;

    static Expected<std::unique_ptr<SFTPChild>, RemoteFailure> spawn(const QString &executable,
                                                                     const QStringList &arguments);
    ~SFTPChild() { close(); }
    SFTPChild(const SFTPChild &) = delete;
    SFTPChild &operator=(const SFTPChild &) = delete;

    int input() const { return m_input; }   // the child's standard input, written here
    int output() const { return m_output; } // the child's standard output, read here
    pid_t pid() const { return m_pid; }

    // Closes both pipe ends and ends the child: a child still running gets
    // SIGTERM, then SIGKILL if it runs on after the grace period. The child
    // is reaped in every case, and only then, so its id cannot pass to
    // another process while a signal may still be sent to it. A second
    // call does nothing.
    void close();

private:
    SFTPChild(pid_t pid, int input, int output) : m_pid(pid), m_input(input), m_output(output) {}

    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
};

} // namespace ovix
