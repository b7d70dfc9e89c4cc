// Integrating a shell on another machine: a prelude line that reads the
// next line unseen, then the activation line with a fresh nonce. Every step
// is bounded by a timer, so a shell that never integrates stays usable by hand.
#include "Terminal/TerminalSession.h"

#include "Shell/ShellScripts.h"
#include "Terminal/PTYAdapter.h"

namespace ovix {

namespace {

const QString kAwaitingConfirmation = QStringLiteral("Aguardando confirmação do shell remoto (bash ou zsh)…");
const QString kIntegrationNotConfirmed = QStringLiteral("Integração remota não confirmada · Ferramentas › Integrar shell…");
const QString kIntegrationUnavailable = QStringLiteral("Sem integração · Ferramentas › Integrar shell…");

} // namespace

bool TerminalSession::canOfferShellIntegration() const
{
    if (!m_isRunning || m_presentation == TerminalPresentation::prompt || m_pendingActivationNonce
        || m_isAlternateScreenActive)
        return false;
    return m_presentation != TerminalPresentation::foreground || m_foregroundLaunchesShell;
}

void TerminalSession::enableShellIntegration()
{
    activateShellIntegration(false);
}

void TerminalSession::authorizeRemoteContext(const QString &nonce)
{
    m_pendingActivationNonce = nonce;
    m_shells.remoteNonces.insert(nonce);
}

void TerminalSession::activateShellIntegration(bool automatic)
{
    if (!m_isRunning || m_pendingActivationNonce)
        return;
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    authorizeRemoteContext(nonce);
    connectionEvent(ConnectionEvent::integrating());
    if (automatic)
        m_shells.autoActivationNonces.insert(nonce);
    setPresentation(TerminalPresentation::raw);
    setIntegrationStatus(kAwaitingConfirmation);

    const std::optional<QString> directory = std::exchange(m_shells.pendingRemoteDirectory, std::nullopt);
    const QString line = ShellIntegration::remoteActivation(nonce, directory);
    if (m_adapter)
        m_adapter->holdPreludeEcho(m_timings.activationConfirmTimeout);
    sendSubmittedLine(QString::fromUtf8(ShellIntegration::kActivationPrelude), false, true);

    // The line must reach the remote terminal after the prelude has turned
    // its echo and line editing off, or it is echoed and cut at the line
    // limit. It goes when the prelude says so; a shell that never does gets
    // it after a longer wait, counted again from the prelude's echo.
    m_activationLine = line;
    m_activationAutomatic = automatic;
    m_autoIntegrationConfirmTask.cancel();
    scheduleActivationLine(m_adapter ? m_timings.activationEchoWait : m_timings.activationPreludeDelay);
}

void TerminalSession::scheduleActivationLine(Duration delay)
{
    if (!m_pendingActivationNonce)
        return;
    m_activationPreludeTask.start(delay, [this, nonce = *m_pendingActivationNonce] { sendActivationLine(nonce); });
}

void TerminalSession::sendActivationLine(const QString &nonce)
{
    m_activationPreludeTask.cancel();
    if (!m_isRunning || m_pendingActivationNonce != nonce || !m_activationLine)
        return;
    sendSubmittedLine(*std::exchange(m_activationLine, std::nullopt), true, true);
    confirmActivation(nonce, m_activationAutomatic);
}

// The shell has the whole confirmation time from the moment it was given the
// line, however long the line waited for the prelude's echo.
void TerminalSession::confirmActivation(const QString &nonce, bool automatic)
{
    m_autoIntegrationConfirmTask.start(m_timings.activationConfirmTimeout, [this, nonce, automatic] {
        if (!m_isRunning || m_pendingActivationNonce != nonce || m_presentation == TerminalPresentation::prompt)
            return;
        m_pendingActivationNonce.reset();
        setIntegrationStatus(kIntegrationNotConfirmed);
        connectionEvent(ConnectionEvent::gaveUp());
        // A manual activation keeps its nonce: a late first prompt still counts.
        if (automatic) {
            if (!m_shells.contextStack.contains(nonce))
                m_shells.remoteNonces.remove(nonce);
            m_shells.autoActivationNonces.remove(nonce);
        }
    });
}

// Echo alone does not mean the prelude has turned echo off: a loaded host
// can take longer than any fixed pause to get there.
void TerminalSession::preludeEchoed()
{
    if (m_activationLine && m_activationPreludeTask.isPending())
        scheduleActivationLine(m_timings.activationEchoWait);
}

void TerminalSession::preludeReady()
{
    if (m_activationLine && m_activationPreludeTask.isPending() && m_pendingActivationNonce)
        sendActivationLine(*m_pendingActivationNonce);
}

void TerminalSession::armAutoIntegration()
{
    m_autoIntegrationTask.cancel();
    m_autoIntegrationArmed = true;
    m_autoIntegrationAttempted = false;
    assign(m_offersRemoteIntegration, true, &TerminalSession::offersRemoteIntegrationChanged);
    m_remotePromptDetector = {};
    updateOutputForwarding();
    restartAutoIntegrationWindow();
    updateInputMode(false);
}

void TerminalSession::disarmAutoIntegration(ConfirmTask confirm)
{
    m_autoIntegrationArmed = false;
    m_armedQuestion = false;
    m_autoIntegrationTask.cancel();
    if (confirm == ConfirmTask::cancel)
        m_autoIntegrationConfirmTask.cancel();
    m_autoIntegrationWindowTask.cancel();
    m_remotePromptDetector = {};
    updateOutputForwarding();
    refreshSecretAnswer();
    updateInputMode(false);
}

void TerminalSession::restartAutoIntegrationWindow()
{
    m_autoIntegrationWindowTask.start(m_timings.autoIntegrationWindow, [this] {
        if (!m_autoIntegrationArmed || m_autoIntegrationAttempted)
            return;
        // An open question may take the user a while: another full window.
        if (m_armedQuestion || m_awaitsSecretAnswer) {
            restartAutoIntegrationWindow();
            return;
        }
        abandonAutoIntegration();
    });
}

void TerminalSession::abandonAutoIntegration()
{
    // A manual activation under way keeps its own time-out.
    m_shells.pendingRemoteDirectory.reset();
    disarmAutoIntegration(ConfirmTask::keep);
    if (m_isRunning && !m_pendingActivationNonce) {
        setIntegrationStatus(kIntegrationUnavailable);
        connectionEvent(ConnectionEvent::gaveUp());
    }
}

void TerminalSession::tryAutoIntegrate()
{
    if (!m_isRunning || !m_autoIntegrationArmed || m_autoIntegrationAttempted || m_pendingActivationNonce)
        return;
    if (m_shells.activeNonce && *m_shells.activeNonce != m_shells.localNonce)
        return;
    if (m_remotePromptDetector.evaluate() != RemotePromptDetector::Verdict::prompt)
        return;
    m_autoIntegrationAttempted = true;
    updateOutputForwarding();
    updateInputMode(false);
    activateShellIntegration(true);
}

void TerminalSession::retireAutoActivationNonces()
{
    for (const QString &nonce : std::as_const(m_shells.autoActivationNonces)) {
        if (m_shells.contextStack.contains(nonce))
            continue;
        m_shells.remoteNonces.remove(nonce);
        if (m_pendingActivationNonce == nonce)
            m_pendingActivationNonce.reset();
    }
    m_shells.autoActivationNonces.clear();
}

void TerminalSession::autoIntegrationOutput(const QByteArray &bytes)
{
    if (!m_autoIntegrationArmed || m_autoIntegrationAttempted)
        return;
    m_remotePromptDetector.append(bytes);
    restartAutoIntegrationWindow();
    m_autoIntegrationTask.start(m_timings.autoIntegrationSettleDelay, [this] {
        if (!m_isRunning)
            return;
        m_armedQuestion = m_remotePromptDetector.evaluate() == RemotePromptDetector::Verdict::question;
        refreshSecretAnswer();
        tryAutoIntegrate();
    });
}

} // namespace ovix
