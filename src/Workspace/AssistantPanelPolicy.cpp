/*
 * Maps each panel action and the current shown and destination facts to new facts. A bar on the
 * assistant counts as a shown panel unless the agent works inline.
 */
#include "Workspace/AssistantPanelPolicy.h"

namespace ovix {

AssistantPanelState AssistantPanelPolicy::apply(AssistantPanelAction action, AssistantPanelState state,
                                                bool assistantWithoutPanel)
{
    const bool visible = state.shown || (state.targetsAssistant && !assistantWithoutPanel);
    // Closing keeps the bar on the assistant only for an inline agent.
    const AssistantPanelState closed{false, state.targetsAssistant && assistantWithoutPanel};
    switch (action) {
    case AssistantPanelAction::toggle:
        // Opening by toggle always moves the bar to the assistant.
        return visible ? closed : AssistantPanelState{true, true};
    case AssistantPanelAction::toggleVisibility:
        return visible ? closed : AssistantPanelState{true, state.targetsAssistant};
    case AssistantPanelAction::toggleDestination: {
        const bool targets = !state.targetsAssistant;
        // Moving the bar to the assistant opens the panel unless the agent is inline; moving it
        // away keeps the current visibility.
        return {visible || (targets && !assistantWithoutPanel), targets};
    }
    case AssistantPanelAction::chooseTerminal:
        // Visibility is kept, so a panel shown only because of the bar now reads as shown.
        return {visible, false};
    case AssistantPanelAction::chooseAssistant:
        return {visible || !assistantWithoutPanel, true};
    }
    Q_UNREACHABLE();
}

} // namespace ovix
