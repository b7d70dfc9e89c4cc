#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovix {

// Why writing a private file or folder failed: the step and the system's text.
struct FileError {
    int error = 0;
    QString description;
};

// Creates `path` and any missing parents with mode 0700 (an existing folder
// is left as it is). Fails with the reason given to closeToWrites() for a
// path at or under a closed folder.
std::optional<FileError> createPrivateFolder(const QString &path);

// Keeps this process from making or using any folder at or under `folder`
// through createPrivateFolder() (which every writer of the data folder goes
// through first): for a run that could not lock its data folder, so that
// only the holder of the lock ever writes there. `why` is what those
// writers then report. An empty `folder` opens everything again.
void closeToWrites(const QString &folder, const FileError &why);

// Whether `folder` (which exists) takes a new file and a page of bytes:
// none when it does, else why not (read-only, full, no inode left, no
// permission). The test file goes again at once.
std::optional<FileError> probeWrites(const QString &folder);

// Replaces `path` atomically: the bytes go to a temporary file created with
// mode 0600 before anything is written, which is then flushed and renamed.
// The folder must exist.
std::optional<FileError> writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace ovix
