#pragma once

#include "Shell/ShellLaunchPlan.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace ovix {

// What a session refuses to do, as shown to the user. The texts name no
// secret and no user data, so any caller may show or log them as they are.
enum class TerminalSessionError : std::uint8_t {
    notRunning,
    notAtPrompt,
    integrationInProgress,
    invalidShell,
    invalidSSHTarget,
    remoteDisabledInTests,
    invalidCommand,
    oversizedCommand,
};

std::span<const TerminalSessionError> allTerminalSessionErrors();

QString errorDescription(TerminalSessionError error);

// The session error a failed launch plan stands for; none for a failure of
// the file system, which carries the system's own text instead.
std::optional<TerminalSessionError> terminalSessionError(LaunchError::Kind kind);

// The status line of a session whose process could not be started.
QString startFailureText(const QString &reason);

} // namespace ovix
