/*
 * Derives the session's input mode and the view's input settings from session flags, and keeps
 * presentation, secret-answer detection and the long-running timer in step. setPresentation is the
 * hub: it updates secret state, output forwarding and the long-running timer, then calls
 * updateInputMode. updateInputMode rebuilds its signals from the current fields on every call, so
 * each flag must be changed before it runs. The secret check runs at once and again after
 * secretCheckDelay, because a password prompt may show only after the output settles.
 */
#include "Terminal/TerminalSession.h"

#include "Platform/TextSize.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/PTYAdapter.h"

#include <QFontDatabase>

namespace ovix {

// The view settings come from the mode, the presentation and the previous program mode, so
// m_wasProgramMode is updated only after they are applied.
void TerminalSession::updateInputMode(bool resetUserFocus)
{
    if (resetUserFocus)
        assign(m_userFocusedTerminal, false, &TerminalSession::userFocusedTerminalChanged);
    TerminalInputSignals state;
    state.isRunning = m_isRunning;
    state.isAtPrompt = m_presentation == TerminalPresentation::prompt;
    state.awaitsSecretAnswer = m_awaitsSecretAnswer;
    state.isAlternateScreenActive = m_isAlternateScreenActive;
    state.longRunningCommand = m_longRunningCommand;
    state.isAwaitingAutoIntegration = isAwaitingAutoIntegration();
    state.userFocusedTerminal = m_userFocusedTerminal;
    const TerminalInputMode mode = state.mode();
    assign(m_inputMode, mode, &TerminalSession::inputModeChanged);

    const InputModeEffects effects = inputModeEffects(mode, m_presentation, m_wasProgramMode);
    if (m_view) {
        m_view->setUserInputEnabled(effects.userInput);
        m_view->setInputBarActive(effects.composerActive);
        m_view->setCaretHidden(effects.caretHidden);
        if (effects.restoresUserCursor)
            m_view->applyCursor(CursorPreferences::shared().preference());
    }
    m_wasProgramMode = mode.isProgram();
}

void TerminalSession::setPresentation(TerminalPresentation presentation)
{
    // The change is built before the assignment so that it still holds the old presentation.
    const PresentationChange change{m_presentation, presentation};
    assign(m_presentation, presentation, &TerminalSession::presentationChanged);

    if (presentation == TerminalPresentation::foreground) {
        refreshSecretAnswer();
        scheduleSecretCheck();
    } else {
        // Any other presentation ends the foreground command, so the flag that marks a
        // shell-launching command is cleared.
        assign(m_foregroundLaunchesShell, false, &TerminalSession::foregroundLaunchesShellChanged);
        if (change.secretState() == SecretStateOnEntry::clear) {
            clearSecretState();
        } else {
            refreshSecretAnswer();
            scheduleSecretCheck();
        }
    }
    updateOutputForwarding();
    // The revision grows on every call, even when the presentation stays the same, so listeners
    // can tell each call apart.
    ++m_presentationRevision;
    emit presentationRevisionChanged();

    // Only an ordinary foreground command starts the long-running timer; every other case cancels
    // it and clears the flag.
    if (presentation == TerminalPresentation::foreground && !m_foregroundLaunchesShell) {
        scheduleLongRunningCommand();
        updateInputMode(change.resetsUserFocus());
        return;
    }
    m_longRunningTask.cancel();
    m_longRunningCommand = false;
    updateInputMode(change.resetsUserFocus());
    if (change.endsForeground() && onForegroundEnded)
        onForegroundEnded();
}

void TerminalSession::clearSecretState()
{
    m_armedQuestion = false;
    m_secretPromptDetector = {};
    m_secretCheckTask.cancel();
    assign(m_awaitsSecretAnswer, false, &TerminalSession::awaitsSecretAnswerChanged);
}

void TerminalSession::alternateScreenChanged(bool active)
{
    // A repeated report is ignored, so the mode and the cursor are not applied again.
    if (active == m_isAlternateScreenActive)
        return;
    m_isAlternateScreenActive = active;
    emit alternateScreenActiveChanged();
    updateInputMode(true);
    // A full-screen program may have changed the caret; the user's own comes back.
    if (!active && m_view)
        m_view->applyCursor(CursorPreferences::shared().preference());
    if (onTerminalFrame)
        onTerminalFrame();
}

// Returns whether the user's focus put the terminal into program mode. It refuses without any
// change when nothing runs or the shell is at its prompt.
bool TerminalSession::focusTerminalByUser()
{
    if (!m_isRunning || m_presentation == TerminalPresentation::prompt)
        return false;
    assign(m_userFocusedTerminal, true, &TerminalSession::userFocusedTerminalChanged);
    updateInputMode(false);
    return m_inputMode.isProgram();
}

bool TerminalSession::sendImagePaste()
{
    const bool delivered = programCanTakeInput(m_isRunning, m_presentation);
    if (delivered && m_view)
        m_view->send(QByteArray(1, kImagePasteByte));
    // The paste event is updated whether or not the byte was delivered.
    m_imagePaste = ImagePasteEvent::following(m_imagePaste, delivered);
    emit imagePasteChanged();
    return delivered;
}

void TerminalSession::findOutput()
{
    if (!m_view)
        return;
    m_view->resetFindScope();
    m_view->showFindBar();
}

void TerminalSession::applyFont()
{
    if (!m_view)
        return;
    QFont font = TextSize::monospaced(m_fontSize);
    m_view->setTerminalFont(font);
}

void TerminalSession::adjustFontSize(double step)
{
    assign(m_fontSize, adjustedFontSize(m_fontSize, step), &TerminalSession::fontSizeChanged);
    applyFont();
    // The window size is sent after the font changes, so it follows the new font.
    updateWindowSize();
}

bool TerminalSession::isEchoOff() const
{
    // With no process, or a negative master descriptor, echo counts as on and gives no sign of a
    // secret prompt.
    if (!m_process || m_process->masterDescriptor() < 0)
        return false;
    return ovix::isEchoOff(m_process->terminalAttributes());
}

void TerminalSession::refreshSecretAnswer()
{
    SecretAnswerSignals inputs;
    inputs.isRunning = m_isRunning;
    inputs.isAtPrompt = m_presentation == TerminalPresentation::prompt;
    inputs.activationPending = m_pendingActivationNonce.has_value();
    inputs.armedQuestion = m_armedQuestion;
    // The echo check and the detector are passed as callables rather than values. The connection
    // phase hears the answer every time, even when it has not changed.
    const bool awaits = ovix::awaitsSecretAnswer(inputs, [this] { return isEchoOff(); },
                                                 [this] { return m_secretPromptDetector.asksSecret(); });
    connectionEvent(ConnectionEvent::question(awaits));
    if (awaits == m_awaitsSecretAnswer)
        return;
    m_awaitsSecretAnswer = awaits;
    emit awaitsSecretAnswerChanged();
    updateInputMode(true);
    if (awaits && onSecretAnswerBegan)
        onSecretAnswerBegan();
}

void TerminalSession::scheduleSecretCheck()
{
    m_secretCheckTask.start(m_timings.secretCheckDelay, [this] { refreshSecretAnswer(); });
}

void TerminalSession::remoteOutputReceived(const QByteArray &bytes)
{
    // The secret detector only sees output outside the prompt, while auto-integration sees all
    // output of a running session.
    if (!m_isRunning)
        return;
    if (m_presentation != TerminalPresentation::prompt) {
        m_secretPromptDetector.append(bytes);
        refreshSecretAnswer();
        scheduleSecretCheck();
    }
    autoIntegrationOutput(bytes);
}

void TerminalSession::scheduleLongRunningCommand()
{
    // A timer already pending or a command already flagged is left alone, so the delay counts from
    // the command's first start.
    if (m_longRunningTask.isPending() || m_longRunningCommand)
        return;
    m_longRunningTask.start(m_timings.longRunningCommandDelay, [this] {
        // The conditions are checked again when the timer fires, since the command may have ended
        // during the delay.
        if (!longRunningStillApplies(m_isRunning, m_presentation, m_foregroundLaunchesShell))
            return;
        m_longRunningCommand = true;
        updateInputMode(false);
    });
}

void TerminalSession::endLongRunningCommand()
{
    m_longRunningTask.cancel();
    m_longRunningCommand = false;
}

} // namespace ovix
