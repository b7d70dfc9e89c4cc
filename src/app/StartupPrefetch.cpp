#include "app/StartupPrefetch.h"

#include "Platform/SessionBus.h"
#include "Support/BackgroundPool.h"

#include <QImageReader>
#include <QThreadPool>

namespace ovix::app {

void prefetchStartupServices()
{
    SessionBus::connectAhead();
    // Listing the formats loads every plugin to ask what it reads; Qt hands
    // the plugin objects to the main thread.
    backgroundPool().start([] { QImageReader::supportedImageFormats(); });
}

} // namespace ovix::app
