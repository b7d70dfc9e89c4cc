// Placeholders until the history and assistant operations land; this file
// goes when they do.

#include "Workspace/Workspace.h"

namespace ovix {

// Does nothing with the tab; none of the shown calls has any effect on workspace state, and each
// one that takes a `done` callback calls it before returning.
void Workspace::reloadHistory(TerminalTab &) {}
// Calls `done` at once, on the caller's own stack, with no page. A caller that expects the answer
// later gets it before this call returns.
void Workspace::historyEntries(const std::optional<QUuid> &, const QString &, int, int,
                               std::function<void(std::optional<HistoryPage>)> done)
{
    done(std::nullopt);
}
// Removes nothing and reports no removed rows, so a caller has nothing to hand back to
// restoreHistory.
void Workspace::removeHistory(const QList<QUuid> &, std::function<void(std::optional<QList<StoredHistoryRow>>)> done)
{
    done(std::nullopt);
}
// Reports failure straight away through `done`; clearHistoryAndWait below answers the same way.
void Workspace::restoreHistory(const QList<StoredHistoryRow> &, std::function<void(bool)> done) { done(false); }
void Workspace::clearHistory(const QUuid &) {}
void Workspace::clearHistoryAndWait(const QUuid &, std::function<void(bool)> done) { done(false); }
void Workspace::cancelHistoryWork(const std::optional<QUuid> &) {}
void Workspace::refreshHistoryConsumers() {}
void Workspace::deleteHistory(const QUuid &) {}
void Workspace::refreshSuggestions() {}
void Workspace::acceptSuggestion() {}
void Workspace::previousHistory() {}
void Workspace::nextHistory() {}
void Workspace::submitToAssistant(TerminalTab &, bool) {}
void Workspace::sendQueuedAssistantMessageNow(const QUuid &, TerminalTab &) {}
void Workspace::removeQueuedAssistantMessage(const QUuid &, TerminalTab &) {}
void Workspace::returnUnsentAssistantMessage(TerminalTab &) {}
// Returns false, so the agent command is never treated as answered, and agentAnswerBlocker reports
// no blocker.
bool Workspace::answerAgentCommand(TerminalTab &) { return false; }
std::optional<Workspace::AgentAnswerBlocker> Workspace::agentAnswerBlocker(const QString &, const TerminalTab &)
{
    return std::nullopt;
}
// The assistant queries below give fixed answers: never inline, no consent needed, and a
// default-constructed configuration.
bool Workspace::agentWorksInline(const TerminalTab &) const { return false; }
void Workspace::perform(AssistantPanelAction) {}
void Workspace::reconcileAssistantPanel() {}
bool Workspace::assistantNeedsContextConsent(const TerminalTab &) const { return false; }
void Workspace::grantAssistantContextConsent(TerminalTab &) {}
void Workspace::sendAssistantMessageWithoutTerminalText(TerminalTab &) {}
AssistantConfiguration Workspace::assistantConfiguration(const TerminalTab &) const { return {}; }
void Workspace::startNextAssistantMessage(TerminalTab &) {}
void Workspace::assistantMessageEnded(const QUuid &, AssistantSendOutcome, TerminalTab &) {}
void Workspace::interruptAssistantTurn(TerminalTab &) {}
void Workspace::returnToAssistantBar(const OutgoingAssistantMessage &, TerminalTab &) {}

} // namespace ovix
