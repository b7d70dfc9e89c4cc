#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovix::test::secretservice {

// Helpers for tests run by with-secret-service.sh: its gnome-keyring on the
// private session bus of this process.

// Whether a Secret Service owns its name on the session bus.
bool isPresent();
// Locks the collection of alias "default" through the service's Lock method.
bool lockDefaultCollection();
// Ends the gnome-keyring that the wrapper started and waits until its name
// has left the bus; nothing starts another.
bool stop();
// Holds the gnome-keyring still (SIGSTOP) and returns once the system shows it
// stopped, so calls sent after it stay unanswered until resume().
bool pause();
bool resume();
// The wrapper's temporary folder (HOME, XDG data, config and runtime lie in it).
QString rootFolder();
// Files under `folder` whose bytes contain `needle`.
QStringList filesContaining(const QString &folder, const QByteArray &needle);

// The method calls that reach the Secret Service while it lives, as
// dbus-monitor sees them on the private bus: one "interface.member" per call.
class SecretServiceCalls
{
public:
    // Starts dbus-monitor and returns once it sees calls; false when it
    // could not start.
    bool start();
    // The calls seen since start, up to now: a marker call sent after them
    // has come through.
    QStringList seen();

    ~SecretServiceCalls();

private:
    bool sendAndSee(const QString &marker);

    QProcess m_monitor;
    QByteArray m_output;
    int m_markers = 0;
};

} // namespace ovix::test::secretservice
