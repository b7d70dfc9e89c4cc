#pragma once

#include <QUrl>

#include <functional>

namespace ovix::Desktop {

// Called at most once, on the main thread, when the program that took a
// request says afterwards that it could not do it (xdg-open's exit status,
// the file manager's error reply).
using Failure = std::function<void()>;

// Whether anything in this session can show a folder: the freedesktop
// FileManager1 service (running or startable on the session bus), or
// xdg-open on PATH. Views offer "open in the file manager" only then.
bool canOpenFolders();

// Whether anything can open a file in its default application: xdg-open on
// PATH. Views offer "open in the default application" only then.
bool canOpenFiles();

// Opens a folder itself in the desktop's file manager (FileManager1's
// ShowFolders), or through xdg-open when no such service is there. False
// when nothing took it; `failed` when what took it gave up.
bool openFolder(const QUrl &folder, Failure failed = {});

// Shows a file or folder selected in the desktop's file manager (FileManager1's
// ShowItems), or opens its parent folder through xdg-open when no such
// service is there. False when nothing took it; `failed` when what took it
// gave up.
bool reveal(const QUrl &file, Failure failed = {});

// Opens a file in its default application. False when nothing took it;
// `failed` when what took it gave up.
bool openWithDefaultApplication(const QUrl &file, Failure failed = {});

} // namespace ovix::Desktop
