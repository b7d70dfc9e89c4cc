// The workspace's operations between one tab and its assistant, beside the
// outbox: the answer to the consent question, a suggested command put into
// the terminal bar or run after the user confirmed it, and the agent switch.
//
// Main thread only. Nothing here posts a notice: refusals come back as the
// results, and the views keep their buttons off through the can-tests.

#include "Workspace/Workspace.h"

#include "Assistant/AssistantCommand.h"
#include "Assistant/AssistantPreferences.h"
#include "Models/AssistantProvider.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QPointer>

namespace ovix {

namespace {

bool isBlankCommand(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// --- consent ---

void Workspace::grantAssistantContextConsent(TerminalTab &tab)
{
    assistantPreferences->setContextConsent(true);
    tab.setContextConsentPending(false);
    submit(tab, ComposerMode::assistant);
}

void Workspace::sendAssistantMessageWithoutTerminalText(TerminalTab &tab)
{
    tab.setContextConsentPending(false);
    // For this one submission only: consent stays not given.
    QPointer<TerminalTab> weakTab(&tab);
    tab.sendsWithoutTerminalTextOnce = true;
    submit(tab, ComposerMode::assistant);
    if (weakTab)
        weakTab->sendsWithoutTerminalTextOnce = false;
}

// --- suggested commands ---

bool Workspace::canInsertAssistantCommand(const TerminalTab &tab) const
{
    const TerminalSession &session = tab.session();
    return (session.isRunning() || session.presentation() == TerminalPresentation::prompt)
        && !session.awaitsSecretAnswer();
}

bool Workspace::insertAssistantCommand(const QString &command, TerminalTab &tab)
{
    if (!canInsertAssistantCommand(tab) || command.isEmpty())
        return false;
    // Into the bar only: the user reads it and presses Return.
    tab.terminalComposer().replace(command);
    if (&tab == selectedTab())
        perform(AssistantPanelAction::chooseTerminal);
    else
        tab.setMode(ComposerMode::terminal);
    return true;
}

bool Workspace::canExecuteAssistantCommand(const TerminalTab &tab) const
{
    const TerminalSession &session = tab.session();
    return session.presentation() == TerminalPresentation::prompt && !session.awaitsSecretAnswer()
        && tab.terminalComposer().isBlank() && !tab.pendingExecution();
}

bool Workspace::requestAssistantExecution(const QString &command, TerminalTab &tab)
{
    const QString text = AssistantCommand::runnableText(command);
    if (!canExecuteAssistantCommand(tab) || isBlankCommand(text) || AssistantCommand::executionBlock(text))
        return false;
    tab.setPendingExecution(text);
    // An active agent on a provider that runs it needs no confirmation.
    if (agentIsActive(tab) && supportsAgent(assistantConfiguration(tab).provider))
        return confirmAssistantExecution(tab);
    return true;
}

bool Workspace::confirmAssistantExecution(TerminalTab &tab)
{
    const std::optional<QString> pending = tab.pendingExecution();
    if (!pending)
        return false;
    tab.setPendingExecution(std::nullopt);
    // Checked again: the tab may have lost the selection, a command may have
    // started or the bar may have got text since the request.
    if (AssistantCommand::executionBlock(*pending) || &tab != selectedTab() || !canExecuteAssistantCommand(tab))
        return false;

    const ComposerMode mode = tab.mode();
    tab.terminalComposer().replace(*pending);
    tab.setMode(ComposerMode::terminal);
    submit(tab, tab.mode());
    tab.setMode(mode);
    return true;
}

void Workspace::cancelAssistantExecution(TerminalTab &tab)
{
    tab.setPendingExecution(std::nullopt);
}

// --- the agent switch ---

bool Workspace::agentIsActive(const TerminalTab &tab) const
{
    return tab.agentEnabled() && tab.mode() == ComposerMode::assistant;
}

AgentSwitchAvailability Workspace::agentSwitchAvailability(const TerminalTab &tab) const
{
    if (supportsAgent(assistantConfiguration(tab).provider))
        return AgentSwitchAvailability::available;
    if (!accountUser || !accountUser())
        return AgentSwitchAvailability::needsSignIn;
    return AgentSwitchAvailability::offerOVIXAI;
}

AgentToggleOutcome Workspace::setAgent(bool on, TerminalTab &tab)
{
    if (!on) {
        // The bar leaves the assistant while the agent is still on, so an
        // inline agent's tab does not open the panel on its way out.
        choose(ComposerMode::terminal, tab);
        tab.setAgentEnabled(false);
        return AgentToggleOutcome::off;
    }
    const AgentSwitchAvailability availability = agentSwitchAvailability(tab);
    if (availability == AgentSwitchAvailability::needsSignIn)
        return AgentToggleOutcome::needsSignIn;
    if (availability == AgentSwitchAvailability::offerOVIXAI)
        assistantPreferences->setUseOVIXAI(true);
    tab.setAgentEnabled(true);
    choose(ComposerMode::assistant, tab);
    if (agentMayIntegrate(tab.session()))
        tab.session().enableShellIntegration();
    return AgentToggleOutcome::on;
}

AgentToggleOutcome Workspace::toggleAgent(TerminalTab &tab)
{
    return setAgent(!agentIsActive(tab), tab);
}

void Workspace::presentAgentOutcome(AgentToggleOutcome outcome, TerminalTab &tab)
{
    if (outcome == AgentToggleOutcome::needsSignIn)
        tab.setAgentSignInPending(true);
}

void Workspace::agentSignedIn(const AccountUser &, TerminalTab &tab)
{
    assistantPreferences->setUseOVIXAI(true);
    setAgent(true, tab);
}

void Workspace::choose(ComposerMode mode, TerminalTab &tab)
{
    if (&tab == selectedTab()) {
        perform(mode == ComposerMode::assistant ? AssistantPanelAction::chooseAssistant
                                                : AssistantPanelAction::chooseTerminal);
        return;
    }
    tab.setMode(mode);
    reconcileAssistantPanel();
}

} // namespace ovix
