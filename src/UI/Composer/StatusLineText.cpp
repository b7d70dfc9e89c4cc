/*
 * Builds the plain texts of the status line and the folder chip from values alone, without
 * touching any widget. Each session-based text has two overloads: one takes the raw values, and
 * one reads those values from a TerminalSession and forwards them, so each rule lives in one
 * place.
 */
#include "UI/Composer/StatusLineText.h"

#include "Support/RawText.h"
#include "Terminal/TerminalSession.h"

namespace ovix::StatusLineText {

QString runningStatus(const std::optional<QString> &transientNotice, bool awaitingAutoIntegration,
                      const QString &integrationStatus)
{
    // Priority order: a transient notice wins even while auto-integration is awaited. For example,
    // notice "x" with awaiting true yields "x", and the wait text appears only when there is no
    // notice.
    if (transientNotice)
        return *transientNotice;
    if (awaitingAutoIntegration)
        return QStringLiteral("Aguardando o prompt remoto…");
    return integrationStatus;
}

QString runningStatus(const TerminalSession &session)
{
    return runningStatus(session.transientNotice(), session.isAwaitingAutoIntegration(), session.integrationStatus());
}

QString fallback(bool isRunning, const QString &runningStatus, std::optional<std::int32_t> exitCode)
{
    if (isRunning)
        return runningStatus;
    // An exit code of 130 gives "Sessão encerrada · código 130", and without a code the suffix is
    // left off. A running session returns its running status unchanged, even when that status is
    // empty.
    QString text = QStringLiteral("Sessão encerrada");
    if (exitCode)
        text += QStringLiteral(" · código ") + QString::number(*exitCode);
    return text;
}

QString fallback(const TerminalSession &session)
{
    return fallback(session.isRunning(), runningStatus(session), session.exitCode());
}

bool hasSSHTarget(const std::optional<Profile> &profile)
{
    // An absent profile, or a target made only of spaces, counts as no target.
    return profile && !profile->sshTarget.trimmed().isEmpty();
}

QList<EndedAction> endedActions(bool canRestart, const std::optional<Profile> &profile)
{
    if (!canRestart)
        return {};
    // Reconnect comes first in the list, so it is the first button when both are shown.
    if (hasSSHTarget(profile))
        return {EndedAction::reconnect, EndedAction::restart};
    return {EndedAction::restart};
}

QString title(EndedAction action)
{
    switch (action) {
    case EndedAction::reconnect: return QStringLiteral("Reconectar");
    case EndedAction::restart: return QStringLiteral("Reiniciar");
    }
    // Reached only for a value outside the two enumerators, and it then yields an empty title.
    return {};
}

QString help(EndedAction action, const ComposerKeyLabels &keys)
{
    switch (action) {
    case EndedAction::reconnect:
        return withKey(QStringLiteral("Abre a conexão de novo com o mesmo comando"), keys.reconnect);
    case EndedAction::restart:
        return withKey(QStringLiteral("Inicia um novo shell neste perfil e pasta"), keys.restartSession);
    }
    return {};
}

QString profileName(const std::optional<Profile> &profile)
{
    return profile ? profile->name : QStringLiteral("Perfil");
}

namespace {

QString abbreviatedDirectory(const QString &workingDirectory, const QString &home)
{
    if (workingDirectory.isEmpty())
        return QStringLiteral("~");
    QString base = home;
    // Trailing slashes are stripped from home, but a lone "/" is kept, so "/home/u/" becomes
    // "/home/u".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // A home of "/" or an empty home is never abbreviated, because otherwise every absolute path
    // would collapse to "~". With home "/home/u", the path "/home/u/src" becomes "~/src", while
    // "/home/u2" stays as it is because the prefix must end at a slash.
    if (base.size() > 1) {
        if (workingDirectory == base)
            return QStringLiteral("~");
        if (workingDirectory.startsWith(base + QLatin1Char('/')))
            return QStringLiteral("~") + workingDirectory.mid(base.size());
    }
    return workingDirectory;
}

} // namespace

QString directoryLabel(const QString &workingDirectory, const QString &host, bool isLocalContext,
                       const QString &home)
{
    // Remote folders are never abbreviated against the local home, and an unknown remote folder
    // shows as "host · ~".
    if (!isLocalContext)
        return host + QStringLiteral(" · ")
            + (workingDirectory.isEmpty() ? QStringLiteral("~") : rawtext::shown(workingDirectory));
    return rawtext::shown(abbreviatedDirectory(workingDirectory, home));
}

QString directoryHelp(const QString &workingDirectory, const QString &host)
{
    return workingDirectory.isEmpty() ? host : rawtext::shown(workingDirectory);
}

} // namespace ovix::StatusLineText
