/*
 * Builds the values and callbacks one tab's assistant conversation uses, and keeps an assistant
 * panel in step with them. assistantActions() takes a snapshot from the workspace, the tab and its
 * terminal session, and wraps workspace calls in callbacks. After calls that may move the bar or
 * the keyboard, those callbacks ask the input coordinator to reconcile. wireAssistantActions()
 * turns every signal that can change that snapshot into assistantActionsChanged(), and
 * followPanel() answers each emission by handing the panel a freshly built set of actions.
 */
#include "UI/Composer/TerminalTabContent.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantContextBuilder.h"
#include "Assistant/AssistantPreferences.h"
#include "Assistant/AssistantSuggestions.h"
#include "Support/RawText.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantPanel.h"
#include "UI/Assistant/AssistantTabRemedies.h"
#include "UI/Composer/InputCoordinator.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

namespace ovix {

AssistantConversationActions TerminalTabContent::assistantActions()
{
    // Local references let the callbacks capture the workspace and tab themselves rather than
    // `this`, so they keep working after this view is gone as long as the tab and workspace live.
    Workspace &workspace = m_workspace;
    TerminalTab &tab = m_tab;
    TerminalSession &session = tab.session();
    InputCoordinator *input = m_environment.input;
    // After an action that moved the bar or the keyboard, the owner follows.
    const auto reconcile = [input, &tab] {
        if (input)
            input->reconcile(&tab, true, false);
    };

    AssistantConversationActions actions;
    actions.canInsert = workspace.canInsertAssistantCommand(tab);
    actions.canExecute = workspace.canExecuteAssistantCommand(tab);
    actions.insert = [&workspace, &tab, reconcile](const QString &command) {
        if (workspace.insertAssistantCommand(command, tab))
            reconcile();
    };
    actions.requestExecute = [&workspace, &tab, reconcile](const QString &command) {
        // The keyboard owner is reconciled only when the request went through and the agent is on;
        // otherwise the request is left to the workspace alone.
        if (workspace.requestAssistantExecution(command, tab) && tab.agentEnabled())
            reconcile();
    };
    actions.pendingExecution = tab.pendingExecution();
    const QString &folder = session.workingDirectory();
    // For example, host "box" with an empty working directory reads "box · ~"; a non-empty folder
    // is passed through rawtext::shown first.
    actions.executionPlace = session.host() + QStringLiteral(" · ") + (folder.isEmpty() ? QStringLiteral("~") : rawtext::shown(folder));
    actions.confirmExecution = [&workspace, &tab, reconcile] {
        if (workspace.confirmAssistantExecution(tab))
            reconcile();
    };
    actions.cancelExecution = [&workspace, &tab] { workspace.cancelAssistantExecution(tab); };

    // Only the single newest eligible block feeds the suggestions; with no block at all, the
    // suggestions are built from nullopt.
    const QList<Block> newest = AssistantContextBuilder::recentEligibleBlocks(workspace.assistantContextSource(tab), 1);
    actions.suggestions = AssistantSuggestions::suggestions(newest.isEmpty() ? std::nullopt
                                                                             : std::optional(newest.constLast()));
    actions.useSuggestion = [&workspace, &tab, reconcile](const QString &text) {
        // Written into the bar, not sent: the user may edit it first.
        tab.assistantComposer().replace(text);
        // Takes the commands kind out of the removed set and marks the last command as added, so
        // the draft no longer leaves commands out.
        AssistantContextDraft draft = tab.contextDraft();
        draft.removed.remove(AssistantContextKind::commands);
        draft.lastCommandAdded = true;
        tab.setContextDraft(draft);
        workspace.perform(AssistantPanelAction::chooseAssistant);
        reconcile();
    };

    actions.canRetry = AssistantTabRemedies::canRetry(tab);
    // The button that was pressed goes away with the error: the keyboard
    // goes back to the bar that holds the question, not to the answer text.
    actions.retry = [&workspace, &tab, reconcile] {
        // Retry resubmits the tab in assistant mode rather than replaying any stored request.
        workspace.submit(tab, ComposerMode::assistant);
        reconcile();
    };
    actions.removeContext = [&tab] { AssistantTabRemedies::removeContext(tab); };
    // openSettings is copied into the callback, so it does not read this view's environment later.
    actions.openProviderSettings = [&tab, open = m_environment.openSettings] {
        AssistantTabRemedies::openProviderSettings(tab, open);
    };

    actions.queued = tab.queuedAssistantMessages();
    actions.removeQueued = [&workspace, &tab](const QUuid &id) { workspace.removeQueuedAssistantMessage(id, tab); };
    actions.sendQueuedNow = [&workspace, &tab](const QUuid &id) { workspace.sendQueuedAssistantMessageNow(id, tab); };

    actions.agentEnabled = tab.agentEnabled();
    actions.agentCommandRuns = tab.agentCommand().has_value();
    // Flips the agent to the opposite of its current state and passes the outcome to
    // presentAgentOutcome.
    actions.toggleAgent = [&workspace, &tab] {
        workspace.presentAgentOutcome(workspace.setAgent(!tab.agentEnabled(), tab), tab);
    };
    actions.agentAvailability = workspace.agentSwitchAvailability(tab);
    actions.agentSignedIn = [&workspace, &tab](const AccountUser &user) { workspace.agentSignedIn(user, tab); };
    return actions;
}

void TerminalTabContent::wireAssistantActions()
{
    // Whatever the actions read: the conversation renders them anew.
    const auto changed = [this] { Q_EMIT assistantActionsChanged(); };
    TerminalSession &session = m_tab.session();
    // Each connection uses this view as its context, so all of them end when the view is
    // destroyed.
    for (auto signal : {&TerminalSession::presentationChanged, &TerminalSession::awaitsSecretAnswerChanged,
                        &TerminalSession::isRunningChanged, &TerminalSession::hostChanged,
                        &TerminalSession::workingDirectoryChanged, &TerminalSession::blocksRevisionChanged})
        connect(&session, signal, this, changed);
    for (auto signal : {&TerminalTab::outboxChanged, &TerminalTab::pendingExecutionChanged, &TerminalTab::agentChanged,
                        &TerminalTab::modeChanged, &TerminalTab::imagesChanged})
        connect(&m_tab, signal, this, changed);
    connect(&m_tab.assistantComposer(), &ComposerSession::isBlankChanged, this, changed);
    connect(&m_workspace, &Workspace::profilesChanged, this, changed);
    // The preferences and the account are optional; when either is missing, its signal is simply
    // not followed.
    if (AssistantPreferences *preferences = m_workspace.assistantPreferences)
        connect(preferences, &AssistantPreferences::useOVIXAIChanged, this, changed);
    if (AccountStore *account = m_environment.account)
        connect(account, &AccountStore::stateChanged, this, changed);
}

void TerminalTabContent::followPanel(QWidget *made)
{
    // Any widget that is not an AssistantPanel gets no actions and no connections.
    auto *panel = qobject_cast<AssistantPanel *>(made);
    if (!panel)
        return;
    panel->setActions(assistantActions());
    // Having the panel as context ends the connection as soon as either the panel or this view
    // goes away.
    connect(this, &TerminalTabContent::assistantActionsChanged, panel,
            [this, panel] { panel->setActions(assistantActions()); });
    // Whether our own service answers depends on the account.
    if (AccountStore *account = m_environment.account) {
        // The configuration is refreshed only on account changes, not on every
        // assistantActionsChanged().
        connect(account, &AccountStore::stateChanged, panel,
                [this, panel] { panel->setConfiguration(m_workspace.assistantConfiguration(m_tab)); });
    }
}

} // namespace ovix
