#pragma once

#include "Explorer/ExplorerEntry.h"
#include "Explorer/ExplorerFileManager.h"
#include "Support/Result.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace ovix {

// The local explorer's two reads. Both block on the disk and keep no state:
// callers run them on a worker thread.
namespace ExplorerReader {

// The most bytes a preview shows.
inline constexpr qint64 kPreviewLimit = 1'048'576;

// The folder's direct items (hidden ones, whose names start with ".", only
// when asked), folders and links to folders first, then by name in the
// file manager's order of the user's locale; a tie keeps the folder's own
// order. Fails as a whole when the folder or any one item cannot be read.
Expected<QList<ExplorerEntry>, ChainedError> entries(const QString &path, bool showHidden,
                                                     const ExplorerFileManager &fileManager = ExplorerFileManager::standard());

// The whole text of a regular UTF-8 file of at most kPreviewLimit bytes
// without a NUL; refuses everything else (folders, links, special files).
Expected<QString, PreviewFailure> preview(const QUrl &file);

// The part of preview() after the attribute check: opens the item without
// following a link and without waiting (a FIFO or device swapped in since
// the check cannot hold the thread), checks what was opened and reads at
// most one byte past the limit.
Expected<QString, PreviewFailure> readPreviewText(const QByteArray &path);

} // namespace ExplorerReader

} // namespace ovix
