#pragma once

#include "Models/CommandRecord.h"
#include "Models/HistoryContext.h"
#include "Models/Profile.h"
#include "Terminal/TerminalInputMode.h"
#include "Terminal/TerminalPresentation.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace ovix {

inline constexpr int kSessionBlockCapacity = 10000;
inline constexpr int kInitialTerminalViewWidth = 900;
inline constexpr int kInitialTerminalViewHeight = 500;

// The session's fixed durations.
struct TerminalSessionTimings {
    std::chrono::milliseconds integrationConfirmationDelay{5000};
    std::chrono::milliseconds autoIntegrationWindow{20000};
    std::chrono::milliseconds activationConfirmTimeout{6000};
    std::chrono::milliseconds activationPreludeDelay{300};
    // How long the activation line waits for the prelude's echo at most.
    std::chrono::milliseconds activationEchoWait{3000};
    // Quiet time after remote output before its last line is judged.
    std::chrono::milliseconds autoIntegrationSettleDelay{600};
    std::chrono::milliseconds lineReturnDelay{50};
    std::chrono::milliseconds longRunningCommandDelay{kLongRunningCommandDelay};
    std::chrono::milliseconds secretCheckDelay{kSecretCheckDelay};
    std::chrono::milliseconds transientNoticeDuration{2000};

    // What a session takes when it is made. Tests that talk to a real sshd
    // lengthen the waits on the remote shell: on a loaded machine a login
    // and its first prompt can outlast them, which is not what they test.
    static TerminalSessionTimings &forNewSessions();
};

QString initialIntegrationStatus();
QString localHostName();

// The profile's SSH target without surrounding blanks and line ends; none
// for a local profile.
std::optional<QString> sessionSSHTarget(const Profile &profile);

// Initial values of a session made from `profile`. A remote profile keeps
// its target as typed for the host and the history context, so that they
// match what the user wrote; only the connection uses the trimmed form.
QString initialWorkingDirectory(const Profile &profile);
QString initialHost(const Profile &profile);
HistoryContext initialHistoryContext(const Profile &profile);
double initialFontSize(const Profile &profile);

// Whether the shell the user now talks to is the tab's own: decided by the
// last accepted prompt, or by the profile before the first one.
bool isLocalContext(const std::optional<QString> &lastContextNonce, const QString &localNonce,
                    const Profile &profile);

bool isAwaitingAutoIntegration(bool armed, bool attempted, TerminalPresentation presentation);

// A fresh nonce for the tab's own shell.
QString newLocalNonce();

// What the session knows of the shells that report to it. A restart starts
// over from a fresh value.
struct ShellContextBookkeeping {
    QString localNonce = newLocalNonce();
    QSet<QString> remoteNonces;
    QSet<QString> autoActivationNonces;
    QStringList contextStack;
    std::optional<QString> lastContextNonce;
    std::optional<QString> activeNonce;
    std::optional<QString> integratedShell;
    QMap<QString, std::uint64_t> lastPromptIDs;
    QMap<QString, CommandRecord> pending;
    std::optional<std::pair<QString, CommandRecord>> submitted;
    std::optional<QString> pendingRemoteDirectory;
    bool typedAhead = false;
    bool sendingOwnLine = false;
};

} // namespace ovix
