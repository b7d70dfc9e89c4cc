#pragma once

#include <QUrl>

namespace ovix::Desktop {

// Shows a file or folder selected in the desktop's file manager (the
// freedesktop FileManager1 service), or opens its parent folder when no such
// service answers.
void reveal(const QUrl &file);

} // namespace ovix::Desktop
