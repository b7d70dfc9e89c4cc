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
// is left as it is).
std::optional<FileError> createPrivateFolder(const QString &path);

// Replaces `path` atomically: the bytes go to a temporary file created with
// mode 0600 before anything is written, which is then flushed and renamed.
// The folder must exist.
std::optional<FileError> writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace ovix
