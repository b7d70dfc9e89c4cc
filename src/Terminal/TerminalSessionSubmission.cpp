/*
 * Validates user text and sends it to the shell in three ways. submit sends integrated commands at
 * the prompt, sendLine sends plain lines to a running program, and the control senders send single
 * bytes. submit leaves its record in m_shells.submitted, where the start and completion handlers
 * find it by nonce. A Return delayed after a bracketed paste waits in m_pendingReturn and is
 * flushed before any later line, so the lines never interleave.
 */
#include "Terminal/TerminalSession.h"

#include "Models/Timestamp.h"
#include "Shell/ShellScripts.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/PTYAdapter.h"

namespace ovix {

namespace {

constexpr char kCarriageReturn = '\r';
// Bracketed-paste markers that wrap a pasted line when the program enables that mode.
const QByteArray kPasteStart = QByteArrayLiteral("\x1b[200~");
const QByteArray kPasteEnd = QByteArrayLiteral("\x1b[201~");

// Keys the input bar handles itself while the shell is at its prompt.
bool isPromptOwnedControl(char byte)
{
    // Outside the prompt these bytes go to the running program like any other control key.
    switch (byte) {
    case 0x09: // Tab
    case 0x12: // Ctrl-R
    case 0x16: // Ctrl-V
    case 0x1b: // Escape
        return true;
    default:
        return false;
    }
}

} // namespace

Expected<void, TerminalSessionError> CommandInput::validate(const QString &text)
{
    // The limit counts UTF-8 bytes, so a character that takes three bytes counts three.
    if (text.toUtf8().size() > kMaximumBytes)
        return Unexpected(TerminalSessionError::oversizedCommand);
    for (const char32_t scalar : text.toUcs4()) {
        // Tab, line feed and carriage return are the only C0 controls allowed; every other one,
        // and DEL, makes the command invalid.
        const bool allowedControl = scalar == 0x09 || scalar == 0x0a || scalar == 0x0d;
        if ((scalar < 0x20 && !allowedControl) || scalar == 0x7f)
            return Unexpected(TerminalSessionError::invalidCommand);
    }
    return {};
}

Expected<void, TerminalSessionError> TerminalSession::submit(const QString &command)
{
    // The checks run in this order, so a session that is not running reports notRunning before
    // anything else; a blank command passes them all and sends nothing.
    if (!m_isRunning)
        return Unexpected(TerminalSessionError::notRunning);
    if (m_presentation != TerminalPresentation::prompt || !m_shells.activeNonce || !m_shells.integratedShell)
        return Unexpected(TerminalSessionError::notAtPrompt);
    if (auto valid = CommandInput::validate(command); !valid)
        return valid;
    if (command.trimmed().isEmpty())
        return {};

    const CommandRecord record{QUuid::createUuid(), m_profile.id,   command,          m_workingDirectory,
                               m_host,              m_historyContext, Timestamp::now(), std::nullopt};
    // handleBegan and handleCompleted match this pair by the nonce of the shell that ran the
    // command.
    m_shells.submitted = std::pair{*m_shells.activeNonce, record};
    // The line goes to the shell first: what the new presentation changes in
    // the window follows, while the shell already runs the command. Output
    // is forwarded from the write on, as the presentation would have it.
    if (m_adapter)
        m_adapter->setForwardsOutput(true);
    if (m_view)
        m_view->send(ShellIntegration::submissionPacket(command, *m_shells.integratedShell));
    setPresentation(TerminalPresentation::foreground);
    return {};
}

Expected<void, TerminalSessionError> TerminalSession::sendLine(const QString &line)
{
    if (!m_isRunning)
        return Unexpected(TerminalSessionError::notRunning);
    if (m_pendingActivationNonce)
        return Unexpected(TerminalSessionError::integrationInProgress);
    if (auto valid = CommandInput::validate(line); !valid)
        return valid;
    // A blank line is sent as an empty text, so only a Return goes out.
    sendSubmittedLine(line.trimmed().isEmpty() ? QString() : line, false, false);
    return {};
}

void TerminalSession::sendSubmittedLine(const QString &text, bool raw, bool ownLine)
{
    // An earlier paste's delayed Return goes first, so it ends that line and not this one.
    flushPendingReturn();
    if (!m_view)
        return;
    const bool bracketed = !raw && !text.isEmpty() && m_view->inputModes().bracketedPaste;
    const QByteArray bytes = text.toUtf8();
    // The flag holds only while these writes happen; it is already cleared when the delayed Return
    // goes out.
    m_shells.sendingOwnLine = ownLine;
    if (!bracketed) {
        m_view->send(bytes + kCarriageReturn);
    } else if (ownLine) {
        // A line the session sends itself takes its Return at once, with no delay.
        m_view->send(kPasteStart + bytes + kPasteEnd + kCarriageReturn);
    } else {
        m_view->send(kPasteStart + bytes + kPasteEnd);
        // Programs that read a paste whole need a moment before Return, or
        // they take it as part of the paste.
        m_pendingReturn.start(m_timings.lineReturnDelay, [this] {
            if (m_isRunning && m_view)
                m_view->send(QByteArray(1, kCarriageReturn));
        });
    }
    m_shells.sendingOwnLine = false;
}

void TerminalSession::flushPendingReturn()
{
    if (!m_pendingReturn.isPending())
        return;
    m_pendingReturn.cancel();
    if (m_isRunning && m_view)
        m_view->send(QByteArray(1, kCarriageReturn));
}

bool TerminalSession::sendComposerControl(char byte)
{
    if (!m_isRunning)
        return false;
    // Returning false leaves the key to the input bar.
    if (m_presentation == TerminalPresentation::prompt && isPromptOwnedControl(byte))
        return false;
    if (m_view)
        m_view->send(QByteArray(1, byte));
    return true;
}

void TerminalSession::sendEOF()
{
    // 0x04 is Ctrl-D, which a terminal in canonical mode reads as end of input.
    if (m_isRunning && m_view)
        m_view->send(QByteArray(1, '\x04'));
}

} // namespace ovix
