#pragma once

namespace ovix::SessionBus {

// Makes the session bus connection on a worker thread, so that the first
// desktop service the main thread asks (accessibility, the portal, the
// secret store) finds the bus library loaded and the connection made instead
// of waiting for both. Call once the application object exists; without a
// bus nothing comes of it.
void connectAhead();

} // namespace ovix::SessionBus
