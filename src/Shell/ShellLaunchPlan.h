#pragma once

#include "Models/Profile.h"
#include "Support/PrivateFiles.h"
#include "Support/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ovix {

// What a tab's session runs: the program, its arguments, the child's whole
// environment and the session folder prepared for it.
struct ShellLaunchPlan {
    QString executable;
    QStringList arguments;
    QStringList environment;                  // "NAME=value", the child gets exactly these
    std::optional<QString> initialInput;      // never set by the launch
    std::optional<QString> bootstrapDirectory; // removed by the session when it ends
    std::optional<QString> sshControlPath;
    std::optional<QString> integrationUnavailableReason;
    std::optional<QString> notice;

    friend bool operator==(const ShellLaunchPlan &, const ShellLaunchPlan &) = default;
};

// Why no plan could be made. The file-system case carries the system's text.
struct LaunchError {
    enum class Kind { InvalidShell, InvalidSSHTarget, RemoteDisabledInTests, FileSystem };
    Kind kind = Kind::FileSystem;
    QString description;
    int error = 0; // with FileSystem: the system's error number, when known

    static LaunchError of(Kind kind);
    static LaunchError fromFile(const FileError &error);
    friend bool operator==(const LaunchError &, const LaunchError &) = default;
};

enum class TestMode { Off, On };

using Environment = QMap<QString, QString>;

// What the clipboard bridge decides for one target: the bridge program to
// run instead of ssh, and a warning to show once.
struct ClipboardBridgeChoice {
    std::optional<QString> program;
    std::optional<QString> warning;
};

// The collaborators a launch asks, replaceable in tests. The defaults: no
// clipboard bridge and the session folders' own socket root.
struct LaunchServices {
    std::function<ClipboardBridgeChoice(const QString &target, const QString &home)> clipboardBridgeChoice;
    std::function<Environment(const Environment &environment, const QString &home, const QString &controlPath)>
        bridgeEnvironment;
    std::optional<QString> socketRoot; // SessionFolders::socketRoot() when absent
};

namespace ShellIntegration {

// The application's version, from the build ("dev" when the build has none).
QString appVersion();

// Texts shown when a shell runs without integration.
inline constexpr const char *kPosixBashReason =
    "Bash em modo POSIX · integração automática indisponível. Use o terminal.";
inline constexpr const char *kNoSessionFolderReason =
    "Pasta de dados indisponível · integração automática indisponível. Use o terminal.";

// The environment every child gets: the inherited one with the terminal's
// identity set, and a UTF-8 locale when none is inherited.
Environment commonEnvironment(const Environment &inherited, const QString &appVersion);

// Chooses what to run for `profile` and prepares its session folder on disk
// (bootstrap files for an integrated zsh or bash, the private socket folder
// for SSH). Runs no process.
Expected<ShellLaunchPlan, LaunchError> launch(const Profile &profile, const QString &nonce, TestMode testMode,
                                              const QString &support, const Environment &inherited,
                                              const QString &appVersion = ShellIntegration::appVersion(),
                                              const LaunchServices &services = {});

// The local shell of `profile` without integration, for when its session
// folder or bootstrap files cannot be made (a read-only or full data folder,
// a file in its place): the shell's own start-up files (none in test mode),
// no folder of its own, and kNoSessionFolderReason. A folder that the failed
// preparation of `nonce` left behind becomes the plan's folder, so that the
// session removes it when it ends. Writes nothing.
ShellLaunchPlan unintegratedLaunch(const Profile &profile, const QString &nonce, TestMode testMode,
                                   const QString &support, const Environment &inherited,
                                   const QString &appVersion = ShellIntegration::appVersion());

// The process environment of this program, as `launch` takes it.
Environment processEnvironment();

} // namespace ShellIntegration

} // namespace ovix
