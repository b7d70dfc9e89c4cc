#pragma once

#include "Account/AccountSession.h"
#include "Account/AgentSwitchAvailability.h"
#include "Workspace/TerminalTab.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace ovix {

// One tab's values and callbacks as its conversation sees them. The tab's
// view builds a fresh one whenever it renders; every callback acts on that
// tab. A plain value: copying it copies the callbacks.
struct AssistantConversationActions {
    bool canInsert = false;
    bool canExecute = false;
    // Put a suggested command into the terminal's bar, or ask to run it.
    std::function<void(const QString &command)> insert;
    std::function<void(const QString &command)> requestExecute;

    // The command waiting for the user's confirmation, and where it would run.
    std::optional<QString> pendingExecution;
    QString executionPlace;
    std::function<void()> confirmExecution;
    std::function<void()> cancelExecution;

    // Questions about the newest finished command, for the empty state.
    QStringList suggestions;
    std::function<void(const QString &text)> useSuggestion;

    // The error line's remedies.
    bool canRetry = false;
    std::function<void()> retry;
    std::function<void()> removeContext;
    // Opens the settings where what the error names is set; absent: the
    // header's settings.
    std::function<void()> openProviderSettings;

    // Messages still waiting in the tab's queue, oldest first.
    std::vector<OutgoingAssistantMessage> queued;
    std::function<void(const QUuid &id)> removeQueued;
    std::function<void(const QUuid &id)> sendQueuedNow;

    bool agentEnabled = false;
    // The shell still runs a command the agent typed.
    bool agentCommandRuns = false;
    // Absent: the conversation shows no agent switch.
    std::function<void()> toggleAgent;
    AgentSwitchAvailability agentAvailability = AgentSwitchAvailability::available;
    std::function<void(const AccountUser &user)> agentSignedIn;
};

} // namespace ovix
