#pragma once

namespace ovix::app {

// Starts, on worker threads, the slow one-time set-ups that the first window
// would otherwise wait for on the main thread: the session bus connection
// (the first desktop service asked makes it) and Qt's image format plugins
// (the first standard icon loads every one of them). Each is made once per
// process and guarded by Qt, so the main thread either finds it done or waits
// only for the rest of it. Call once, right after the application object.
void prefetchStartupServices();

} // namespace ovix::app
