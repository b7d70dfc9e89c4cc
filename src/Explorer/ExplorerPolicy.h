#pragma once

#include "Support/ChainedError.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ovix {

// Which folders the explorer keeps closed until the user allows them, and
// which failures are the system's privacy refusals.
namespace ExplorerPolicy {

// The desktop's personal folders (Desktop, Documents, Download, Pictures,
// Videos, Music, as the desktop names them in user-dirs.dirs), each relative
// to `home` when inside it and absolute otherwise. A folder that is home
// itself is left out. Reads the user's settings on every call.
QStringList personalFolders(const QString &home);
// personalFolders of the user's home, read once per process.
const QStringList &protectedNames();

// The protected folder that holds `path` or is `path`, built from the
// standardised `home`; none otherwise. Links are not resolved, and a name
// matches only as a whole component ("DesktopOld" is not under "Desktop").
std::optional<QString> protectedRoot(const QString &path, const QString &home,
                                     const QStringList &names = protectedNames());

// True when the first POSIX link of the chain is EPERM, the answer of a
// security module's refusal. EACCES, a plain permission failure, is not one,
// whatever lies beneath it.
bool isPrivacyDenial(const ChainedError &error);

} // namespace ExplorerPolicy

} // namespace ovix
