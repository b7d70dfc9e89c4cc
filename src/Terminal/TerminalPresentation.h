#pragma once

#include <cstdint>
#include <span>

namespace ovix {

// What a session's terminal shows now.
enum class TerminalPresentation : std::uint8_t {
    starting,   // the process is being started; no prompt reported yet
    prompt,     // the shell is at an integrated prompt; the input bar writes commands
    foreground, // a command runs
    raw,        // the terminal is used directly (no integration, continuation line, activation)
    exited,     // the process has ended
};

std::span<const TerminalPresentation> allTerminalPresentations();

// The case's name, for logs and test messages.
const char *presentationName(TerminalPresentation presentation);

// What the secret-answer state does when a presentation is entered: at a
// prompt or after the end nobody can be asking, elsewhere it is judged again.
enum class SecretStateOnEntry : std::uint8_t { recheck, clear };

// The consequences of one presentation write that do not depend on the rest
// of the session, so the session's setter only carries them out.
struct PresentationChange {
    TerminalPresentation from;
    TerminalPresentation to;

    // A shell that turns out not to be integrated has not changed what the
    // user was doing, so the user's turn to the terminal survives that one
    // change; every other write (also one that keeps the value) resets it.
    bool resetsUserFocus() const;
    SecretStateOnEntry secretState() const;
    // Outside `foreground` there is no command that could open a remote shell
    // or run long, and the owner hears that the foreground ended.
    bool endsForeground() const { return to != TerminalPresentation::foreground; }

    friend bool operator==(const PresentationChange &, const PresentationChange &) = default;
};

} // namespace ovix
