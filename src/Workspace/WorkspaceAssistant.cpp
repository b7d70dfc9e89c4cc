// The workspace's side of the assistant: each tab's outbox, sent one
// message at a time through the tab's controller; the panel commands; the
// answer to a command the agent runs.
//
// Main thread only. A send runs as one task per tab, kept in
// m_assistantSubmissionTasks so that an interruption can cancel it; its
// continuations hold the workspace and the tab weakly and end silently
// when either is gone.

#include "Workspace/Workspace.h"

#include "Assistant/AssistantPreferences.h"
#include "Models/AssistantProvider.h"
#include "Support/MainThread.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QPointer>

#include <algorithm>

namespace ovix {

namespace {

// The most images one message carries.
constexpr std::size_t kMaxOutgoingImages = 10;

bool isBlankText(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

using Outbox = std::vector<OutgoingAssistantMessage>;

Outbox::iterator findMessage(Outbox &outbox, const QUuid &messageID)
{
    return std::find_if(outbox.begin(), outbox.end(),
                        [&](const OutgoingAssistantMessage &message) { return message.id == messageID; });
}

// Where a message that must go next is put: behind the one being sent.
Outbox::iterator frontOfQueue(Outbox &outbox)
{
    const bool sending = !outbox.empty() && outbox.front().stage == OutgoingAssistantMessage::Stage::sending;
    return outbox.begin() + (sending ? 1 : 0);
}

// Puts one message back into the tab's assistant bar; answers how many of
// the images did not fit.
std::size_t putBackIntoBar(const OutgoingAssistantMessage &message, TerminalTab &tab)
{
    ComposerSession &bar = tab.assistantComposer();
    if (bar.isBlank()) {
        bar.replace(message.text);
        tab.setContextDraft(message.contextDraft);
    } else if (!isBlankText(message.text)) {
        // The returned message goes above what was typed since.
        bar.replace(message.text + QStringLiteral("\n\n") + bar.text());
    }
    std::vector<ImageAttachment> images = tab.images();
    images.insert(images.end(), message.images.begin(), message.images.end());
    const std::size_t dropped = images.size() > kMaxOutgoingImages ? images.size() - kMaxOutgoingImages : 0;
    images.resize(std::min(images.size(), kMaxOutgoingImages));
    tab.setImages(std::move(images));
    return dropped;
}

void reportDroppedImages(Workspace &workspace, std::size_t dropped, const QUuid &tabID)
{
    if (dropped == 0)
        return;
    const QString message = dropped == 1
        ? QStringLiteral("1 imagem não coube na mensagem e foi descartada.")
        : QStringLiteral("%1 imagens não couberam na mensagem e foram descartadas.").arg(dropped);
    workspace.post(message, Notice::Severity::warning, Notice::Source::input, tabID);
}

} // namespace

// --- the outbox ---

void Workspace::submitToAssistant(TerminalTab &tab, bool now)
{
    const bool profileKnown = std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                                          [&](const Profile &profile) { return profile.id == tab.profileID(); });
    if (!profileKnown)
        return;
    ComposerSession &bar = tab.assistantComposer();
    const std::uint64_t revision = bar.revision();
    const QString text = bar.text();
    const std::vector<ImageAttachment> images = tab.images();

    if (isBlankText(text) && images.empty()) {
        // Return on an empty bar restarts a queue halted by a failed send.
        if (!tab.assistantTurnActive())
            startNextAssistantMessage(tab);
        return;
    }

    tab.clearSuggestion();
    cancelTask(m_suggestionTasks, tab.id());

    if (!tab.sendsWithoutTerminalTextOnce && assistantNeedsContextConsent(tab)) {
        askContextConsentWhenReady(tab);
        return;
    }

    OutgoingAssistantMessage message;
    message.id = QUuid::createUuid();
    message.text = text;
    message.images = images;
    message.contextDraft = tab.contextDraft();
    message.withoutTerminalText = tab.sendsWithoutTerminalTextOnce;
    message.stage = OutgoingAssistantMessage::Stage::queued;

    // Text typed after Return was read stays in the bar.
    if (!bar.isClosed())
        bar.clear(revision);
    tab.setImages({});
    tab.setContextDraft(AssistantContextDraft());

    Outbox outbox = tab.outbox();
    if (!tab.assistantTurnActive()) {
        outbox.insert(outbox.begin(), std::move(message));
        tab.setOutbox(std::move(outbox));
        startNextAssistantMessage(tab);
    } else if (now) {
        outbox.insert(frontOfQueue(outbox), std::move(message));
        tab.setOutbox(std::move(outbox));
        interruptAssistantTurn(tab);
    } else {
        outbox.push_back(std::move(message));
        tab.setOutbox(std::move(outbox));
    }
}

void Workspace::askContextConsentWhenReady(TerminalTab &tab)
{
    // Consent is asked only of a provider that can send: otherwise what is
    // missing shows at once, and the text stays in the bar.
    cancelTask(m_assistantSetupChecks, tab.id());
    if (!assistantSetupCheck) {
        tab.setContextConsentPending(true);
        return;
    }
    auto task = std::make_shared<WorkspaceTask>();
    m_assistantSetupChecks.insert(tab.id(), task);
    assistantSetupCheck(tab.assistant(), assistantConfiguration(tab),
                        [weak = QPointer<Workspace>(this), weakTab = QPointer<TerminalTab>(&tab), task](bool ready) {
                            if (!weak || !weakTab || task->isCancelled() || !weak->holds(weakTab.data()))
                                return;
                            if (weak->m_assistantSetupChecks.value(weakTab->id()) == task)
                                weak->m_assistantSetupChecks.remove(weakTab->id());
                            if (ready)
                                weakTab->setContextConsentPending(true);
                        });
}

void Workspace::startNextAssistantMessage(TerminalTab &tab)
{
    if (tab.assistantTurnActive() || tab.outbox().empty()
        || tab.outbox().front().stage != OutgoingAssistantMessage::Stage::queued || !holds(&tab))
        return;
    Outbox outbox = tab.outbox();
    outbox.front().stage = OutgoingAssistantMessage::Stage::sending;
    tab.setOutbox(outbox);
    const OutgoingAssistantMessage message = outbox.front();
    const AssistantConfiguration configuration = assistantConfiguration(tab);

    AssistantContextDraft draft = message.contextDraft;
    if (message.withoutTerminalText) {
        // Folder and host stay as the user chose them.
        draft.removed.insert(AssistantContextKind::commands);
        draft.removed.insert(AssistantContextKind::screen);
        draft.removed.insert(AssistantContextKind::selection);
        draft.screenAdded = false;
        draft.lastCommandAdded = false;
    }

    auto task = std::make_shared<WorkspaceTask>();
    m_assistantSubmissionTasks.insert(tab.id(), task);
    // Like every send, this one starts from the event loop, after the caller.
    postTo(this, [weak = QPointer<Workspace>(this), weakTab = QPointer<TerminalTab>(&tab), task, message, draft,
                  configuration] { runAssistantSend(weak, weakTab, task, message, draft, configuration); });
}

QCoro::Task<> Workspace::runAssistantSend(QPointer<Workspace> workspace, QPointer<TerminalTab> tab,
                                          WorkspaceTaskHandle task, OutgoingAssistantMessage message,
                                          AssistantContextDraft draft, AssistantConfiguration configuration)
{
    if (!workspace || !tab || workspace->assistantSendAbandoned(task, message.id, *tab))
        co_return;
    QCoro::Task<AssistantContextBuild> building = workspace->buildAssistantContext(*tab, std::move(draft));
    const AssistantContextBuild build = co_await std::move(building);
    if (!workspace || !tab || workspace->assistantSendAbandoned(task, message.id, *tab))
        co_return;
    workspace->handOverAssistantMessage(task, message, build, configuration, *tab);
}

bool Workspace::assistantSendAbandoned(const WorkspaceTaskHandle &task, const QUuid &messageID, TerminalTab &tab)
{
    if (!task->isCancelled() && holds(&tab))
        return false;
    endAssistantSend(task, messageID, AssistantSendOutcome::interrupted(false), tab);
    return true;
}

void Workspace::handOverAssistantMessage(const WorkspaceTaskHandle &task, const OutgoingAssistantMessage &message,
                                         const AssistantContextBuild &build,
                                         const AssistantConfiguration &configuration, TerminalTab &tab)
{
    if (build.redactionTimedOut) {
        // The build sent no terminal text at all; the user hears why.
        post(QStringLiteral("Ocultar segredos demorou demais: a mensagem foi enviada sem o contexto do terminal."),
             Notice::Severity::warning, Notice::Source::assistant, tab.id());
    }
    assistantSend(tab.assistant(), message.text, message.images, build.context, configuration,
                  [weak = QPointer<Workspace>(this), weakTab = QPointer<TerminalTab>(&tab), task,
                   messageID = message.id](AssistantSendOutcome outcome) {
                      if (!weak || !weakTab)
                          return;
                      weak->saveSessionState();
                      weak->endAssistantSend(task, messageID, outcome, *weakTab);
                  });
}

void Workspace::endAssistantSend(const WorkspaceTaskHandle &task, const QUuid &messageID,
                                 AssistantSendOutcome outcome, TerminalTab &tab)
{
    // The entry goes unless a newer send took its place.
    if (m_assistantSubmissionTasks.value(tab.id()) == task)
        m_assistantSubmissionTasks.remove(tab.id());
    assistantMessageEnded(messageID, outcome, tab);
}

void Workspace::assistantMessageEnded(const QUuid &messageID, AssistantSendOutcome outcome, TerminalTab &tab)
{
    // The task's entry went with the task itself (endAssistantSend).
    Outbox outbox = tab.outbox();
    const auto found = findMessage(outbox, messageID);
    if (found == outbox.end())
        return;
    const OutgoingAssistantMessage message = *found;
    outbox.erase(found);
    tab.setOutbox(std::move(outbox));

    switch (outcome.kind) {
    case AssistantSendOutcome::Kind::completed:
        startNextAssistantMessage(tab);
        break;
    case AssistantSendOutcome::Kind::failed:
        // The queue halts: what follows waits for the user's next submit.
        returnToAssistantBar(message, tab);
        break;
    case AssistantSendOutcome::Kind::interrupted:
        if (!outcome.keptMessage)
            returnToAssistantBar(message, tab);
        startNextAssistantMessage(tab);
        break;
    }
}

void Workspace::interruptAssistantTurn(TerminalTab &tab)
{
    tab.assistant().cancel();
    if (const WorkspaceTaskHandle task = m_assistantSubmissionTasks.value(tab.id()))
        task->cancel();
}

void Workspace::sendQueuedAssistantMessageNow(const QUuid &messageID, TerminalTab &tab)
{
    Outbox outbox = tab.outbox();
    const auto found = findMessage(outbox, messageID);
    if (found == outbox.end() || found->stage != OutgoingAssistantMessage::Stage::queued)
        return;
    OutgoingAssistantMessage message = std::move(*found);
    outbox.erase(found);
    outbox.insert(frontOfQueue(outbox), std::move(message));
    tab.setOutbox(std::move(outbox));
    if (tab.assistantTurnActive())
        interruptAssistantTurn(tab);
    else
        startNextAssistantMessage(tab);
}

void Workspace::removeQueuedAssistantMessage(const QUuid &messageID, TerminalTab &tab)
{
    Outbox outbox = tab.outbox();
    const auto found = findMessage(outbox, messageID);
    if (found == outbox.end() || found->stage != OutgoingAssistantMessage::Stage::queued)
        return;
    const OutgoingAssistantMessage message = *found;
    outbox.erase(found);
    tab.setOutbox(std::move(outbox));
    returnToAssistantBar(message, tab);
}

void Workspace::returnToAssistantBar(const OutgoingAssistantMessage &message, TerminalTab &tab)
{
    reportDroppedImages(*this, putBackIntoBar(message, tab), tab.id());
}

void Workspace::returnUnsentAssistantMessage(TerminalTab &tab)
{
    const Outbox outbox = tab.outbox();
    if (outbox.empty())
        return;
    tab.setOutbox({});
    // Last first, so the bar reads in queue order above what was typed.
    // A message being sent comes back too; its send finds nothing when it ends.
    std::size_t dropped = 0;
    for (auto message = outbox.rbegin(); message != outbox.rend(); ++message)
        dropped += putBackIntoBar(*message, tab);
    reportDroppedImages(*this, dropped, tab.id());
}

// --- the agent's running command ---

std::optional<Workspace::AgentAnswerBlocker> Workspace::agentAnswerBlocker(const QString &text,
                                                                           const TerminalTab &tab)
{
    if (tab.session().awaitsSecretAnswer())
        return AgentAnswerBlocker::secretAnswer;
    if (text.contains(QLatin1Char('\n')))
        return AgentAnswerBlocker::multipleLines;
    return std::nullopt;
}

bool Workspace::answerAgentCommand(TerminalTab &tab)
{
    if (tab.mode() != ComposerMode::assistant || !tab.agentCommand())
        return false;
    ComposerSession &bar = tab.assistantComposer();
    if (agentAnswerBlocker(bar.text(), tab))
        return false;
    return sendLine(bar, tab);
}

bool Workspace::agentWorksInline(const TerminalTab &tab) const
{
    return assistantPreferences && assistantPreferences->agentInline() && tab.agentEnabled()
        && supportsAgent(assistantConfiguration(tab).provider);
}

// --- the panel ---

void Workspace::perform(AssistantPanelAction action)
{
    TerminalTab *selected = selectedTab();
    const bool needsTab = action == AssistantPanelAction::toggleDestination
        || action == AssistantPanelAction::chooseTerminal || action == AssistantPanelAction::chooseAssistant;
    if (needsTab && !selected)
        return;

    const AssistantPanelState state{m_showAssistant, selected && selected->mode() == ComposerMode::assistant};
    const AssistantPanelState next =
        AssistantPanelPolicy::apply(action, state, selected && agentWorksInline(*selected));
    setShowAssistant(next.shown);
    if (selected)
        selected->setMode(next.targetsAssistant ? ComposerMode::assistant : ComposerMode::terminal);

    // A closed panel leaves no bar on the assistant, but for inline agents.
    if (!next.shown) {
        for (const auto &tab : m_tabs) {
            if (tab->mode() == ComposerMode::assistant && !agentWorksInline(*tab))
                tab->setMode(ComposerMode::terminal);
        }
    }
    scheduleSave();
}

void Workspace::reconcileAssistantPanel()
{
    if (m_showAssistant)
        return;
    const bool needsPanel = std::any_of(m_tabs.cbegin(), m_tabs.cend(), [this](const auto &tab) {
        return tab->mode() == ComposerMode::assistant && !agentWorksInline(*tab);
    });
    if (needsPanel)
        setShowAssistant(true);
}

} // namespace ovix
