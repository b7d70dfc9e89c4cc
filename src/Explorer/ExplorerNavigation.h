#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ovix {

// Path arithmetic of the local explorer's navigation bar and history, on
// plain absolute path strings. Paths compare as exact strings: Linux names
// are bytes, so two names that differ only in Unicode normalisation or case
// are two folders.
namespace ExplorerNavigation {

// The absolute path (a relative one counts from the process's folder) with
// "." and ".." segments and repeated slashes removed, symbolic links left as
// they are; no trailing slash but for "/".
QString standardised(const QString &path);

// The folder above, none for "/".
std::optional<QString> parent(const QString &path);
// Every folder above the path, nearest first, "/" last; empty for "/".
QStringList ancestors(const QString &path);
// The last component, or "/" for the root.
QString displayName(const QString &path);

// Whether both paths name the same folder once symbolic links are resolved.
// The folders need not exist: the links of the longest existing prefix are
// resolved and the rest is appended as written. The empty path names no
// folder and is the same only as itself.
bool sameFolder(const QString &left, const QString &right);

} // namespace ExplorerNavigation

} // namespace ovix
