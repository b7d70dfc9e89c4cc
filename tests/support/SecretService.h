#pragma once

#include <QByteArray>
#include <QString>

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
// The wrapper's temporary folder (HOME, XDG data, config and runtime lie in it).
QString rootFolder();
// Files under `folder` whose bytes contain `needle`.
QStringList filesContaining(const QString &folder, const QByteArray &needle);

} // namespace ovix::test::secretservice
