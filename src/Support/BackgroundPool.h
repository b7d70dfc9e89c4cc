#pragma once

class QThreadPool;

namespace ovix {

// The workers for the program's own jobs (folder reads, previews, freeing
// big listings). Never Qt's global pool: Qt's raster painter splits large
// fills and image conversions over that pool and waits for them on the main
// thread, so a folder read queued there holds up the next paint.
QThreadPool &backgroundPool();

} // namespace ovix
