/*
 * Holds one tab's live state: the terminal session, the assistant controller, the two input
 * composers, the remote explorer and many display-facing fields. Each setter hands its value and
 * change signal to assign. The draft is whichever composer the mode selects, so draft, setDraft
 * and the suggestion follow the mode. The assistant gets callbacks that reach the tab and session
 * through weak pointers, and the destructor clears them. interrupt chooses between cancelling the
 * assistant and sending Ctrl-C, and the explorer keeps back and forward stacks of folders.
 */
#include "Workspace/TerminalTab.h"

#include "Assistant/AssistantController.h"
#include "Explorer/ExplorerNavigation.h"
#include "Explorer/RemoteExplorerModel.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "Workspace/ComposerSession.h"

#include <QPointer>

#include <algorithm>

namespace ovix {

TerminalTab::TerminalTab(const Profile &profile, const QUuid &id, std::unique_ptr<AssistantController> assistant,
                         QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_profileID(profile.id)
    , m_session(std::make_unique<TerminalSession>(id, profile))
    , m_assistant(std::move(assistant))
    , m_terminalComposer(new ComposerSession(ComposerLabels::terminal, this, &ThemeStore::shared()))
    , m_assistantComposer(new ComposerSession(ComposerLabels::assistant, this, &ThemeStore::shared()))
    , m_remoteExplorer(new RemoteExplorerModel(this))
    , m_explorerRoot(profile.directory)
{
    // The explorer root, the followed folder and the last local folder all start at the profile's
    // start folder.
    explorerFollowedDirectory = profile.directory;
    lastLocalDirectory = profile.directory;
    // A caller may pass no controller, and the tab then makes its own; the methods below
    // dereference m_assistant without a check.
    if (!m_assistant)
        m_assistant = std::make_unique<AssistantController>();

    QPointer<TerminalTab> weakTab(this);
    // QPointer turns null once the tab is destroyed, so a late call answers false instead of
    // reaching a dead tab.
    m_assistant->agentEnabled = [weakTab] { return weakTab && weakTab->agentEnabled(); };
    QPointer<TerminalSession> weakSession(m_session.get());
    m_assistant->agentInterrupt = [weakSession] {
        // Sends one 0x03 byte, the Ctrl-C character, only while the session's process is running.
        if (weakSession && weakSession->isRunning())
            weakSession->send(QByteArray(1, '\x03'));
    };

    for (ComposerSession *composer : {m_terminalComposer, m_assistantComposer})
        connect(composer, &ComposerSession::revisionChanged, this, &TerminalTab::draftChanged);
    connect(m_terminalComposer, &ComposerSession::revisionChanged, this, [this] {
        // The flags follow the revision; the text is current already.
        if (m_terminalComposer->text().isEmpty())
            draftTypedForProgram = false;
        else if (m_session->presentation() == TerminalPresentation::foreground)
            draftTypedForProgram = true;
    });
}

TerminalTab::~TerminalTab()
{
    // The assistant's slots reach the tab and the session; they go first.
    m_assistant->agentEnabled = nullptr;
    m_assistant->agentInterrupt = nullptr;
}

void TerminalTab::setImages(std::vector<ImageAttachment> images)
{
    assign(m_images, images, &TerminalTab::imagesChanged);
}

void TerminalTab::setMode(ComposerMode mode)
{
    // The early return keeps both signals from firing without a change. draftChanged fires because
    // the visible draft becomes the other composer's text.
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    emit draftChanged();
}

void TerminalTab::setSuggestionTracker(const SuggestionTracker &tracker)
{
    assign(m_suggestionTracker, tracker, &TerminalTab::suggestionChanged);
}

void TerminalTab::clearSuggestion()
{
    // The cleared copy goes through setSuggestionTracker, so the usual signal path is taken
    // instead of editing the member in place.
    SuggestionTracker tracker = m_suggestionTracker;
    tracker.clear();
    setSuggestionTracker(tracker);
}

void TerminalTab::setCustomTitle(const std::optional<QString> &title)
{
    assign(m_customTitle, title, &TerminalTab::customTitleChanged);
}

void TerminalTab::setColor(const std::optional<LabelColor> &color)
{
    assign(m_color, color, &TerminalTab::colorChanged);
}

void TerminalTab::setHistory(QList<CommandRecord> history)
{
    assign(m_history, history, &TerminalTab::historyChanged);
}

void TerminalTab::setOutbox(std::vector<OutgoingAssistantMessage> outbox)
{
    assign(m_outbox, outbox, &TerminalTab::outboxChanged);
}

void TerminalTab::setContextConsentPending(bool pending)
{
    assign(m_contextConsentPending, pending, &TerminalTab::contextConsentPendingChanged);
}

void TerminalTab::setAgentEnabled(bool enabled)
{
    assign(m_agentEnabled, enabled, &TerminalTab::agentChanged);
}

void TerminalTab::setAgentCommand(const std::optional<AgentCommandState> &state)
{
    assign(m_agentCommand, state, &TerminalTab::agentChanged);
}

void TerminalTab::setPendingExecution(const std::optional<QString> &command)
{
    assign(m_pendingExecution, command, &TerminalTab::pendingExecutionChanged);
}

void TerminalTab::setAgentSignInPending(bool pending)
{
    assign(m_agentSignInPending, pending, &TerminalTab::agentChanged);
}

void TerminalTab::setAgentNotice(const std::optional<AgentNotice> &notice)
{
    assign(m_agentNotice, notice, &TerminalTab::agentNoticeChanged);
}

void TerminalTab::setContextDraft(const AssistantContextDraft &draft)
{
    assign(m_contextDraft, draft, &TerminalTab::contextDraftChanged);
}

ComposerSession &TerminalTab::activeComposer() const
{
    return m_mode == ComposerMode::assistant ? *m_assistantComposer : *m_terminalComposer;
}

QString TerminalTab::draft() const
{
    return activeComposer().text();
}

void TerminalTab::setDraft(const QString &text)
{
    activeComposer().replace(text);
}

bool TerminalTab::draftIsEmpty() const
{
    return activeComposer().isEmpty();
}

bool TerminalTab::draftIsBlank() const
{
    return activeComposer().isBlank();
}

QString TerminalTab::displayTitle() const
{
    // A custom title hides the session's own title, even when the session's title later changes.
    return m_customTitle ? *m_customTitle : m_session->title();
}

QString TerminalTab::suggestion() const
{
    // The remainder is measured against the active composer's text, so switching mode changes the
    // suggestion.
    return m_suggestionTracker.remainder(draft());
}

bool TerminalTab::keyboardInTerminalForAgent() const
{
    // True only in assistant mode, while the user has focused the terminal and an agent command is
    // under way.
    return m_mode == ComposerMode::assistant && m_session->userFocusedTerminal() && m_agentCommand.has_value();
}

bool TerminalTab::submissionInFlight() const
{
    // Only the front of the outbox is checked; a message in the sending stage further back does
    // not count.
    return !m_outbox.empty() && m_outbox.front().stage == OutgoingAssistantMessage::Stage::sending;
}

bool TerminalTab::assistantTurnActive() const
{
    return submissionInFlight() || m_assistant->isLoading();
}

std::vector<OutgoingAssistantMessage> TerminalTab::queuedAssistantMessages() const
{
    std::vector<OutgoingAssistantMessage> queued;
    std::copy_if(m_outbox.begin(), m_outbox.end(), std::back_inserter(queued),
                 [](const OutgoingAssistantMessage &message) {
                     return message.stage == OutgoingAssistantMessage::Stage::queued;
                 });
    return queued;
}

void TerminalTab::interrupt()
{
    // The order matters. A running tool use is cancelled first. Next, a loading reply is cancelled
    // if the assistant is in view or the agent is on. Only after that does the interrupt fall
    // through to the terminal.
    if (m_assistant->runningToolUseID()) {
        m_assistant->cancel();
        return;
    }
    if (m_assistant->isLoading() && (m_mode == ComposerMode::assistant || m_agentEnabled)) {
        m_assistant->cancel();
        return;
    }
    // The terminal input is cleared even when nothing is sent afterwards, as at the prompt.
    m_terminalComposer->replace(QString());
    if (m_session->presentation() == TerminalPresentation::prompt)
        return;
    // Ctrl-C reaches the process only when it is running and the session is not at the prompt.
    if (m_session->isRunning())
        m_session->send(QByteArray(1, '\x03'));
}

void TerminalTab::closeEditors()
{
    // Closes both composers and shuts down the remote explorer; the tab object itself remains.
    m_terminalComposer->close();
    m_assistantComposer->close();
    m_remoteExplorer->shutdown();
}

void TerminalTab::showInExplorer(const QString &path)
{
    // Showing the current root again does nothing: it adds no history entry and emits no signal.
    if (path == m_explorerRoot)
        return;
    // A path that sameFolder judges equal to the root, though written differently, replaces the
    // root without adding a history entry.
    if (!ExplorerNavigation::sameFolder(path, m_explorerRoot))
        m_explorerHistory.visit(m_explorerRoot);
    m_explorerRoot = path;
    emit explorerChanged();
}

void TerminalTab::explorerGoBack()
{
    if (m_explorerHistory.back.isEmpty())
        return;
    // Back and forward act as stacks. For example, with back [A, B] and root C, going back leaves
    // back [A], puts C at the end of forward and makes B the root.
    const QString folder = m_explorerHistory.back.takeLast();
    m_explorerHistory.forward.append(m_explorerRoot);
    m_explorerRoot = folder;
    emit explorerChanged();
}

void TerminalTab::explorerGoForward()
{
    if (m_explorerHistory.forward.isEmpty())
        return;
    const QString folder = m_explorerHistory.forward.takeLast();
    m_explorerHistory.back.append(m_explorerRoot);
    m_explorerRoot = folder;
    emit explorerChanged();
}

void TerminalTab::approveProtectedFolder(const QString &folder)
{
    // Approving a folder a second time emits nothing.
    if (approvedProtectedFolders.contains(folder))
        return;
    approvedProtectedFolders.insert(folder);
    emit approvedProtectedFoldersChanged();
}

} // namespace ovix
