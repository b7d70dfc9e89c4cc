#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace ovix {

// What every row of the local explorer's tree may do beyond itself; the
// panel fills it and hands the same value to all rows.
struct ExplorerRowActions {
    std::function<void(const QUrl &file)> preview;
    std::function<void(const QString &folder)> navigate;
    std::function<void(const QString &folder)> changeDirectory;
    bool canChangeDirectory = false;
    bool showHidden = false;
    std::function<void(const QUrl &item)> insertPath;
    // Hand the item to the desktop's file manager or default application;
    // the panel says why when that fails.
    std::function<void(const QUrl &item)> reveal;
    std::function<void(const QUrl &item)> openDefault;
    // Opens the folder whose listing the system refused where the user can
    // grant access to it.
    std::function<void(const QString &folder)> openFullDiskAccess;
    // Whether anything can take it now; null: always.
    std::function<bool()> canOpenFullDiskAccess;
    // The opener's button title.
    QString openFullDiskAccessTitle;
    std::function<bool(const QString &folder)> needsApproval;
};

} // namespace ovix
