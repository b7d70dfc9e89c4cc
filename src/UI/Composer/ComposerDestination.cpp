/*
 * Maps the picker's three destinations to titles and to the tab's state without storing them.
 * Reading derives the destination from the tab's mode, its agent flag and whether the provider
 * supports an agent. Writing changes that state through workspace actions or through the caller's
 * callback.
 */
#include "UI/Composer/ComposerDestination.h"

#include "Models/AssistantProvider.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

namespace ovix {

QString title(ComposerDestination destination)
{
    switch (destination) {
    case ComposerDestination::terminal: return QStringLiteral("Terminal");
    case ComposerDestination::assistant: return QStringLiteral("Assistente");
    case ComposerDestination::agent: return QStringLiteral("Agente");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

namespace DestinationBinding {

bool writesToAgent(const Workspace &workspace, const TerminalTab &tab)
{
    return tab.mode() == ComposerMode::assistant && tab.agentEnabled()
        && supportsAgent(workspace.assistantConfiguration(tab).provider);
}

ComposerDestination read(const Workspace &workspace, const TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::terminal)
        return ComposerDestination::terminal;
    // Assistant mode reads as assistant when the agent flag is off, and also when it is on but the
    // provider cannot run an agent.
    return writesToAgent(workspace, tab) ? ComposerDestination::agent : ComposerDestination::assistant;
}

bool write(ComposerDestination destination, Workspace &workspace, TerminalTab &tab,
           const std::function<bool()> &turnAgentOn)
{
    switch (destination) {
    case ComposerDestination::terminal:
        workspace.perform(AssistantPanelAction::chooseTerminal);
        return true;
    case ComposerDestination::assistant:
        // Switching the agent off first makes the tab read back as assistant rather than agent.
        if (tab.agentEnabled())
            tab.setAgentEnabled(false);
        workspace.perform(AssistantPanelAction::chooseAssistant);
        return true;
    case ComposerDestination::agent:
        // An empty callback means agent mode cannot be switched on here, so the picker gets false.
        return turnAgentOn && turnAgentOn();
    }
    return false;
}

} // namespace DestinationBinding

} // namespace ovix
