/*
 * Gives a session its starting values from its profile and holds the shared default timings. Every
 * helper except forNewSessions and newLocalNonce is a pure function of its arguments.
 */
#include "Terminal/TerminalSessionState.h"

#include "Support/Uuid.h"

#include <QUuid>

namespace ovix {

TerminalSessionTimings &TerminalSessionTimings::forNewSessions()
{
    // A single instance lives for the whole process; callers get a reference, so a change reaches
    // every later caller.
    static TerminalSessionTimings timings;
    return timings;
}

QString initialIntegrationStatus()
{
    return QStringLiteral("Aguardando início da sessão");
}

QString localHostName()
{
    return QStringLiteral("local");
}

std::optional<QString> sessionSSHTarget(const Profile &profile)
{
    // A target of only blanks counts as no target, so such a profile counts as local.
    const QString trimmed = profile.sshTarget.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString initialWorkingDirectory(const Profile &profile)
{
    return profile.isRemote() ? QString() : profile.directory;
}

QString initialHost(const Profile &profile)
{
    return profile.isRemote() ? profile.sshTarget : localHostName();
}

HistoryContext initialHistoryContext(const Profile &profile)
{
    return profile.isRemote() ? HistoryContext::remote(profile.sshTarget) : HistoryContext::local();
}

double initialFontSize(const Profile &profile)
{
    return clampedFontSize(profile.fontSize);
}

// Example: after a prompt from a remote nonce this is false even for a local profile. Before any
// prompt, a profile whose target is "  " counts as local.
bool isLocalContext(const std::optional<QString> &lastContextNonce, const QString &localNonce,
                    const Profile &profile)
{
    if (lastContextNonce)
        return *lastContextNonce == localNonce;
    return !sessionSSHTarget(profile);
}

bool isAwaitingAutoIntegration(bool armed, bool attempted, TerminalPresentation presentation)
{
    // Once the shell shows its prompt, nothing is waiting any more, even if auto-integration is
    // still armed.
    return armed && !attempted && presentation != TerminalPresentation::prompt;
}

QString newLocalNonce()
{
    return uuidText(QUuid::createUuid());
}

} // namespace ovix
