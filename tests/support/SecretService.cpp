/*
 * Test helpers for the Secret Service on the session bus: they check that its name is owned, lock
 * the collection with alias "default", and stop, pause or resume its process by the PID the bus
 * reports for the name. SecretServiceCalls runs dbus-monitor, filtered to method calls on the five
 * Secret interfaces, and gathers its standard output in m_output. Each sendAndSee sends a
 * ReadAlias carrying a marker and polls until the quoted marker shows up, which proves that
 * everything sent before it has been printed. start must succeed before seen, and seen only counts
 * calls after the last start marker.
 */
#include "support/SecretService.h"

#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDirIterator>
#include <QFile>

#include <signal.h>

namespace ovix::test::secretservice {

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kInterface = QStringLiteral("org.freedesktop.Secret.Service");
} // namespace

bool isPresent()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
}

bool lockDefaultCollection()
{
    auto bus = QDBusConnection::sessionBus();
    auto readAlias = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    QDBusReply<QDBusObjectPath> collection = bus.call(readAlias);
    // ReadAlias answers "/" when no collection has the alias, so that path counts as a failure,
    // just like an error reply.
    if (!collection.isValid() || collection.value().path() == QStringLiteral("/"))
        return false;
    auto lock = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Lock"));
    // Lock takes a list of object paths, so the one collection goes out as a one-element list.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    const QDBusMessage answer = bus.call(lock);
    // Any normal reply counts as success; its contents are not read.
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool stop()
{
    auto *interface = QDBusConnection::sessionBus().interface();
    QDBusReply<uint> pid = interface->servicePid(kService);
    // A failed lookup or a zero PID returns false before any signal is sent.
    if (!pid.isValid() || pid.value() == 0)
        return false;
    if (::kill(pid_t(pid.value()), SIGTERM) != 0)
        return false;
    // The name's release is polled through waitUntil; an invalid isServiceRegistered reply gives
    // false, so it also counts as gone.
    return waitUntil([&] { return !interface->isServiceRegistered(kService).value(); });
}

namespace {

// The process state letter of `pid` as the kernel shows it.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) S ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // For "42 (a) b) S 1", the last ')' is at index 8, so the state letter is at index 10, 'S';
    // text too short for that gives 0.
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

pid_t servicePid()
{
    QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(kService);
    // An invalid reply becomes 0, which pause and resume treat as no service.
    return pid.isValid() ? pid_t(pid.value()) : 0;
}

} // namespace

bool pause()
{
    const pid_t pid = servicePid();
    if (pid == 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    // 'T' is the stopped state, so once the wait ends the signal has taken hold.
    return waitUntil([&] { return processState(pid) == 'T'; });
}

bool resume()
{
    const pid_t pid = servicePid();
    // Unlike pause, this does not wait for the process to run again.
    return pid != 0 && ::kill(pid, SIGCONT) == 0;
}

QString rootFolder()
{
    return qEnvironmentVariable("OVIX_TEST_SECRET_ROOT");
}

QStringList filesContaining(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    // Dot files and special files are listed too; a file that cannot be opened is skipped rather
    // than ending the search.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

bool SecretServiceCalls::start()
{
    // Only method calls match, so replies and signals never reach the output that seen parses.
    const QStringList rules{
        QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service'"),
        QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Collection'"),
        QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Item'"),
        QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Session'"),
        QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt'"),
    };
    // Separate channels keep dbus-monitor's standard error out of m_output.
    m_monitor.setProcessChannelMode(QProcess::SeparateChannels);
    m_monitor.start(QStringLiteral("dbus-monitor"), QStringList{QStringLiteral("--session")} + rules);
    if (!m_monitor.waitForStarted())
        return false;
    // The monitor joins the bus some time after it starts: markers go out
    // until one comes through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt uses its own marker, so a late echo of an earlier one cannot be taken for
        // this one.
        if (sendAndSee(QStringLiteral("ovix-watch-start-%1").arg(attempt)))
            return true;
    }
    return false;
}

QStringList SecretServiceCalls::seen()
{
    // The counter makes every marker new, so one already in m_output cannot end the wait at once.
    const QString marker = QStringLiteral("ovix-watch-%1").arg(++m_markers);
    if (!sendAndSee(marker))
        return {QStringLiteral("<the monitor lost the marker>")};
    QStringList calls;
    bool started = false;
    for (const QByteArray &line : m_output.split('\n')) {
        if (line.contains("ovix-watch-start-")) {
            // Starting over at each start marker drops the lost markers' calls and the earlier
            // output.
            started = true;
            calls.clear();
            continue;
        }
        if (!started || !line.startsWith("method call "))
            continue;
        const qsizetype interface = line.indexOf("interface=");
        const qsizetype member = line.indexOf("member=");
        if (interface < 0 || member < 0)
            continue;
        // From "interface=org.freedesktop.Secret.Item; member=Delete", skipping 10 and 7
        // characters gives "org.freedesktop.Secret.Item.Delete".
        const QByteArray name = line.mid(interface + 10, line.indexOf(';', interface) - interface - 10);
        calls.append(QString::fromUtf8(name + '.' + line.mid(member + 7).trimmed()));
    }
    // The markers' own calls are not the caller's.
    calls.removeAll(QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"));
    return calls;
}

bool SecretServiceCalls::sendAndSee(const QString &marker)
{
    // A harmless call that names the marker: an alias that does not exist.
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadAlias"));
    call << marker;
    // The reply is an error for the unknown alias and is ignored; only the monitor's copy of the
    // call matters.
    QDBusConnection::sessionBus().call(call);
    // dbus-monitor prints string arguments in quotes, so "ovix-watch-1" cannot match inside
    // "ovix-watch-12".
    const QByteArray needle = "\"" + marker.toUtf8() + "\"";
    return waitUntil(
        [&] {
            // The output keeps growing rather than being replaced, so seen can parse all of it
            // since start.
            m_output += m_monitor.readAllStandardOutput();
            return m_output.contains(needle);
        },
        100);
}

SecretServiceCalls::~SecretServiceCalls()
{
    // The process is killed and waited for, so no dbus-monitor outlives the object.
    m_monitor.kill();
    m_monitor.waitForFinished();
}

} // namespace ovix::test::secretservice
