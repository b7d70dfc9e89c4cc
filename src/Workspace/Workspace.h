#pragma once

#include "Account/AccountSession.h"
#include "Account/AgentSwitchAvailability.h"
#include "Assistant/AssistantContextBuilder.h"
#include "Assistant/AssistantContextDraft.h"
#include "Assistant/AssistantController.h"
#include "Assistant/SecretRedactor.h"
#include "History/HistoryStore.h"
#include "History/SuggestionTracker.h"
#include "Models/AssistantContext.h"
#include "Models/ComposerMode.h"
#include "Models/Profile.h"
#include "Shell/RemoteContext.h"
#include "Shell/TerminalSessionError.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Support/DataFolderWrites.h"
#include "Support/DelayedTask.h"
#include "Support/Result.h"
#include "Terminal/AssistantContextSource.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/LabelColor.h"
#include "Workspace/LastTabClosePolicy.h"
#include "Workspace/NewTabPlacement.h"
#include "Workspace/NoticeQueue.h"
#include "Workspace/SavedWorkspace.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/TerminationPolicy.h"
#include "Workspace/TitleSize.h"
#include "Workspace/WindowLabel.h"
#include "Workspace/WorkspacePersistence.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ovix {

class AssistantPanelSizing;
class ComposerSession;
class CustomCompletionStore;
class TerminalSession;
class TerminalTab;
class AssistantPreferences;

// One piece of the workspace's waiting work (a history reload, a suggestion
// lookup, an assistant send, a debounce). Cancelling it drops its pending
// timer and makes its continuation give up; the work it already handed to
// the history store still ends, and its answer is dropped.
class WorkspaceTask
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // A timer on the current clock that cancelling also cancels.
    void setTimer(Clock::TimerId timer) { m_timer = timer; }

private:
    bool m_cancelled = false;
    Clock::TimerId m_timer = 0;
};
using WorkspaceTaskHandle = std::shared_ptr<WorkspaceTask>;

// Masked text and how many secrets were masked.
using RedactionResult = SecretRedactor::Result;

// What switching a tab's agent gave: on, off, or nothing because the tab's
// provider cannot run it and no account is signed in.
enum class AgentToggleOutcome : std::uint8_t { on, off, needsSignIn };

// The model of one window: its profiles, its tabs in strip order, the
// selected tab, the window's label and panels, its notices, the history
// database it talks to, the work it keeps waiting for its tabs, and the
// replaceable links through which it reaches sessions, the history, the
// assistant and the other windows.
//
// Main thread only. Every observed field has a change signal that fires
// only on a real change (tabsChanged fires on every write). Failures never
// throw: they become notices, or answers in Portuguese where the user can
// be refused.
class Workspace final : public QObject
{
    Q_OBJECT

public:
    // Where the history database comes from; tests hand in their own.
    using HistoryOpener = std::function<Expected<std::shared_ptr<HistoryStore>, HistoryError>(const QString &path)>;

    static constexpr std::chrono::milliseconds kSaveDelay{300};
    static constexpr double kMinimumFontSize = 10;
    static constexpr double kMaximumFontSize = 28;
    static inline const QString kHistoryFileName = QStringLiteral("history.sqlite");

    // `directory`: the data folder. `startSessions`: the tabs made here are
    // started. `restoresTabs`: tabs, selection, panel and label come from the
    // saved state, and this workspace writes it. `adopting`: a tab dragged
    // out of another window. Never fails; failures become notices.
    Workspace(const QString &directory, bool startSessions, bool restoresTabs,
              std::unique_ptr<TerminalTab> adopting = nullptr, HistoryOpener openHistory = {},
              QObject *parent = nullptr);
    ~Workspace() override;

    // The default profile of a window that restored none.
    static Profile defaultProfile();
    // The shell of a new profile: the user's login shell when it is zsh or
    // bash, else /bin/bash.
    static QString defaultShell();

    // --- observed state ---
    const QList<Profile> &profiles() const { return m_profiles; }
    void setProfiles(const QList<Profile> &profiles);
    QList<TerminalTab *> tabs() const;
    TerminalTab *tab(const QUuid &id) const;
    const std::optional<QUuid> &selectedTabID() const { return m_selectedTabID; }
    void setSelectedTabID(const std::optional<QUuid> &id);
    const std::optional<QUuid> &pendingCloseTabID() const { return m_pendingCloseTabID; }
    void setPendingCloseTabID(const std::optional<QUuid> &id);
    const std::optional<QUuid> &renamingTabID() const { return m_renamingTabID; }
    void setRenamingTabID(const std::optional<QUuid> &id);
    const WindowLabel &windowLabel() const { return m_windowLabel; }
    void setWindowLabel(const WindowLabel &label);
    bool editingWindowLabel() const { return m_editingWindowLabel; }
    void setEditingWindowLabel(bool editing);
    bool showExplorer() const { return m_showExplorer; }
    void setShowExplorer(bool show);
    bool showAssistant() const { return m_showAssistant; }
    void setShowAssistant(bool show);
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool show);
    const std::optional<bool> &prefersDarkAppearance() const { return m_prefersDarkAppearance; }
    AssistantPanelSizing &assistantSizing() const { return *m_assistantSizing; }
    const NoticeQueue &noticeQueue() const { return m_noticeQueue; }
    void setNoticeQueue(const NoticeQueue &queue);

    // --- derived ---
    std::optional<Profile> activeProfile() const;
    TerminalTab *selectedTab() const;
    std::optional<Notice> visibleNotice() const;
    const WorkspacePersistence &persistence() const { return m_persistence; }
    HistoryStore *historyStore() const { return m_historyStore.get(); }
    bool persistsState() const { return m_persistsState; }
    void setPersistsState(bool persists) { m_persistsState = persists; }
    // Whether the state written at quitting would land: its file could be
    // read, and the data folder takes writes as far as is known.
    bool mayOverwriteState() const { return m_mayOverwriteState && DataFolderWrites::shared().canSave(); }

    // --- notices ---
    void post(const QString &message, Notice::Severity severity, Notice::Source source,
              const std::optional<QUuid> &tabID = std::nullopt);
    // A failure of the history's file, unless the data folder's one notice
    // covers it.
    void postHistoryFailure(const HistoryError &error, Notice::Severity severity = Notice::Severity::warning,
                            const std::optional<QUuid> &tabID = std::nullopt);
    void dismissNotice(const QUuid &id);

    // --- start-up and folders ---
    // Makes and wires a tab; the caller inserts, selects and saves it.
    std::unique_ptr<TerminalTab> makeTab(const Profile &profile, const QUuid &id, bool start);
    // Shows the folder in the selected tab's explorer and opens the panel.
    void openDirectory(const QString &path);

    // --- saving and shutting down ---
    // Debounced; the state is captured when the wait ends and written off
    // the main thread (saveSessionStateInBackground()).
    void scheduleSave();
    // Captures and writes the state now, on the calling (main) thread.
    void saveSessionState();
    // Captures the state now and leaves the encoding and the file to the
    // writer thread, so the keys and the shell's reports that follow are not
    // held up; a failed write posts the same notice.
    void saveSessionStateInBackground();
    // The window ends: drafts back, last save, work cancelled, running
    // commands recorded, sessions torn down, editors closed.
    void closeSessions();
    // The record a save writes now (every tab captured first).
    SavedWorkspace capturedState();

    // --- opening tabs ---
    // What a tab opened from another one takes over.
    struct TabSeed {
        Profile profile;
        std::optional<QString> remoteDirectory;
        std::optional<SSHReplay> sshReplay;
        std::optional<LabelColor> color;
        friend bool operator==(const TabSeed &, const TabSeed &) = default;
    };
    void newTab(const std::optional<QUuid> &profileID = std::nullopt);
    void duplicateTab(const std::optional<QUuid> &tabID = std::nullopt);
    void newTabInSameFolder(const std::optional<QUuid> &tabID = std::nullopt);
    bool canOpenTab(const std::optional<QUuid> &tabID) const;
    bool newTabInFolder(const QString &path);
    std::optional<Profile> folderProfile(const QString &path) const;
    std::optional<std::pair<TerminalTab *, Profile>> sourceTab(const std::optional<QUuid> &tabID) const;
    void openTab(const std::pair<TerminalTab *, Profile> &source, NewTabPlacement placement, bool copyColor,
                 bool afterSource);

    // --- the command road ---
    void submit();
    void submit(TerminalTab &tab, ComposerMode mode);
    Expected<void, TerminalSessionError> submitAtPrompt(const QString &text, TerminalTab &tab);
    bool sendLine(ComposerSession &composer, TerminalTab &tab);
    void rerun(const QString &command, TerminalTab *tab);
    void changeDirectory(const QString &path, TerminalTab &tab);
    void launchTool(const QString &name);
    void restartSession(TerminalTab *tab = nullptr);
    void recordInterruptedCommands(TerminalTab &tab);
    void wire(TerminalTab &tab, bool isRemote);

    // --- history ---
    void reloadHistory(TerminalTab &tab);
    void historyEntries(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                        std::function<void(std::optional<HistoryPage>)> done);
    void removeHistory(const QList<QUuid> &ids, std::function<void(std::optional<QList<StoredHistoryRow>>)> done);
    void restoreHistory(const QList<StoredHistoryRow> &rows, std::function<void(bool)> done);
    void clearHistory(const QUuid &profileID);
    void clearHistoryAndWait(const QUuid &profileID, std::function<void(bool)> done);
    void cancelHistoryWork(const std::optional<QUuid> &profileID);
    void refreshHistoryConsumers();
    void deleteHistory(const QUuid &deletedProfileID);

    // --- inline suggestion and walking the history ---
    void refreshSuggestions();
    void acceptSuggestion();
    void previousHistory();
    void nextHistory();

    // --- the assistant outbox and panel ---
    enum class AgentAnswerBlocker { secretAnswer, multipleLines };
    void submitToAssistant(TerminalTab &tab, bool now);
    void sendQueuedAssistantMessageNow(const QUuid &messageID, TerminalTab &tab);
    void removeQueuedAssistantMessage(const QUuid &messageID, TerminalTab &tab);
    void returnUnsentAssistantMessage(TerminalTab &tab);
    bool answerAgentCommand(TerminalTab &tab);
    static std::optional<AgentAnswerBlocker> agentAnswerBlocker(const QString &text, const TerminalTab &tab);
    bool agentWorksInline(const TerminalTab &tab) const;
    void perform(AssistantPanelAction action);
    void reconcileAssistantPanel();

    // --- the assistant's context and configuration ---
    // The chips of the tab's next message.
    std::vector<AssistantContextChip> assistantContextChips(TerminalTab &tab) const;
    // The chips may offer to add the visible screen.
    bool offersVisibleContext(TerminalTab &tab) const;
    // The context of a message with `draft` (the tab's own when none),
    // masked off the main thread within assistantRedactionTimeout.
    QCoro::Task<AssistantContextBuild> buildAssistantContext(TerminalTab &tab,
                                                             std::optional<AssistantContextDraft> draft = std::nullopt);
    bool assistantNeedsContextConsent(TerminalTab &tab) const;
    // The provider and model the tab's next send uses.
    AssistantConfiguration assistantConfiguration(const TerminalTab &tab) const;

    // --- consent, suggested commands and the agent switch ---
    void grantAssistantContextConsent(TerminalTab &tab);
    void sendAssistantMessageWithoutTerminalText(TerminalTab &tab);
    bool canInsertAssistantCommand(const TerminalTab &tab) const;
    bool insertAssistantCommand(const QString &command, TerminalTab &tab);
    bool canExecuteAssistantCommand(const TerminalTab &tab) const;
    // Accepted: waiting for the user's confirmation, or run at once when the
    // tab's agent is active.
    bool requestAssistantExecution(const QString &command, TerminalTab &tab);
    bool confirmAssistantExecution(TerminalTab &tab);
    void cancelAssistantExecution(TerminalTab &tab);
    bool agentIsActive(const TerminalTab &tab) const;
    AgentSwitchAvailability agentSwitchAvailability(const TerminalTab &tab) const;
    AgentToggleOutcome setAgent(bool on, TerminalTab &tab);
    AgentToggleOutcome toggleAgent(TerminalTab &tab);
    void presentAgentOutcome(AgentToggleOutcome outcome, TerminalTab &tab);
    void agentSignedIn(const AccountUser &user, TerminalTab &tab);

    // --- closing and moving tabs ---
    std::optional<TerminationPolicy::TabCloseRisk> closeRisk(const QUuid &tabID) const;
    static TerminationPolicy::TabCloseRisk closeRisk(const TerminalTab &tab);
    bool closesWindowWithTab(const QUuid &tabID) const;
    // A close from the interface: at once, or through the confirmation.
    void requestCloseTab(const QUuid &tabID);
    void closeTab(const QUuid &tabID);
    std::unique_ptr<TerminalTab> detachTab(const QUuid &tabID);
    void adoptTab(std::unique_ptr<TerminalTab> tab, std::optional<int> index = std::nullopt);

    // --- selection, titles and labels ---
    void selectTab(const QUuid &tabID);
    void selectAdjacentTab(int offset);
    void moveTab(const QUuid &tabID, int index);
    void beginRenamingTab(const std::optional<QUuid> &tabID = std::nullopt);
    void endRenamingTab(const QUuid &tabID);
    void renameTab(const QUuid &tabID, const std::optional<QString> &title);
    void setColor(const std::optional<LabelColor> &color, const QUuid &tabID);
    void renameWindow(const std::optional<QString> &title);
    void setWindowColor(const std::optional<LabelColor> &color);
    void setWindowTitleSize(TitleSize size);
    void clearWindowLabel();
    bool hasLabels() const;
    void clearLabels();
    bool labelsInUseAnywhere() const;
    void clearLabelsEverywhere();

    // --- profiles and font size ---
    std::optional<QString> profileValidationError(const Profile &profile) const;
    std::optional<QString> saveProfile(const Profile &profile);
    std::optional<QString> deleteProfile(const QUuid &profileID);
    // Why deleteProfile() would refuse now; none when it would delete.
    std::optional<QString> profileDeletionError(const QUuid &profileID) const;
    void adoptProfiles(const QList<Profile> &profiles);
    void adjustFontSize(double step, bool reset);

    // --- outside links: defaults reach the real parts; any can be replaced ---
    std::function<void(Workspace &)> onProfilesChanged;
    std::function<QList<Workspace *>()> everyWorkspace;
    std::function<bool(const QUuid &)> profileInUseElsewhere;
    std::function<void(Workspace &)> requestWindowClose;
    std::function<LastTabClosePolicy()> lastTabClosePolicy;
    std::function<NewTabPlacement()> newTabPlacement;
    std::function<void(AssistantController &, const QString &, const std::vector<ImageAttachment> &,
                       const AssistantContext &, const AssistantConfiguration &, AssistantController::SendDone)>
        assistantSend;
    // Whether the tab's provider can send now; when it cannot, the
    // controller shows the first step missing and `done` hears false.
    std::function<void(AssistantController &, const AssistantConfiguration &, std::function<void(bool ready)>)>
        assistantSetupCheck;
    AssistantPreferences *assistantPreferences;
    // The signed-in account's user, none while nobody is signed in.
    std::function<std::optional<AccountUser>()> accountUser;
    std::function<RedactionResult(const QString &)> assistantRedactor;
    Duration assistantRedactionTimeout = std::chrono::seconds(2);
    std::function<AssistantContextSource(TerminalTab &)> assistantContextSource;
    Duration suggestionDebounce = std::chrono::milliseconds(90);
    std::function<void(HistoryStore &, const SuggestionQuery &, HistoryStore::Reply<QList<CommandRecord>>)>
        lookupSuggestions;
    CustomCompletionStore *customCompletions;
    std::function<Expected<void, TerminalSessionError>(TerminalSession &, const QString &)> submitToTerminal;
    std::function<Expected<void, TerminalSessionError>(TerminalSession &, const QString &)> sendLineToTerminal;
    std::function<void(HistoryStore &, const QUuid &, const HistoryContext &, HistoryStore::Reply<QList<CommandRecord>>)>
        loadRecentHistory;
    // Where commands still running at a close are written synchronously.
    std::function<Expected<void, HistoryError>(const QList<CommandRecord> &)> recordSynchronously;

    // Work waiting per tab (and per deleted profile); tests look at it.
    int pendingWork() const;

signals:
    void profilesChanged();
    void tabsChanged();
    void selectedTabIDChanged();
    void pendingCloseTabIDChanged();
    void renamingTabIDChanged();
    void windowLabelChanged();
    void editingWindowLabelChanged();
    void showExplorerChanged();
    void showAssistantChanged();
    void showSettingsChanged();
    void prefersDarkAppearanceChanged();
    void noticeQueueChanged();

    // --- agent command runner ---
public:
    // The controller's agentRunner as the window installs it: "A aba foi
    // fechada." when the window or the tab is gone, otherwise the command
    // run with a limit of 600 seconds. `done` hears the result once.
    static void runAgentRequest(const QPointer<Workspace> &workspace, const QPointer<TerminalTab> &tab,
                                const AgentCommandRequest &request, const CancellationToken &cancel,
                                AssistantController::AgentDone done);
    // Types `command` at the tab's prompt once its shell is integrated and
    // ready, waits up to `timeout` for its block and answers with the
    // block's redacted, cut output; a refusal is a result with its reason.
    // Cancelling `cancel` ends the waits early.
    QCoro::Task<AgentCommandResult> runAgentCommand(QString command, std::optional<QString> note, TerminalTab &tab,
                                                    Duration timeout, CancellationToken cancel = {});
    // The agent may start integrating this shell by hand now.
    static bool agentMayIntegrate(const TerminalSession &session);

private:
    QCoro::Task<> integrateForAgent(TerminalSession &session, CancellationToken cancel);
    // Redacted under the window's limit (withheld when it runs out), then cut.
    QCoro::Task<AgentOutput::Cut> agentOutput(QString raw);

private:
    template <class T>
    void assign(T &field, const T &value, void (Workspace::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    void installDefaultLinks();
    // A failed save's notice, unless the data folder's one notice covers it.
    void postSaveFailure(const WorkspaceWriteError &error);
    // Posts the data folder's notice when no window has taken it yet.
    void takeDataFolderNotice();
    void restore(const SavedWorkspace &saved, bool restoresTabs, bool startSessions);
    TerminalTab *insertTab(std::unique_ptr<TerminalTab> tab, qsizetype index);
    TerminalTab *appendTab(std::unique_ptr<TerminalTab> tab) { return insertTab(std::move(tab), qsizetype(m_tabs.size())); }
    std::unique_ptr<TerminalTab> takeTab(qsizetype index);
    qsizetype indexOf(const QUuid &tabID) const;
    bool holds(const TerminalTab *tab) const;
    void selectAfterRemoving(const QUuid &removedID, qsizetype index);
    // A tab leaves this window: its waiting work, its pending confirmation
    // or rename and its notices go.
    void letGoOfTab(const QUuid &tabID);
    void captureTab(TerminalTab &tab);
    void followLocalFolder(TerminalTab &tab);
    void bringFontSize(TerminalTab &tab, double size);
    void cancelTask(QHash<QUuid, WorkspaceTaskHandle> &tasks, const QUuid &tabID);
    void startNextAssistantMessage(TerminalTab &tab);
    void askContextConsentWhenReady(TerminalTab &tab);
    void assistantMessageEnded(const QUuid &messageID, AssistantSendOutcome outcome, TerminalTab &tab);
    void interruptAssistantTurn(TerminalTab &tab);
    void returnToAssistantBar(const OutgoingAssistantMessage &message, TerminalTab &tab);
    static QCoro::Task<> runAssistantSend(QPointer<Workspace> workspace, QPointer<TerminalTab> tab,
                                          WorkspaceTaskHandle task, OutgoingAssistantMessage message,
                                          AssistantContextDraft draft, AssistantConfiguration configuration);
    // A cancelled send, or one whose tab left, ends as interrupted.
    bool assistantSendAbandoned(const WorkspaceTaskHandle &task, const QUuid &messageID, TerminalTab &tab);
    void handOverAssistantMessage(const WorkspaceTaskHandle &task, const OutgoingAssistantMessage &message,
                                  const AssistantContextBuild &build, const AssistantConfiguration &configuration,
                                  TerminalTab &tab);
    void endAssistantSend(const WorkspaceTaskHandle &task, const QUuid &messageID, AssistantSendOutcome outcome,
                          TerminalTab &tab);
    void choose(ComposerMode mode, TerminalTab &tab);
    std::vector<TerminalTab *> profileTabs(const QUuid &profileID) const;

    QList<Profile> m_profiles;
    std::vector<std::unique_ptr<TerminalTab>> m_tabs;
    std::optional<QUuid> m_selectedTabID;
    std::optional<QUuid> m_pendingCloseTabID;
    std::optional<QUuid> m_renamingTabID;
    WindowLabel m_windowLabel;
    bool m_editingWindowLabel = false;
    bool m_showExplorer = false;
    bool m_showAssistant = false;
    AssistantPanelSizing *m_assistantSizing;
    bool m_showSettings = false;
    std::optional<bool> m_prefersDarkAppearance;
    NoticeQueue m_noticeQueue;
    WorkspacePersistence m_persistence;
    std::shared_ptr<HistoryStore> m_historyStore;
    QHash<QUuid, WorkspaceTaskHandle> m_assistantSubmissionTasks;
    QHash<QUuid, WorkspaceTaskHandle> m_assistantSetupChecks;
    QHash<QUuid, WorkspaceTaskHandle> m_suggestionTasks;
    QHash<QUuid, WorkspaceTaskHandle> m_historyTasks;
    DelayedTask m_saveTask{this};
    QHash<QUuid, WorkspaceTaskHandle> m_profileHistoryDeletions;
    bool m_mayOverwriteState = true;
    bool m_persistsState;
};

} // namespace ovix
