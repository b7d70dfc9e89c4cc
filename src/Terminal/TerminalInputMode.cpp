/*
 * Decides where a tab's keys go, and holds the small pure rules around that decision. mode() ranks
 * the session's signals in a fixed order and returns the first that applies. inputModeEffects
 * turns the chosen mode into settings for the view. The helper functions answer whether a program
 * can take input, whether a secret answer is awaited, how image pastes are numbered and which font
 * sizes are accepted. None of them keep state: the caller passes in everything each time.
 */
#include "Terminal/TerminalInputMode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ovix {

namespace {

using Reason = TerminalInputMode::ProgramReason;

// Listed in declaration order so that every reason can be iterated; a new reason belongs here and
// in programReasonName.
constexpr std::array kAllReasons{
    Reason::foregroundCommand, Reason::alternateScreen, Reason::userFocusedTerminal,
    Reason::secretPrompt,      Reason::awaitingRemotePrompt,
};

} // namespace

std::span<const TerminalInputMode::ProgramReason> allProgramReasons()
{
    return kAllReasons;
}

const char *programReasonName(TerminalInputMode::ProgramReason reason)
{
    switch (reason) {
    case Reason::foregroundCommand:
        return "foregroundCommand";
    case Reason::alternateScreen:
        return "alternateScreen";
    case Reason::userFocusedTerminal:
        return "userFocusedTerminal";
    case Reason::secretPrompt:
        return "secretPrompt";
    case Reason::awaitingRemotePrompt:
        return "awaitingRemotePrompt";
    }
    // Reached only for a value outside the enum, such as one cast from an integer.
    return "?";
}

QString TerminalInputMode::name() const
{
    if (!m_reason)
        return QStringLiteral("composer");
    return QStringLiteral("program(%1)").arg(QLatin1String(programReasonName(*m_reason)));
}

TerminalInputMode TerminalInputSignals::mode() const
{
    // First matching row wins. A secret question outranks the prompt: the
    // answer must never be typed into the input bar, where it would be shown
    // and kept in history.
    if (!isRunning)
        return TerminalInputMode::composer();
    if (awaitsSecretAnswer)
        return TerminalInputMode::program(Reason::secretPrompt);
    if (isAtPrompt)
        return TerminalInputMode::composer();
    if (isAlternateScreenActive)
        return TerminalInputMode::program(Reason::alternateScreen);
    // Because the first matching row wins, a running session with both longRunningCommand and
    // userFocusedTerminal set reports foregroundCommand.
    if (longRunningCommand)
        return TerminalInputMode::program(Reason::foregroundCommand);
    if (isAwaitingAutoIntegration)
        return TerminalInputMode::program(Reason::awaitingRemotePrompt);
    if (userFocusedTerminal)
        return TerminalInputMode::program(Reason::userFocusedTerminal);
    return TerminalInputMode::composer();
}

InputModeEffects inputModeEffects(const TerminalInputMode &mode, TerminalPresentation presentation,
                                  bool wasProgramMode)
{
    InputModeEffects effects;
    effects.userInput = mode.isProgram();
    // Follows the presentation, not the mode, so it is set exactly when the shell is at its
    // prompt.
    effects.composerActive = presentation == TerminalPresentation::prompt;
    effects.caretHidden = mode.isComposer();
    // True only when moving from a program mode to the composer.
    effects.restoresUserCursor = wasProgramMode && mode.isComposer();
    return effects;
}

bool programCanTakeInput(bool isRunning, TerminalPresentation presentation)
{
    return isRunning && presentation != TerminalPresentation::prompt;
}

ImagePasteEvent ImagePasteEvent::following(const std::optional<ImagePasteEvent> &previous, bool delivered)
{
    // Ids start at 1 and go up by one; for example, a previous id of 3 gives 4. The delivered flag
    // is copied as passed.
    return {previous ? previous->id + 1 : 1, delivered};
}

bool longRunningStillApplies(bool isRunning, TerminalPresentation presentation, bool foregroundLaunchesShell)
{
    return isRunning && presentation == TerminalPresentation::foreground && !foregroundLaunchesShell;
}

bool isEchoOff(const std::optional<struct termios> &attributes)
{
    if (!attributes)
        return false;
    // Masks both bits and requires ICANON set with ECHO clear. A password read (ICANON only)
    // counts; a raw program (neither bit) and a normal shell read (both bits) do not.
    return (attributes->c_lflag & (ECHO | ICANON)) == ICANON;
}

bool awaitsSecretAnswer(const SecretAnswerSignals &inputs, const std::function<bool()> &echoOff,
                        const std::function<bool()> &asksSecret)
{
    if (!inputs.isRunning || inputs.isAtPrompt || inputs.activationPending)
        return false;
    // Short-circuits: echoOff runs only when no question is armed, and asksSecret only when
    // echoOff answers false. An empty function counts as false.
    return inputs.armedQuestion || (echoOff && echoOff()) || (asksSecret && asksSecret());
}

double clampedFontSize(double size)
{
    // NaN fails every comparison, so std::clamp would return it unchanged; it is mapped to the
    // minimum here.
    if (std::isnan(size))
        return kMinimumFontSize;
    return std::clamp(size, kMinimumFontSize, kMaximumFontSize);
}

double adjustedFontSize(double current, double step)
{
    const double base = clampedFontSize(current);
    // The current size is clamped first, so only the step can make the sum NaN, for example a NaN
    // step or infinities of opposite sign. For example, 27 plus a step of 2 gives 29, which clamps
    // to 28.
    const double next = base + step;
    if (std::isnan(next))
        return base;
    return clampedFontSize(next);
}

} // namespace ovix
