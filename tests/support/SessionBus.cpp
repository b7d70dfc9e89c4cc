/*
 * Runs a private dbus-daemon whose socket lives in a temporary folder. start reads the bus address
 * from the daemon's first output line, and the destructor stops the daemon, first with SIGTERM and
 * then by force.
 */
#include "support/SessionBus.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace ovix::test {

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
} // namespace

std::optional<QString> SessionBus::unavailableReason()
{
    if (!QFileInfo(QString::fromLatin1(kDaemon)).isExecutable())
        return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(kDaemon));
    return std::nullopt;
}

Expected<std::unique_ptr<SessionBus>, QString> SessionBus::start()
{
    // The constructor is private, so plain new is used here rather than make_unique.
    std::unique_ptr<SessionBus> bus(new SessionBus);
    if (!bus->m_folder.isValid())
        return Unexpected(QStringLiteral("no temporary folder"));
    bus->m_daemon.setStandardInputFile(QProcess::nullDevice());
    bus->m_daemon.start(QString::fromLatin1(kDaemon),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--print-address"),
                         QStringLiteral("--address=unix:dir=") + bus->m_folder.path()});
    if (!bus->m_daemon.waitForStarted(kStartTimeoutMs))
        return Unexpected(QStringLiteral("dbus-daemon did not start: ") + bus->m_daemon.errorString());
    // The daemon prints its address once it listens.
    QElapsedTimer timer;
    timer.start();
    while (!bus->m_daemon.canReadLine()) {
        // The loop fails once 10 seconds have passed in all, or when a single wait for output
        // times out; the daemon's stderr explains why.
        if (timer.elapsed() > kStartTimeoutMs || !bus->m_daemon.waitForReadyRead(kStartTimeoutMs))
            return Unexpected(QStringLiteral("dbus-daemon gave no address: ")
                              + QString::fromLocal8Bit(bus->m_daemon.readAllStandardError()));
    }
    bus->m_address = QString::fromLocal8Bit(bus->m_daemon.readLine()).trimmed();
    return bus;
}

SessionBus::~SessionBus()
{
    // A daemon that has already exited needs no stopping.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    // If it is still running 5 seconds after SIGTERM, it is killed and waited for again.
    if (!m_daemon.waitForFinished(kStopTimeoutMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStopTimeoutMs);
    }
}

} // namespace ovix::test
