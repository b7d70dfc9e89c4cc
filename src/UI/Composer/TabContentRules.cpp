/*
 * Derives the tab view's state from a tab, its session and the workspace using only reads: which
 * bottom layer shows, whether the connection state covers the input bar, whether a draft can be
 * sent, and which placeholder applies. The layer rules work on a LayerFacts snapshot, so they can
 * be evaluated from plain values; the tab overloads only build that snapshot and forward it.
 * Several rules build on each other, for example canSubmit and placeholder both go through
 * secretAnswer, which goes through answerBlocker.
 */
#include "UI/Composer/TabContentRules.h"

#include "Terminal/TerminalSession.h"
#include "UI/Composer/ComposerDestination.h"
#include "UI/Composer/TabHistoryPopover.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <cmath>

namespace ovix::TabContentRules {

namespace {

using Reason = TerminalInputMode::ProgramReason;

} // namespace

LayerFacts LayerFacts::of(const TerminalTab &tab)
{
    const TerminalSession &session = tab.session();
    return {tab.mode(), tab.keyboardInTerminalForAgent(), session.isRunning(), session.inputMode(),
            session.connectionPhase()};
}

BottomBarLayer bottomLayer(const LayerFacts &facts)
{
    // A keyboard handed to the terminal for the agent overrides every other fact, even assistant
    // mode or an ended session.
    if (facts.keyboardInTerminalForAgent)
        return BottomBarLayer::program;
    // Assistant mode or an ended shell always keeps the typing layer. The program reasons below
    // apply only to a running terminal-mode session.
    if (facts.mode != ComposerMode::terminal || !facts.isRunning)
        return BottomBarLayer::typing;
    const std::optional<Reason> reason = facts.inputMode.programReason();
    if (!reason)
        return BottomBarLayer::typing;
    switch (*reason) {
    case Reason::foregroundCommand:
    case Reason::alternateScreen:
    case Reason::userFocusedTerminal:
        return BottomBarLayer::program;
    case Reason::secretPrompt:
        // A password asked while connecting is answered in the terminal,
        // with the connection still shown in the bar.
        if (std::holds_alternative<ConnectionPhase::Connecting>(facts.phase.value())
            || std::holds_alternative<ConnectionPhase::AwaitingAnswer>(facts.phase.value())
            || std::holds_alternative<ConnectionPhase::WithoutIntegration>(facts.phase.value()))
            return BottomBarLayer::typing;
        // In every other connection phase, a secret prompt is answered through the program bar.
        return BottomBarLayer::program;
    case Reason::awaitingRemotePrompt:
        return BottomBarLayer::typing;
    }
    return BottomBarLayer::typing;
}

BottomBarLayer bottomLayer(const TerminalTab &tab)
{
    return bottomLayer(LayerFacts::of(tab));
}

bool showsConnectionState(const LayerFacts &facts)
{
    // True only when a running terminal-mode session is out of composer input mode but the typing
    // layer was still chosen. In that case the bar shows the connection instead of an editable
    // draft.
    return facts.mode == ComposerMode::terminal && facts.isRunning && !facts.inputMode.isComposer()
        && bottomLayer(facts) == BottomBarLayer::typing;
}

bool showsConnectionState(const TerminalTab &tab)
{
    return showsConnectionState(LayerFacts::of(tab));
}

bool typingLayerHasComposer(const TerminalTab &tab)
{
    return tab.mode() == ComposerMode::assistant || tab.session().isRunning();
}

qreal automaticComposerHeight(qreal measured, qreal lineHeight, qreal tabHeight)
{
    if (tabHeight <= 0)
        return measured;
    return std::min(measured, std::max(lineHeight, std::floor(0.3 * tabHeight)));
}

bool agentCommandRunning(const TerminalTab &tab)
{
    return tab.mode() == ComposerMode::assistant && tab.agentCommand().has_value();
}

bool turnActive(const TerminalTab &tab)
{
    return tab.mode() == ComposerMode::assistant && tab.assistantTurnActive();
}

std::optional<AnswerBlocker> answerBlocker(const TerminalTab &tab)
{
    if (!agentCommandRunning(tab))
        return std::nullopt;
    // Only a running agent command in assistant mode is checked. The workspace classifies the
    // current assistant draft, and any blocker other than a secret answer maps to multiline.
    const auto blocker = Workspace::agentAnswerBlocker(tab.assistantComposer().text(), tab);
    if (!blocker)
        return std::nullopt;
    return *blocker == Workspace::AgentAnswerBlocker::secretAnswer ? AnswerBlocker::secretPrompt
                                                                    : AnswerBlocker::multiline;
}

bool secretAnswer(const TerminalTab &tab)
{
    // A terminal-mode tab counts its session's secret prompt. Otherwise only the agent command's
    // blocker decides.
    if (tab.mode() == ComposerMode::terminal && tab.session().awaitsSecretAnswer())
        return true;
    return answerBlocker(tab) == AnswerBlocker::secretPrompt;
}

bool offersIntegration(const TerminalTab &tab, const std::optional<Profile> &profile)
{
    const TerminalSession &session = tab.session();
    if (tab.mode() != ComposerMode::terminal || !session.canOfferShellIntegration())
        return false;
    const bool hasTarget = profile && !profile->sshTarget.trimmed().isEmpty();
    const bool awaited = session.isAwaitingAutoIntegration();
    // With an SSH target or an awaited auto-integration, the offer depends only on nothing being
    // awaited: a target with no wait gives true, and a target with a wait gives false. Only a
    // profile without a target and with nothing awaited defers to the session's remote offer.
    if (hasTarget || awaited)
        return !awaited;
    return session.offersRemoteIntegration();
}

QList<CommandRecord> contextHistory(const TerminalTab &tab)
{
    return TabHistoryPopover::contextHistory(tab.history(), tab.profileID(), tab.session().historyContext());
}

bool canSubmit(const TerminalTab &tab)
{
    const TerminalSession &session = tab.session();
    if (tab.mode() == ComposerMode::terminal) {
        // A blank line may go to a running program, never to the prompt.
        return session.isRunning() && !secretAnswer(tab) && session.inputMode().isComposer()
            && !session.isIntegrationInFlight()
            && (session.presentation() != TerminalPresentation::prompt || !tab.draftIsBlank());
    }
    // In assistant mode, a pending secret answer blocks sending whatever the draft holds.
    if (secretAnswer(tab))
        return false;
    // Text or images can be sent even during an active turn. An empty draft can still flush the
    // outbox, but only when no turn is running.
    if (!tab.draftIsBlank() || !tab.images().empty())
        return true;
    if (tab.assistantTurnActive())
        return false;
    return !tab.outbox().empty();
}

std::optional<ComposerHints::Placeholder> placeholder(const TerminalTab &tab, const Workspace &workspace)
{
    // Feeds the placeholder the same secret-answer and turn rules that decide the send button.
    return ComposerHints::placeholder(tab.draftIsEmpty(), secretAnswer(tab), turnActive(tab),
                                      DestinationBinding::writesToAgent(workspace, tab), tab.mode());
}

} // namespace ovix::TabContentRules
