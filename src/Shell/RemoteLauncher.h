#pragma once

#include "Shell/ShellLaunchPlan.h"

#include <QString>

namespace ovix {

// The optional clipboard bridge "ssh-clip": a program the user installs in
// ~/.local/bin that wraps ssh for the hosts listed in its own host file
// (~/.config/cc-clip/ssh-hosts, or the older single-host "ssh-host").
// A tab whose target is listed starts the bridge instead of /usr/bin/ssh.
struct RemoteLauncher {
    RemoteLauncher() = delete;

    // Whether `target` (already trimmed) goes through the bridge installed
    // under `home`; at most one of program and warning is set. A target that
    // is not in normalised form is never looked up; an unreadable host file
    // turns the bridge off with a warning.
    static ClipboardBridgeChoice clipboardBridgeChoice(const QString &target, const QString &home);

    // The child environment for the bridge: HOME and CC_CLIP_CONTROL_SOCKET
    // set, ~/.local/bin and /home/linuxbrew/.linuxbrew/bin put in front of PATH when
    // missing.
    static Environment bridgeEnvironment(const Environment &environment, const QString &home,
                                         const QString &controlPath);

    // The launch's collaborators with the bridge's two services in place.
    static LaunchServices launchServices();
};

} // namespace ovix
