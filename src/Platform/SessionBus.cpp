#include "Platform/SessionBus.h"

#include "Support/BackgroundPool.h"

#include <QDBusConnection>
#include <QThreadPool>

namespace ovix::SessionBus {

void connectAhead()
{
    // The connection is one per process: a later call on the main thread
    // gets this one, or waits for it to be made.
    backgroundPool().start([] { QDBusConnection::sessionBus(); });
}

} // namespace ovix::SessionBus
