#pragma once

#include "Terminal/TerminalPresentation.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <termios.h>

namespace ovix {

// Where the keyboard of a tab goes: to the input bar, or to the program
// running in the terminal (with the reason it took the keys).
class TerminalInputMode
{
public:
    enum class ProgramReason : std::uint8_t {
        foregroundCommand,    // a command has run longer than the long-running delay
        alternateScreen,      // a full-screen program uses the alternate screen
        userFocusedTerminal,  // the user turned to the terminal
        secretPrompt,         // a program waits for a secret answer
        awaitingRemotePrompt, // automatic integration waits for a remote shell's prompt
    };

    // The input bar has the keys.
    TerminalInputMode() = default;
    static TerminalInputMode composer() { return {}; }
    static TerminalInputMode program(ProgramReason reason) { return TerminalInputMode(reason); }

    bool isProgram() const { return m_reason.has_value(); }
    bool isComposer() const { return !m_reason; }
    std::optional<ProgramReason> programReason() const { return m_reason; }

    // "composer" or "program(secretPrompt)", for logs and test messages.
    QString name() const;

    friend bool operator==(const TerminalInputMode &, const TerminalInputMode &) = default;

private:
    explicit TerminalInputMode(ProgramReason reason) : m_reason(reason) {}

    std::optional<ProgramReason> m_reason;
};

std::span<const TerminalInputMode::ProgramReason> allProgramReasons();
const char *programReasonName(TerminalInputMode::ProgramReason reason);

// Everything the input mode is decided from; the session reads them afresh
// each time instead of keeping the mode up to date by hand.
struct TerminalInputSignals {
    bool isRunning = false;
    bool isAtPrompt = false;
    bool awaitsSecretAnswer = false;
    bool isAlternateScreenActive = false;
    bool longRunningCommand = false;
    bool isAwaitingAutoIntegration = false;
    bool userFocusedTerminal = false;

    TerminalInputMode mode() const;

    friend bool operator==(const TerminalInputSignals &, const TerminalInputSignals &) = default;
};

// What a newly computed mode asks of the terminal view.
struct InputModeEffects {
    bool userInput = false;      // keys and pastes go to the program, not the input bar
    bool composerActive = false; // the input bar stands in for the shell's prompt line
    bool caretHidden = true;     // the terminal's own caret is hidden
    // Leaving a program mode: the program may have changed the caret's shape
    // or blinking, so the user's own cursor preference is applied again.
    bool restoresUserCursor = false;

    friend bool operator==(const InputModeEffects &, const InputModeEffects &) = default;
};

InputModeEffects inputModeEffects(const TerminalInputMode &mode, TerminalPresentation presentation,
                                  bool wasProgramMode);

// Whether there is a running program, other than the shell at its prompt,
// that the user's keys or an image paste could reach.
bool programCanTakeInput(bool isRunning, TerminalPresentation presentation);

// One image paste as the input bar sees it.
struct ImagePasteEvent {
    std::uint64_t id = 0;   // 1 for a session's first paste, then counting up
    bool delivered = false; // the paste was forwarded to a running program

    // The event after `previous` (none before the first paste).
    static ImagePasteEvent following(const std::optional<ImagePasteEvent> &previous, bool delivered);

    friend bool operator==(const ImagePasteEvent &, const ImagePasteEvent &) = default;
};

// Sent to a running program for an image paste (Ctrl-V), so a program that
// reads images from the clipboard itself can take it.
inline constexpr char kImagePasteByte = 0x16;

// A command still running after this long owns the keyboard; a shorter one
// never takes it from the input bar.
inline constexpr std::chrono::milliseconds kLongRunningCommandDelay{250};
// The secret-prompt check runs this long after the last output or change.
inline constexpr std::chrono::milliseconds kSecretCheckDelay{250};

// Whether the long-running timer, when it fires, finds the command it was
// started for still in the foreground. A command that opens a remote shell is
// waited for by the integration instead.
bool longRunningStillApplies(bool isRunning, TerminalPresentation presentation, bool foregroundLaunchesShell);

// Whether the child's terminal settings show a program reading a hidden
// line: echo off in canonical mode. A full-screen or raw-mode program turns
// canonical mode off as well and does not count; without attributes (no
// child, no descriptor, the read failed) nothing counts.
bool isEchoOff(const std::optional<struct termios> &attributes);

// The secret-answer decision apart from its two costly inputs.
struct SecretAnswerSignals {
    bool isRunning = false;
    bool isAtPrompt = false;
    bool activationPending = false; // a remote activation waits for its first prompt
    bool armedQuestion = false;     // the remote prompt detector last saw a question
};

// Whether the running program waits for a secret answer. `echoOff` and
// `asksSecret` are only asked when the cheaper signals leave it open, in
// that order.
bool awaitsSecretAnswer(const SecretAnswerSignals &inputs, const std::function<bool()> &echoOff,
                        const std::function<bool()> &asksSecret);

// Font sizes a session accepts, in logical pixels.
inline constexpr double kMinimumFontSize = 10;
inline constexpr double kMaximumFontSize = 28;

// `size` within the accepted range; a size that is not a number gives the
// smallest.
double clampedFontSize(double size);
// The size after a signed step; a step that is not a number keeps the
// current size.
double adjustedFontSize(double current, double step);

} // namespace ovix
