#pragma once

#include "Support/ChainedError.h"
#include "Support/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// A native Linux program reads what its user may read, so "full disk
// access" here asks whether OVIX can list the user's personal folders.
namespace ovix::FullDiskAccessProbe {

enum class Outcome : std::uint8_t {
    refused, // the system refused: evidence that reading is not allowed
    missing, // the folder is not there: no evidence either way
    other,   // any other failure: no evidence either way
};

// Walks the chain from the outside in; the first POSIX link with a known
// errno decides (EPERM, EACCES: refused; ENOENT, ENOTDIR: missing), other
// links are passed over. A chain without one is `other`.
Outcome outcome(const ChainedError &error);

// Lists one level of `folder` and drops the names; a failure keeps the errno
// beneath a text of ours.
Expected<void, ChainedError> listOneLevel(const QString &folder);

// What the check lists, in order: the Desktop, Documents and Download
// folders as the desktop names them (user-dirs.dirs, so a Portuguese
// desktop's "Documentos"), then the home folder. Without $HOME there is no
// home folder to add.
QStringList personalFolders();

} // namespace ovix::FullDiskAccessProbe
