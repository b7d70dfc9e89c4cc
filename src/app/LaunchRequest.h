#pragma once

#include "Platform/InstanceChannel.h"

#include "Support/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace ovix::app {

// Whether an absolute path names an existing folder (links followed).
using FolderTest = std::function<bool(const QString &absolutePath)>;
bool isExistingFolder(const QString &absolutePath);

enum class LaunchMode : std::uint8_t {
    Request,     // hand `request` to the running instance, or become it
    ShowHelp,    // print launchUsageText() and exit
    ShowVersion, // print the version and exit
};

// What one launch of `ovix [--new-window|--new-tab|--quit] [PASTA…]` asks.
struct LaunchRequest {
    LaunchMode mode = LaunchMode::Request;
    InstanceRequest request;

    // A launch that finds no running instance starts one, except to quit:
    // there is nothing to quit then.
    bool startsInstance() const { return request.action != InstanceAction::Quit; }

    friend bool operator==(const LaunchRequest &, const LaunchRequest &) = default;
};

struct LaunchArgumentError {
    enum class Kind : std::uint8_t {
        BadArguments, // print `message`, then the usage text, to stderr
        NoFolder,     // folders were named but none exists: print `message`
    };
    Kind kind = Kind::BadArguments;
    QString message;

    friend bool operator==(const LaunchArgumentError &, const LaunchArgumentError &) = default;
};

// "Nenhuma pasta selecionada."
QString noFolderMessage();

// From the arguments after the program name. Without any it is "reopen";
// folders alone open as tabs; relative folders are taken from
// `workingDirectory`. Paths that are not existing folders are dropped; when
// folders were named and none is left, the launch fails with NoFolder.
Expected<LaunchRequest, LaunchArgumentError> parseLaunchArguments(const QStringList &arguments,
                                                          const QString &workingDirectory,
                                                          const FolderTest &isFolder = isExistingFolder);

// The receiving side's own check: the absolute paths that name an existing
// folder, in order, duplicates kept. Whatever a peer sent is checked again
// here, since the folder may be gone by now.
QStringList existingFolders(const QStringList &paths, const FolderTest &isFolder = isExistingFolder);

// The help text, in Portuguese, ending in a newline.
QString launchUsageText();

} // namespace ovix::app
