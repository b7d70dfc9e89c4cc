#pragma once

#include "Assistant/AssistantContextDraft.h"
#include "History/SuggestionTracker.h"
#include "Models/CommandRecord.h"
#include "Models/ComposerMode.h"
#include "Models/ImageAttachment.h"
#include "Models/Profile.h"
#include "Shell/RemoteContext.h"
#include "Workspace/ExplorerHistory.h"
#include "Workspace/LabelColor.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ovix {

class AssistantController;
class ComposerSession;
class RemoteExplorerModel;
class TerminalSession;

// One entry of a tab's assistant outbox.
struct OutgoingAssistantMessage {
    enum class Stage : std::uint8_t { queued, sending };
    QUuid id;
    QString text;
    std::vector<ImageAttachment> images;
    AssistantContextDraft contextDraft;
    bool withoutTerminalText = false;
    Stage stage = Stage::queued;
    friend bool operator==(const OutgoingAssistantMessage &, const OutgoingAssistantMessage &) = default;
};

// A one-shot notice shown in a tab (why agent mode could not be switched on).
struct AgentNotice {
    QUuid id;
    QString text;
    friend bool operator==(const AgentNotice &, const AgentNotice &) = default;
};

// The model of one tab: its session, its assistant conversation, the two
// documents of its input bar and everything the workspace, the tab view,
// the assistant and the explorers share about it. The workspace makes
// nearly every change; the tab itself offers derived values, the interrupt
// command, closing its editors and its local explorer's navigation.
//
// Main thread only. Each observed field has a change signal that fires only
// when the value really changed; the fields without one are the
// workspace's bookkeeping, which no view shows.
class TerminalTab final : public QObject
{
    Q_OBJECT

public:
    enum class AgentCommandState : std::uint8_t { running };

    // The session is made for (id, profile) but not started.
    TerminalTab(const Profile &profile, const QUuid &id, std::unique_ptr<AssistantController> assistant,
                QObject *parent = nullptr);
    ~TerminalTab() override;

    // --- fixed ---
    const QUuid &id() const { return m_id; }
    const QUuid &profileID() const { return m_profileID; }
    TerminalSession &session() const { return *m_session; }
    AssistantController &assistant() const { return *m_assistant; }
    ComposerSession &terminalComposer() const { return *m_terminalComposer; }
    ComposerSession &assistantComposer() const { return *m_assistantComposer; }
    RemoteExplorerModel &remoteExplorer() const { return *m_remoteExplorer; }

    // --- observed ---
    const std::vector<ImageAttachment> &images() const { return m_images; }
    void setImages(std::vector<ImageAttachment> images);
    ComposerMode mode() const { return m_mode; }
    void setMode(ComposerMode mode);
    const SuggestionTracker &suggestionTracker() const { return m_suggestionTracker; }
    void setSuggestionTracker(const SuggestionTracker &tracker);
    // The tracker loses its suggestion and every pending lookup goes stale.
    void clearSuggestion();
    const std::optional<QString> &customTitle() const { return m_customTitle; }
    void setCustomTitle(const std::optional<QString> &title);
    const std::optional<LabelColor> &color() const { return m_color; }
    void setColor(const std::optional<LabelColor> &color);
    const QString &explorerRoot() const { return m_explorerRoot; }
    const ExplorerHistory &explorerHistory() const { return m_explorerHistory; }
    const QList<CommandRecord> &history() const { return m_history; }
    void setHistory(QList<CommandRecord> history);
    const std::vector<OutgoingAssistantMessage> &outbox() const { return m_outbox; }
    void setOutbox(std::vector<OutgoingAssistantMessage> outbox);
    bool contextConsentPending() const { return m_contextConsentPending; }
    void setContextConsentPending(bool pending);
    bool agentEnabled() const { return m_agentEnabled; }
    void setAgentEnabled(bool enabled);
    const std::optional<AgentCommandState> &agentCommand() const { return m_agentCommand; }
    void setAgentCommand(const std::optional<AgentCommandState> &state);
    const std::optional<QString> &pendingExecution() const { return m_pendingExecution; }
    void setPendingExecution(const std::optional<QString> &command);
    bool agentSignInPending() const { return m_agentSignInPending; }
    void setAgentSignInPending(bool pending);
    const std::optional<AgentNotice> &agentNotice() const { return m_agentNotice; }
    void setAgentNotice(const std::optional<AgentNotice> &notice);
    // The user's context choices for the next message; each user action
    // writes one whole value, so the chips redraw once per action.
    const AssistantContextDraft &contextDraft() const { return m_contextDraft; }
    void setContextDraft(const AssistantContextDraft &draft);

    // --- the workspace's bookkeeping ---
    QString explorerFollowedDirectory; // the shell folder the explorer last followed
    // Protected folders the user let the explorer list in this tab; written
    // through approveProtectedFolder, which signals the change.
    QSet<QString> approvedProtectedFolders;
    QString lastLocalDirectory; // saved as the tab's folder
    std::optional<int> historyIndex; // position while walking the history
    QString draftBeforeHistory;
    QString persistedTerminalDraft; // the terminal draft the window state keeps
    // The terminal bar's text was typed while a program ran (a password typed
    // ahead of its prompt, say); it is not saved until the bar is emptied.
    bool draftTypedForProgram = false;
    QList<CommandRecord> runningCommands; // typed at the prompt, not finished; oldest first
    std::optional<SSHReplay> pendingSSHReplay; // typed again at the first local prompt
    bool sendsWithoutTerminalTextOnce = false;
    // The window this tab is in hears the session's short notices.
    QMetaObject::Connection transientNoticeConnection;

    static constexpr qsizetype kMaxRunningCommands = 32;

    // --- derived ---
    ComposerSession &activeComposer() const;
    // The text of the active input bar; writing replaces it as one undo step.
    QString draft() const;
    void setDraft(const QString &text);
    bool draftIsEmpty() const;
    bool draftIsBlank() const;
    QString displayTitle() const;
    // What the shown suggestion adds to the draft; empty when none fits.
    QString suggestion() const;
    bool keyboardInTerminalForAgent() const;
    bool submissionInFlight() const;
    bool assistantTurnActive() const;
    std::vector<OutgoingAssistantMessage> queuedAssistantMessages() const;

    // --- actions ---
    // The tab's interrupt: the assistant's turn or agent command, else the
    // terminal draft and, while a program runs, one Ctrl-C.
    void interrupt();
    void closeEditors();
    void showInExplorer(const QString &path);
    void explorerGoBack();
    void explorerGoForward();
    void approveProtectedFolder(const QString &folder);

signals:
    void imagesChanged();
    void modeChanged();
    void suggestionChanged();
    void customTitleChanged();
    void colorChanged();
    void explorerChanged();
    void approvedProtectedFoldersChanged();
    void historyChanged();
    void outboxChanged();
    void contextConsentPendingChanged();
    void agentChanged();
    void pendingExecutionChanged();
    void agentNoticeChanged();
    void contextDraftChanged();
    // Either input bar's text changed, or the bar in use did.
    void draftChanged();

private:
    template <class T>
    void assign(T &field, const T &value, void (TerminalTab::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    QUuid m_id;
    QUuid m_profileID;
    std::unique_ptr<TerminalSession> m_session;
    std::unique_ptr<AssistantController> m_assistant;
    ComposerSession *m_terminalComposer;
    ComposerSession *m_assistantComposer;
    RemoteExplorerModel *m_remoteExplorer;

    std::vector<ImageAttachment> m_images;
    ComposerMode m_mode = ComposerMode::terminal;
    SuggestionTracker m_suggestionTracker;
    std::optional<QString> m_customTitle;
    std::optional<LabelColor> m_color;
    QString m_explorerRoot;
    ExplorerHistory m_explorerHistory;
    QList<CommandRecord> m_history;
    std::vector<OutgoingAssistantMessage> m_outbox;
    bool m_contextConsentPending = false;
    bool m_agentEnabled = false;
    std::optional<AgentCommandState> m_agentCommand;
    std::optional<QString> m_pendingExecution;
    bool m_agentSignInPending = false;
    std::optional<AgentNotice> m_agentNotice;
    AssistantContextDraft m_contextDraft;
};

} // namespace ovix
