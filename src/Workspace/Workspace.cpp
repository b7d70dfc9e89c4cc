/*
 * Holds one window's tabs and the state around them: profiles, selection, panels, notices and the
 * background tasks per tab. Construction loads the saved state, restores profiles and tabs, makes
 * sure at least one profile and one tab exist, then opens the history store. Setters go through
 * assign, so signals fire only on real changes. Saving goes through capturedState, which first
 * updates each tab's bookkeeping; closeSessions is the ordered shutdown. Task hashes keyed by tab
 * id hold cancellable handles that pendingWork counts while live.
 */
#include "Workspace/Workspace.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantPreferences.h"
#include "History/CustomCompletionStore.h"
#include "Platform/UserDefaults.h"
#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/AssistantPanelSizing.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace ovix {

void WorkspaceTask::cancel()
{
    // Set before the timer goes so a callback that still runs can see it was cancelled.
    m_cancelled = true;
    // std::exchange clears the timer id, so a second cancel does not cancel the same timer again.
    if (m_timer != 0)
        Clock::current().cancel(std::exchange(m_timer, 0));
}

namespace {

QString loginShell()
{
    // Empty when the user has no passwd entry or the entry names no shell.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return {};
}

} // namespace

QString Workspace::defaultShell()
{
    // zsh is the shell of choice, but Debian may lack it: the user's own
    // login shell when it is zsh or bash, else bash.
    const QString shell = loginShell();
    const QString name = QFileInfo(shell).fileName();
    // A login shell of /usr/bin/fish gives /bin/bash; /bin/zsh is kept only if the file is
    // executable. An empty login shell has no name and also gives /bin/bash.
    if ((name != QLatin1String("zsh") && name != QLatin1String("bash")) || !QFileInfo(shell).isExecutable())
        return QStringLiteral("/bin/bash");
    return shell;
}

Profile Workspace::defaultProfile()
{
    const QString shell = defaultShell();
    Profile profile;
    // Each call makes a new id, so two default profiles never share one.
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Pessoal");
    profile.directory = qEnvironmentVariableIsSet("OVIX_INITIAL_DIRECTORY")
        ? qEnvironmentVariable("OVIX_INITIAL_DIRECTORY")
        : QDir::homePath();
    profile.shell = shell;
    profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
    profile.saveHistory = true;
    profile.fontSize = Profile::kDefaultFontSize;
    return profile;
}

Workspace::Workspace(const QString &directory, bool startSessions, bool restoresTabs,
                     std::unique_ptr<TerminalTab> adopting, HistoryOpener openHistory, QObject *parent)
    : QObject(parent)
    , m_assistantSizing(new AssistantPanelSizing(this))
    , m_persistence(directory)
    , m_persistsState(restoresTabs)
{
    // The links are set before anything below uses them, so restoring and making tabs go through
    // them.
    installDefaultLinks();
    QPointer<Workspace> weak(this);
    // The sizing object may call back after the workspace is gone; the weak pointer turns that
    // into nothing.
    m_assistantSizing->didCommit = [weak] {
        if (weak)
            weak->scheduleSave();
    };

    auto loaded = m_persistence.load();
    if (!loaded) {
        // The saved state could not be read. Saving is then blocked for good, so the unreadable
        // file is never overwritten.
        m_mayOverwriteState = false;
        post(loaded.error().noticeMessage(), Notice::Severity::critical, Notice::Source::persistence);
    } else if (*loaded && !(*loaded)->profiles.isEmpty()) {
        restore(**loaded, restoresTabs, startSessions);
    }

    if (m_profiles.isEmpty())
        setProfiles({defaultProfile()});

    // An adopted tab takes the place of the first tab; without one, an empty window gets a tab of
    // the first profile and selects it.
    if (adopting) {
        adoptTab(std::move(adopting));
    } else if (m_tabs.empty()) {
        TerminalTab *tab = appendTab(makeTab(m_profiles.first(), QUuid::createUuid(), startSessions));
        setSelectedTabID(tab->id());
    }

    // Opened once the tabs' shells are on their way: making a new history
    // file takes longer than a shell needs to start.
    if (!openHistory)
        openHistory = [](const QString &path) { return HistoryStore::open(path); };
    // History is reloaded for every tab once the store exists; if it fails to open, tabs keep
    // going without it and a critical notice is posted.
    auto opened = openHistory(QDir(directory).filePath(kHistoryFileName));
    if (opened) {
        m_historyStore = std::move(*opened);
        for (TerminalTab *tab : tabs())
            reloadHistory(*tab);
    } else {
        postHistoryFailure(opened.error(), Notice::Severity::critical);
    }

    // A data folder that takes no writes is said in the first window that
    // exists once it is known, and in no other.
    connect(&DataFolderWrites::shared(), &DataFolderWrites::windowNoticeWaiting, this,
            &Workspace::takeDataFolderNotice);
    takeDataFolderNotice();
}

void Workspace::takeDataFolderNotice()
{
    if (const std::optional<QString> notice = DataFolderWrites::shared().takeWindowNotice())
        post(*notice, Notice::Severity::critical, Notice::Source::persistence);
}

Workspace::~Workspace()
{
    // Every kind of task is cancelled, profile history deletions included, so no callback reaches
    // a destroyed workspace.
    for (auto *tasks : {&m_assistantSubmissionTasks, &m_assistantSetupChecks, &m_suggestionTasks, &m_historyTasks,
                        &m_profileHistoryDeletions}) {
        for (const WorkspaceTaskHandle &task : std::as_const(*tasks))
            task->cancel();
    }
}

void Workspace::restore(const SavedWorkspace &saved, bool restoresTabs, bool startSessions)
{
    setProfiles(saved.profiles);
    setShowExplorer(saved.showExplorer);
    // The assistant panel is shown only when tabs are restored and the saved state asked for it;
    // an absent value counts as hidden.
    setShowAssistant(restoresTabs && saved.showAssistant.value_or(false));
    if (restoresTabs) {
        m_assistantSizing->restore(saved.assistantPanelWidth);
        if (saved.windowLabel)
            setWindowLabel(WindowLabel::fromJson(*saved.windowLabel));
    }
    // Appearance is restored even when tabs are not.
    assign(m_prefersDarkAppearance, saved.prefersDarkAppearance, &Workspace::prefersDarkAppearanceChanged);
    if (!restoresTabs)
        return;

    for (const SavedTab &savedTab : saved.tabs) {
        const auto profile = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                          [&](const Profile &candidate) { return candidate.id == savedTab.profileID; });
        // A tab whose profile no longer exists is dropped rather than given another profile.
        if (profile == m_profiles.cend())
            continue;
        TerminalTab *tab = appendTab(makeTab(savedTab.startProfile(*profile), savedTab.id, startSessions));
        tab->terminalComposer().restore(savedTab.terminalDraft);
        tab->persistedTerminalDraft = savedTab.terminalDraft;
        tab->assistantComposer().restore(savedTab.assistantDraft);
        tab->setCustomTitle(savedTab.customTitle);
        if (savedTab.color) {
            // The colour is matched by raw value; an unknown name leaves the tab without a colour.
            for (LabelColor color : allCases<LabelColor>()) {
                if (rawValue(color) == *savedTab.color)
                    tab->setColor(color);
            }
        }
        // When the saved state hid the assistant, each tab comes back in terminal mode; an absent
        // showAssistant keeps the saved mode.
        tab->setMode(saved.showAssistant.value_or(true) ? savedTab.mode : ComposerMode::terminal);
    }
    // A saved selection that names no restored tab falls back to the first tab.
    if (saved.selectedTabID && tab(*saved.selectedTabID))
        setSelectedTabID(saved.selectedTabID);
    else if (!m_tabs.empty())
        setSelectedTabID(m_tabs.front()->id());
    reconcileAssistantPanel();
}

void Workspace::installDefaultLinks()
{
    // Defaults for the replaceable links: production stores and settings, with 30 suggestions per
    // lookup and 100 recent records per load.
    profileInUseElsewhere = [](const QUuid &) { return false; };
    lastTabClosePolicy = [] { return currentLastTabClosePolicy(UserDefaults::standard()); };
    newTabPlacement = [] { return currentNewTabPlacement(UserDefaults::standard()); };
    assistantSend = [](AssistantController &controller, const QString &text, const std::vector<ImageAttachment> &images,
                       const AssistantContext &context, const AssistantConfiguration &configuration,
                       AssistantController::SendDone done) {
        controller.sendMessage(text, images, context, configuration, std::move(done));
    };
    assistantSetupCheck = [](AssistantController &controller, const AssistantConfiguration &configuration,
                             std::function<void(bool ready)> done) {
        controller.checkSetup(configuration, std::move(done));
    };
    assistantPreferences = &AssistantPreferences::shared();
    accountUser = [] { return AccountStore::shared().state().signedInUser(); };
    assistantRedactor = [](const QString &text) { return SecretRedactor::redact(text); };
    assistantContextSource = [](TerminalTab &tab) { return tab.session().assistantContextSource(); };
    lookupSuggestions = [](HistoryStore &store, const SuggestionQuery &query,
                           HistoryStore::Reply<QList<CommandRecord>> done) {
        store.suggestions(query.prefix, query.profileID, query.context, query.directory, 30, true, std::move(done));
    };
    customCompletions = &CustomCompletionStore::shared();
    submitToTerminal = [](TerminalSession &session, const QString &text) { return session.submit(text); };
    sendLineToTerminal = [](TerminalSession &session, const QString &text) { return session.sendLine(text); };
    loadRecentHistory = [](HistoryStore &store, const QUuid &profileID, const HistoryContext &context,
                           HistoryStore::Reply<QList<CommandRecord>> done) {
        store.recent(profileID, context, 100, std::move(done));
    };
    const QString historyPath = QDir(m_persistence.directory()).filePath(kHistoryFileName);
    // The closure captures the path, not the workspace, so it can run without it.
    recordSynchronously = [historyPath](const QList<CommandRecord> &records) {
        return HistoryStore::recordSynchronously(records, historyPath);
    };
}

// --- observed state ---

void Workspace::setProfiles(const QList<Profile> &profiles)
{
    assign(m_profiles, profiles, &Workspace::profilesChanged);
}

QList<TerminalTab *> Workspace::tabs() const
{
    QList<TerminalTab *> tabs;
    // The pointers stay owned by m_tabs and are valid only while their tab stays in the workspace.
    tabs.reserve(qsizetype(m_tabs.size()));
    for (const auto &tab : m_tabs)
        tabs.append(tab.get());
    return tabs;
}

TerminalTab *Workspace::tab(const QUuid &id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : m_tabs[std::size_t(index)].get();
}

qsizetype Workspace::indexOf(const QUuid &tabID) const
{
    // Linear scan in tab order; -1 when no tab has the id.
    for (std::size_t index = 0; index < m_tabs.size(); ++index) {
        if (m_tabs[index]->id() == tabID)
            return qsizetype(index);
    }
    return -1;
}

bool Workspace::holds(const TerminalTab *tab) const
{
    return std::any_of(m_tabs.begin(), m_tabs.end(), [tab](const auto &held) { return held.get() == tab; });
}

TerminalTab *Workspace::insertTab(std::unique_ptr<TerminalTab> tab, qsizetype index)
{
    TerminalTab *inserted = tab.get();
    // Out-of-range positions are clamped: with 3 tabs, 10 appends at 3 and -2 inserts at 0.
    index = std::clamp<qsizetype>(index, 0, qsizetype(m_tabs.size()));
    m_tabs.insert(m_tabs.begin() + index, std::move(tab));
    emit tabsChanged();
    return inserted;
}

std::unique_ptr<TerminalTab> Workspace::takeTab(qsizetype index)
{
    // The index must name an existing tab; the caller then owns the removed tab.
    std::unique_ptr<TerminalTab> tab = std::move(m_tabs[std::size_t(index)]);
    m_tabs.erase(m_tabs.begin() + index);
    emit tabsChanged();
    return tab;
}

void Workspace::setSelectedTabID(const std::optional<QUuid> &id)
{
    assign(m_selectedTabID, id, &Workspace::selectedTabIDChanged);
}

void Workspace::setPendingCloseTabID(const std::optional<QUuid> &id)
{
    assign(m_pendingCloseTabID, id, &Workspace::pendingCloseTabIDChanged);
}

void Workspace::setRenamingTabID(const std::optional<QUuid> &id)
{
    assign(m_renamingTabID, id, &Workspace::renamingTabIDChanged);
}

void Workspace::setWindowLabel(const WindowLabel &label)
{
    assign(m_windowLabel, label, &Workspace::windowLabelChanged);
}

void Workspace::setEditingWindowLabel(bool editing)
{
    assign(m_editingWindowLabel, editing, &Workspace::editingWindowLabelChanged);
}

void Workspace::setShowExplorer(bool show)
{
    assign(m_showExplorer, show, &Workspace::showExplorerChanged);
}

void Workspace::setShowAssistant(bool show)
{
    assign(m_showAssistant, show, &Workspace::showAssistantChanged);
}

void Workspace::setShowSettings(bool show)
{
    assign(m_showSettings, show, &Workspace::showSettingsChanged);
}

void Workspace::setNoticeQueue(const NoticeQueue &queue)
{
    assign(m_noticeQueue, queue, &Workspace::noticeQueueChanged);
}

std::optional<Profile> Workspace::activeProfile() const
{
    const TerminalTab *selected = selectedTab();
    // No selected tab, or a tab whose profile is gone, gives no active profile.
    if (!selected)
        return std::nullopt;
    for (const Profile &profile : m_profiles) {
        if (profile.id == selected->profileID())
            return profile;
    }
    return std::nullopt;
}

TerminalTab *Workspace::selectedTab() const
{
    return m_selectedTabID ? tab(*m_selectedTabID) : nullptr;
}

std::optional<Notice> Workspace::visibleNotice() const
{
    return m_noticeQueue.visible(m_selectedTabID);
}

// --- notices ---

void Workspace::post(const QString &message, Notice::Severity severity, Notice::Source source,
                     const std::optional<QUuid> &tabID)
{
    // The queue is edited as a copy and written back whole, so noticeQueueChanged fires through
    // assign.
    NoticeQueue queue = m_noticeQueue;
    queue.post(Notice::make(message, severity, source, tabID));
    setNoticeQueue(queue);
}

void Workspace::dismissNotice(const QUuid &id)
{
    NoticeQueue queue = m_noticeQueue;
    queue.dismiss(id);
    setNoticeQueue(queue);
}

// --- start-up and folders ---

std::unique_ptr<TerminalTab> Workspace::makeTab(const Profile &profile, const QUuid &id, bool start)
{
    auto tab = std::make_unique<TerminalTab>(profile, id, std::make_unique<AssistantController>());
    // The tab is wired before its session may start.
    wire(*tab, profile.isRemote());
    if (start)
        tab->session().start();
    reloadHistory(*tab);
    return tab;
}

void Workspace::openDirectory(const QString &path)
{
    TerminalTab *selected = selectedTab();
    // Empty or relative paths, or a window without a selected tab, are ignored.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !selected)
        return;
    selected->showInExplorer(path);
    setShowExplorer(true);
    scheduleSave();
}

// --- saving and shutting down ---

void Workspace::scheduleSave()
{
    QPointer<Workspace> weak(this);
    // The callback checks the weak pointer, since the delay can outlast the workspace.
    m_saveTask.start(std::chrono::duration_cast<Duration>(kSaveDelay), [weak] {
        if (weak)
            weak->saveSessionStateInBackground();
    });
}

void Workspace::captureTab(TerminalTab &tab)
{
    TerminalSession &session = tab.session();
    if (session.isLocalContext())
        tab.lastLocalDirectory = session.workingDirectory();
    // Text typed while a program ran is not saved as the prompt draft.
    const QString promptDraft = tab.draftTypedForProgram ? QString() : tab.terminalComposer().text();
    // At a prompt, and while the shell is starting with no running process, the bar's text is
    // kept. A foreground program clears the saved draft. Raw and exited keep whatever was saved
    // before.
    switch (session.presentation()) {
    case TerminalPresentation::prompt:
        tab.persistedTerminalDraft = promptDraft;
        break;
    case TerminalPresentation::starting:
        if (!session.isRunning())
            tab.persistedTerminalDraft = promptDraft;
        break;
    case TerminalPresentation::foreground:
        tab.persistedTerminalDraft.clear();
        break;
    case TerminalPresentation::raw:
    case TerminalPresentation::exited:
        break;
    }
}

// Not const: captureTab updates each tab's saved folder and draft before they are copied out.
SavedWorkspace Workspace::capturedState()
{
    SavedWorkspace state;
    state.profiles = m_profiles;
    for (const auto &tab : m_tabs) {
        captureTab(*tab);
        SavedTab saved;
        saved.id = tab->id();
        saved.profileID = tab->profileID();
        saved.terminalDraft = tab->persistedTerminalDraft;
        saved.assistantDraft = tab->assistantComposer().text();
        saved.mode = tab->mode();
        saved.directory = tab->lastLocalDirectory;
        saved.customTitle = tab->customTitle();
        if (tab->color())
            saved.color = rawValue(*tab->color());
        state.tabs.append(saved);
    }
    state.selectedTabID = m_selectedTabID;
    state.showExplorer = m_showExplorer;
    state.prefersDarkAppearance = m_prefersDarkAppearance;
    state.showAssistant = m_showAssistant;
    state.assistantPanelWidth = m_assistantSizing->width();
    // The label is written whenever it differs from the default, a size change alone included.
    if (m_windowLabel != WindowLabel())
        state.windowLabel = m_windowLabel.toJson();
    return state;
}

void Workspace::saveSessionState()
{
    // Nothing is written when the saved state could not be read or this window does not keep
    // state.
    if (!m_mayOverwriteState || !m_persistsState)
        return;
    const auto saved = m_persistence.save(capturedState());
    if (!saved)
        postSaveFailure(saved.error());
}

void Workspace::postHistoryFailure(const HistoryError &error, Notice::Severity severity,
                                   const std::optional<QUuid> &tabID)
{
    // absorb returning true means the shared data-folder notice already covers this error, so no
    // per-window notice is posted.
    if (!DataFolderWrites::shared().absorb({error.systemError, error.message}))
        post(error.description(), severity, Notice::Source::history, tabID);
}

void Workspace::postSaveFailure(const WorkspaceWriteError &error)
{
    if (!DataFolderWrites::shared().absorb({error.error, error.description}))
        post(error.description, Notice::Severity::critical, Notice::Source::persistence);
}

void Workspace::saveSessionStateInBackground()
{
    if (!m_mayOverwriteState || !m_persistsState)
        return;
    QPointer<Workspace> weak(this);
    // The callback runs on the writer thread, so it only posts to the main thread.
    m_persistence.saveInBackground(capturedState(), [weak](const WorkspaceWriteError &error) {
        // On the writer thread: the notice is posted on the main thread,
        // where `weak` is read.
        postToMainThread([weak, error] {
            if (weak)
                weak->postSaveFailure(error);
        });
    });
}

void Workspace::closeSessions()
{
    // Unsent assistant messages are handled first, and the pending delayed save is dropped, so the
    // synchronous save sees the tabs as they stand after that.
    for (const auto &tab : m_tabs)
        returnUnsentAssistantMessage(*tab);
    m_saveTask.cancel();
    saveSessionState();
    for (const WorkspaceTaskHandle &task : std::as_const(m_assistantSubmissionTasks))
        task->cancel();
    // Submission tasks are also forgotten; the other kinds stay in their hashes as cancelled, and
    // profile history deletions are left running.
    m_assistantSubmissionTasks.clear();
    for (auto *tasks : {&m_assistantSetupChecks, &m_suggestionTasks, &m_historyTasks}) {
        for (const WorkspaceTaskHandle &task : std::as_const(*tasks))
            task->cancel();
    }
    for (const auto &tab : m_tabs) {
        recordInterruptedCommands(*tab);
        tab->assistant().cancel();
        tab->session().terminate();
        tab->closeEditors();
    }
}

void Workspace::cancelTask(QHash<QUuid, WorkspaceTaskHandle> &tasks, const QUuid &tabID)
{
    // take removes the entry; an unknown id gives an empty handle and nothing is cancelled.
    if (const WorkspaceTaskHandle task = tasks.take(tabID))
        task->cancel();
}

int Workspace::pendingWork() const
{
    const auto live = [](const QHash<QUuid, WorkspaceTaskHandle> &tasks) {
        return int(std::count_if(tasks.cbegin(), tasks.cend(),
                                 [](const WorkspaceTaskHandle &task) { return !task->isCancelled(); }));
    };
    // Cancelled tasks do not count. Two live suggestion lookups and a pending save give 3.
    return live(m_assistantSubmissionTasks) + live(m_assistantSetupChecks) + live(m_suggestionTasks)
        + live(m_historyTasks) + live(m_profileHistoryDeletions) + (m_saveTask.isPending() ? 1 : 0);
}

std::vector<TerminalTab *> Workspace::profileTabs(const QUuid &profileID) const
{
    std::vector<TerminalTab *> tabs;
    // Tabs are returned in tab order.
    for (const auto &tab : m_tabs) {
        if (tab->profileID() == profileID)
            tabs.push_back(tab.get());
    }
    return tabs;
}

} // namespace ovix
