/*
 * Names the presentation cases and works out the consequences of a single presentation change that
 * need no other session state. The session's setter only carries those consequences out.
 */
#include "Terminal/TerminalPresentation.h"

#include <array>

namespace ovix {

namespace {

// Kept in declaration order so that every case can be iterated; a new case belongs here and in
// presentationName.
constexpr std::array kAllPresentations{
    TerminalPresentation::starting, TerminalPresentation::prompt, TerminalPresentation::foreground,
    TerminalPresentation::raw,      TerminalPresentation::exited,
};

} // namespace

std::span<const TerminalPresentation> allTerminalPresentations()
{
    return kAllPresentations;
}

const char *presentationName(TerminalPresentation presentation)
{
    switch (presentation) {
    case TerminalPresentation::starting:
        return "starting";
    case TerminalPresentation::prompt:
        return "prompt";
    case TerminalPresentation::foreground:
        return "foreground";
    case TerminalPresentation::raw:
        return "raw";
    case TerminalPresentation::exited:
        return "exited";
    }
    return "?";
}

bool PresentationChange::resetsUserFocus() const
{
    // Only the change from starting to raw keeps the user's focus; even raw to raw resets it.
    return !(from == TerminalPresentation::starting && to == TerminalPresentation::raw);
}

SecretStateOnEntry PresentationChange::secretState() const
{
    // prompt and exited clear the state; every other case falls through to recheck.
    switch (to) {
    case TerminalPresentation::prompt:
    case TerminalPresentation::exited:
        return SecretStateOnEntry::clear;
    case TerminalPresentation::starting:
    case TerminalPresentation::foreground:
    case TerminalPresentation::raw:
        break;
    }
    return SecretStateOnEntry::recheck;
}

} // namespace ovix
