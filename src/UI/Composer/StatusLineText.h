#pragma once

#include "Models/Profile.h"
#include "UI/Composer/ComposerKeyLabels.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

class TerminalSession;

// A button that brings an ended session back; both relaunch the tab's
// session as its profile defines it.
enum class EndedAction : std::uint8_t { reconnect, restart };

// The texts of the status line and the folder chip, apart from the views.
namespace StatusLineText {

// A running session's status: its short notice, else the wait for a remote
// prompt, else its integration status (possibly empty).
QString runningStatus(const std::optional<QString> &transientNotice, bool awaitingAutoIntegration,
                      const QString &integrationStatus);
QString runningStatus(const TerminalSession &session);
// The status line's own text: the running status, or "Sessão encerrada"
// with the exit code when there is one.
QString fallback(bool isRunning, const QString &runningStatus, std::optional<std::int32_t> exitCode);
QString fallback(const TerminalSession &session);

// The ended-session buttons: none unless the session can restart; an SSH
// profile offers reconnecting first.
QList<EndedAction> endedActions(bool canRestart, const std::optional<Profile> &profile);
QString title(EndedAction action);
QString help(EndedAction action, const ComposerKeyLabels &keys);

// The profile's name at the right end, "Perfil" without a profile.
QString profileName(const std::optional<Profile> &profile);

// Whether the profile reaches a host (its SSH target is not blank).
bool hasSSHTarget(const std::optional<Profile> &profile);

// The folder chip's text: "~" and the home folder abbreviated in a local
// context, "host · folder" (or "host · ~") elsewhere.
QString directoryLabel(const QString &workingDirectory, const QString &host, bool isLocalContext,
                       const QString &home);
// Its tooltip: the whole folder, or the host while the folder is unknown.
QString directoryHelp(const QString &workingDirectory, const QString &host);

} // namespace StatusLineText

} // namespace ovix
