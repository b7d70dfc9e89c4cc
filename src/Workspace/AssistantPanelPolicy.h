#pragma once

#include "Support/RawValue.h"

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// Every way of showing or hiding a window's assistant panel and of moving
// the selected tab's input bar between terminal and assistant.
enum class AssistantPanelAction : std::uint8_t {
    toggle,            // open the panel on the assistant, or close it
    toggleVisibility,  // open or close the panel; opening keeps the bar's destination
    toggleDestination, // move the bar between terminal and assistant
    chooseTerminal,    // put the bar on the terminal
    chooseAssistant,   // put the bar on the assistant
};

template <>
inline std::span<const AssistantPanelAction> allCases<AssistantPanelAction>()
{
    static constexpr std::array kAll{AssistantPanelAction::toggle, AssistantPanelAction::toggleVisibility,
                                     AssistantPanelAction::toggleDestination, AssistantPanelAction::chooseTerminal,
                                     AssistantPanelAction::chooseAssistant};
    return kAll;
}

// The two facts the actions change: whether the window's panel is shown,
// and whether the selected tab's bar writes to the assistant.
struct AssistantPanelState {
    bool shown = false;
    bool targetsAssistant = false;

    friend bool operator==(const AssistantPanelState &, const AssistantPanelState &) = default;
};

// The rule that turns an action and the current facts into new ones. Pure;
// the workspace reads the facts, applies the rule and stores the result.
struct AssistantPanelPolicy {
    // `assistantWithoutPanel`: the selected tab's agent works inline in the
    // terminal, so its bar may stay on the assistant with the panel closed.
    // Any other bar on the assistant counts as showing the panel.
    static AssistantPanelState apply(AssistantPanelAction action, AssistantPanelState state,
                                     bool assistantWithoutPanel);
};

} // namespace ovix
