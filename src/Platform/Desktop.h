#pragma once

#include <QUrl>

namespace ovix::Desktop {

// Whether anything in this session can show a folder: the freedesktop
// FileManager1 service (running or startable on the session bus), or
// xdg-open on PATH. Views offer "open in the file manager" only then.
bool canOpenFolders();

// Opens a folder itself in the desktop's file manager (FileManager1's
// ShowFolders), or through the URL handler when no such service is there.
// False when nothing took it; the caller says so.
bool openFolder(const QUrl &folder);

// Shows a file or folder selected in the desktop's file manager (FileManager1's
// ShowItems), or opens its parent folder through the URL handler when no such
// service is there. False when nothing took it.
bool reveal(const QUrl &file);

// Opens a file in its default application. False when nothing took it.
bool openWithDefaultApplication(const QUrl &file);

} // namespace ovix::Desktop
