// Opening, closing and moving tabs; selection, titles and labels.

#include "Workspace/Workspace.h"

#include "Support/RawText.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/LabelName.h"
#include "Workspace/TerminalTab.h"

#include <QFileInfo>
#include <QPointer>

namespace ovix {

namespace {

bool isFolder(const QString &path)
{
    return rawtext::isFolder(path);
}

} // namespace

// --- opening tabs ---

std::optional<std::pair<TerminalTab *, Profile>> Workspace::sourceTab(const std::optional<QUuid> &tabID) const
{
    // An explicit tab ID wins over the selection. There is no source when there is no target, when
    // the tab is not in this workspace, or when no profile in m_profiles has the tab's profile ID.
    const std::optional<QUuid> target = tabID ? tabID : m_selectedTabID;
    if (!target)
        return std::nullopt;
    TerminalTab *source = tab(*target);
    if (!source)
        return std::nullopt;
    for (const Profile &profile : m_profiles) {
        if (profile.id == source->profileID())
            return std::pair{source, profile};
    }
    return std::nullopt;
}

// True exactly when sourceTab finds both a tab and its profile, which is when duplicateTab and
// newTabInSameFolder would open anything.
bool Workspace::canOpenTab(const std::optional<QUuid> &tabID) const
{
    return sourceTab(tabID).has_value();
}

void Workspace::newTab(const std::optional<QUuid> &profileID)
{
    // With no profile asked for, the newTabPlacement setting may make the new tab follow the
    // selected tab's folder, or its folder and server. It is then appended at the end with no
    // colour. Other placements, or no source, fall through to the profile path.
    if (!profileID) {
        if (const auto source = sourceTab(std::nullopt)) {
            const NewTabPlacement placement = newTabPlacement();
            if (placement == NewTabPlacement::sameFolder || placement == NewTabPlacement::sameFolderAndServer) {
                openTab(*source, placement, false, false);
                return;
            }
        }
    }
    // With no profiles at all, no tab opens.
    if (m_profiles.isEmpty())
        return;
    // The asked profile comes first, then the active one. When neither matches, the first profile
    // is used; for example, a stale ID falls back to m_profiles.first().
    std::optional<QUuid> wanted = profileID;
    if (!wanted) {
        if (const auto active = activeProfile())
            wanted = active->id;
    }
    Profile chosen = m_profiles.first();
    for (const Profile &profile : m_profiles) {
        if (wanted && profile.id == *wanted) {
            chosen = profile;
            break;
        }
    }
    TerminalTab *opened = appendTab(makeTab(chosen, QUuid::createUuid(), true));
    setSelectedTabID(opened->id());
    saveSessionState();
}

void Workspace::duplicateTab(const std::optional<QUuid> &tabID)
{
    // A duplicate carries folder, SSH replay and colour, and lands right after its source.
    if (const auto source = sourceTab(tabID))
        openTab(*source, NewTabPlacement::sameFolderAndServer, true, true);
}

void Workspace::newTabInSameFolder(const std::optional<QUuid> &tabID)
{
    // Same folder only: no SSH replay, no colour, placed after the source.
    if (const auto source = sourceTab(tabID))
        openTab(*source, NewTabPlacement::sameFolder, false, true);
}

void Workspace::openTab(const std::pair<TerminalTab *, Profile> &source, NewTabPlacement placement, bool copyColor,
                        bool afterSource)
{
    TerminalTab *sourceTab = source.first;
    const TerminalSession &session = sourceTab->session();
    // The seed starts as the source's profile, with no remote directory and no SSH replay. The
    // colour is copied only when asked.
    TabSeed seed{source.second, std::nullopt, std::nullopt, copyColor ? sourceTab->color() : std::nullopt};
    // profileFolder keeps the profile's own directory untouched.
    if (placement != NewTabPlacement::profileFolder) {
        // For a remote profile, the directory the session knows is used, else the one still
        // pending on it.
        if (seed.profile.isRemote()) {
            seed.remoteDirectory = session.profileRemoteDirectory();
            if (!seed.remoteDirectory)
                seed.remoteDirectory = session.pendingRemoteDirectory();
        } else {
            // A local tab prefers the live working directory, but only while the session is in a
            // local context and the path is still a folder. Otherwise it uses the tab's last local
            // directory. If neither holds, the profile's directory stays.
            if (session.isLocalContext() && isFolder(session.workingDirectory()))
                seed.profile.directory = session.workingDirectory();
            else if (isFolder(sourceTab->lastLocalDirectory))
                seed.profile.directory = sourceTab->lastLocalDirectory;
            // Only sameFolderAndServer replays SSH: the session's current replay, else the one the
            // tab still has pending.
            if (placement == NewTabPlacement::sameFolderAndServer) {
                seed.sshReplay = session.sshReplay();
                if (!seed.sshReplay)
                    seed.sshReplay = sourceTab->pendingSSHReplay;
            }
        }
    }

    // The new tab gets its own UUID and AssistantController. The seed's directory, replay and
    // colour are set before start() is called.
    auto made = std::make_unique<TerminalTab>(seed.profile, QUuid::createUuid(),
                                              std::make_unique<AssistantController>());
    wire(*made, seed.profile.isRemote());
    reloadHistory(*made);
    made->session().setPendingRemoteDirectory(seed.remoteDirectory);
    made->pendingSSHReplay = seed.sshReplay;
    made->setColor(seed.color);
    made->session().start();

    // Example: with the source at index 2, the tab goes to 3. Without afterSource, or with the
    // source no longer held, it goes to the end.
    const qsizetype sourceIndex = afterSource ? indexOf(sourceTab->id()) : -1;
    const qsizetype at = sourceIndex >= 0 && holds(sourceTab) ? sourceIndex + 1 : qsizetype(m_tabs.size());
    TerminalTab *opened = insertTab(std::move(made), at);
    setSelectedTabID(opened->id());
    saveSessionState();
}

std::optional<Profile> Workspace::folderProfile(const QString &path) const
{
    // The path must be absolute and an existing folder. The active profile is the base when it is
    // local; otherwise the first local profile is. Example: active remote, profiles [remote, local
    // A] gives A with its directory set to path.
    if (!QFileInfo(path).isAbsolute() || !isFolder(path))
        return std::nullopt;
    std::optional<Profile> base = activeProfile();
    if (!base || base->isRemote()) {
        base.reset();
        for (const Profile &profile : m_profiles) {
            if (!profile.isRemote()) {
                base = profile;
                break;
            }
        }
    }
    if (!base)
        return std::nullopt;
    base->directory = path;
    return base;
}

bool Workspace::newTabInFolder(const QString &path)
{
    const auto profile = folderProfile(path);
    if (!profile) {
        // On failure a warning notice names the folder's last component, and no tab opens.
        post(QStringLiteral("O OVIX não abriu uma aba em ") + QFileInfo(path).fileName()
                 + QStringLiteral(": a pasta não está disponível ou nenhum perfil é local."),
             Notice::Severity::warning, Notice::Source::general);
        return false;
    }
    TerminalTab *opened = appendTab(makeTab(*profile, QUuid::createUuid(), true));
    setSelectedTabID(opened->id());
    saveSessionState();
    return true;
}

// --- closing and moving tabs ---

TerminationPolicy::TabCloseRisk Workspace::closeRisk(const TerminalTab &tab)
{
    // Images count both attachments and those in queued outgoing assistant messages. For example,
    // 1 attached plus two messages of 2 gives 5. TerminationPolicy turns this state into the risk.
    TerminationPolicy::TabState state;
    state.isRunning = tab.session().isRunning();
    state.isShellReady = tab.session().presentation() == TerminalPresentation::prompt;
    state.imageCount = int(tab.images().size());
    for (const OutgoingAssistantMessage &message : tab.outbox())
        state.imageCount += int(message.images.size());
    state.hasConversation = !tab.assistant().messages().empty();
    state.terminalDraft = tab.terminalComposer().text();
    state.assistantDraft = tab.assistantComposer().text();
    return TerminationPolicy::closeRisk(state);
}

std::optional<TerminationPolicy::TabCloseRisk> Workspace::closeRisk(const QUuid &tabID) const
{
    // An unknown tab gives nullopt, which is kept apart from an empty risk.
    const TerminalTab *found = tab(tabID);
    if (!found)
        return std::nullopt;
    return closeRisk(*found);
}

bool Workspace::closesWindowWithTab(const QUuid &tabID) const
{
    // This mirrors closeTab's last branch. It is true only for the sole tab, with a close handler
    // set and the closeWindow policy.
    return m_tabs.size() == 1 && m_tabs.front()->id() == tabID && requestWindowClose
        && lastTabClosePolicy() == LastTabClosePolicy::closeWindow;
}

void Workspace::requestCloseTab(const QUuid &tabID)
{
    // Unknown tabs are ignored. A tab with something at risk becomes the pending close to confirm;
    // otherwise it closes at once.
    const auto risk = closeRisk(tabID);
    if (!risk)
        return;
    if (!risk->isEmpty())
        setPendingCloseTabID(tabID);
    else
        closeTab(tabID);
}

void Workspace::selectAfterRemoving(const QUuid &removedID, qsizetype index)
{
    // Selection moves only if the removed tab was selected. The tab now at the removed index is
    // picked, clamped to the last one. Example: removing index 3 of 4 selects index 2.
    if (m_selectedTabID != removedID)
        return;
    if (m_tabs.empty())
        setSelectedTabID(std::nullopt);
    else
        setSelectedTabID(m_tabs[std::size_t(std::min(index, qsizetype(m_tabs.size()) - 1))]->id());
}

void Workspace::letGoOfTab(const QUuid &tabID)
{
    // Shared by closeTab and detachTab: it cancels the tab's tasks, clears the pending close and
    // rename pointing at it, and dismisses its notices.
    cancelTask(m_assistantSubmissionTasks, tabID);
    cancelTask(m_assistantSetupChecks, tabID);
    cancelTask(m_suggestionTasks, tabID);
    cancelTask(m_historyTasks, tabID);
    if (m_pendingCloseTabID == tabID)
        setPendingCloseTabID(std::nullopt);
    if (m_renamingTabID == tabID)
        setRenamingTabID(std::nullopt);
    // The queue is copied, changed and set back whole through setNoticeQueue.
    NoticeQueue queue = m_noticeQueue;
    queue.dismissAll(tabID);
    setNoticeQueue(queue);
}

void Workspace::closeTab(const QUuid &tabID)
{
    const qsizetype index = indexOf(tabID);
    if (index < 0)
        return;
    TerminalTab &closing = *m_tabs[std::size_t(index)];
    letGoOfTab(tabID);
    // Interrupted commands are recorded and the unsent assistant message returned while the
    // assistant and session are still running. Only then are they cancelled and terminated.
    recordInterruptedCommands(closing);
    returnUnsentAssistantMessage(closing);
    closing.assistant().cancel();
    closing.session().terminate();
    closing.closeEditors();
    // Kept so that the newTab policy can reopen with the same profile after the tab is gone.
    const QUuid profileID = closing.profileID();

    // The tab may be in the middle of one of its own callbacks: it goes once
    // that has returned.
    std::unique_ptr<TerminalTab> closed = takeTab(index);
    closed.release()->deleteLater();
    // Runs after removal, so the index now points at the neighbour that slid into place.
    selectAfterRemoving(tabID, index);

    // With tabs left, the workspace just saves. An emptied workspace either opens a replacement
    // (newTab saves itself) or saves and asks its window to close.
    if (!m_tabs.empty()) {
        saveSessionState();
        return;
    }
    if (lastTabClosePolicy() == LastTabClosePolicy::newTab) {
        newTab(profileID);
        return;
    }
    saveSessionState();
    if (requestWindowClose)
        requestWindowClose(*this);
}

std::unique_ptr<TerminalTab> Workspace::detachTab(const QUuid &tabID)
{
    const qsizetype index = indexOf(tabID);
    if (index < 0)
        return nullptr;
    TerminalTab &leaving = *m_tabs[std::size_t(index)];
    // Detaching is refused (nullptr) while an assistant submission is in flight or queued for this
    // tab.
    if (leaving.submissionInFlight() || m_assistantSubmissionTasks.contains(tabID))
        return nullptr;
    letGoOfTab(tabID);
    TerminalSession &session = leaving.session();
    // This workspace's hooks are removed from the session, but the session is not terminated, so
    // it keeps running inside the returned tab.
    disconnect(leaving.transientNoticeConnection);
    session.onHistoryContextChanged = nullptr;
    session.onCommandCompleted = nullptr;
    session.onPrompt = nullptr;

    // Unlike closeTab, ownership passes to the caller instead of to deleteLater.
    std::unique_ptr<TerminalTab> detached = takeTab(index);
    selectAfterRemoving(tabID, index);
    saveSessionState();
    return detached;
}

void Workspace::adoptTab(std::unique_ptr<TerminalTab> adopted, std::optional<int> index)
{
    if (!adopted)
        return;
    // Remoteness comes from this workspace's profile with the tab's profile ID. When there is
    // none, the session's context decides. wire then installs this workspace's hooks.
    bool isRemote = !adopted->session().isLocalContext();
    for (const Profile &profile : m_profiles) {
        if (profile.id == adopted->profileID()) {
            isRemote = profile.isRemote();
            break;
        }
    }
    wire(*adopted, isRemote);
    // A given index is passed through as is; without one, the tab goes to the end.
    TerminalTab *tab = insertTab(std::move(adopted), index ? qsizetype(*index) : qsizetype(m_tabs.size()));
    setSelectedTabID(tab->id());
    TerminalSession &session = tab->session();
    // A tab with an SSH replay pending that already sits at a local prompt gets the onPrompt
    // handler called now, since that prompt has already been shown.
    if (tab->pendingSSHReplay && session.presentation() == TerminalPresentation::prompt && session.isLocalContext()
        && session.onPrompt)
        session.onPrompt();
    reconcileAssistantPanel();
    reloadHistory(*tab);
    refreshSuggestions();
    saveSessionState();
}

// --- selection, titles and labels ---

void Workspace::selectTab(const QUuid &tabID)
{
    // Unknown IDs are ignored. The save is scheduled rather than written at once.
    if (!tab(tabID))
        return;
    setSelectedTabID(tabID);
    refreshSuggestions();
    scheduleSave();
}

void Workspace::selectAdjacentTab(int offset)
{
    const qsizetype count = qsizetype(m_tabs.size());
    const qsizetype index = m_selectedTabID ? indexOf(*m_selectedTabID) : -1;
    if (count == 0 || index < 0)
        return;
    // The double modulo keeps the result non-negative. Example: index 0, offset -1, count 4 gives
    // ((-1 % 4) + 4) % 4 = 3, the last tab.
    const qsizetype target = ((index + offset) % count + count) % count;
    selectTab(m_tabs[std::size_t(target)]->id());
}

void Workspace::moveTab(const QUuid &tabID, int index)
{
    const qsizetype from = indexOf(tabID);
    if (from < 0)
        return;
    // The index is clamped to the existing range; for example, 7 with 3 tabs becomes 2. Erasing
    // and then inserting makes `to` the tab's final position.
    const qsizetype to = std::clamp<qsizetype>(index, 0, qsizetype(m_tabs.size()) - 1);
    if (to == from)
        return;
    std::unique_ptr<TerminalTab> moving = std::move(m_tabs[std::size_t(from)]);
    m_tabs.erase(m_tabs.begin() + from);
    m_tabs.insert(m_tabs.begin() + to, std::move(moving));
    emit tabsChanged();
    scheduleSave();
}

void Workspace::beginRenamingTab(const std::optional<QUuid> &tabID)
{
    // The target is selected first, so the tab being renamed is the visible one.
    const std::optional<QUuid> target = tabID ? tabID : m_selectedTabID;
    if (!target || !tab(*target))
        return;
    if (m_selectedTabID != target)
        selectTab(*target);
    setRenamingTabID(target);
}

void Workspace::endRenamingTab(const QUuid &tabID)
{
    // Clears only when it is the same tab, so a later rename of another tab stays active.
    if (m_renamingTabID == tabID)
        setRenamingTabID(std::nullopt);
}

void Workspace::renameTab(const QUuid &tabID, const std::optional<QString> &title)
{
    TerminalTab *renamed = tab(tabID);
    if (!renamed)
        return;
    // A title that normalizes to the current one changes nothing and schedules no save.
    const std::optional<QString> normalized = LabelName::normalized(title);
    if (normalized == renamed->customTitle())
        return;
    renamed->setCustomTitle(normalized);
    scheduleSave();
}

void Workspace::setColor(const std::optional<LabelColor> &color, const QUuid &tabID)
{
    TerminalTab *coloured = tab(tabID);
    if (!coloured || coloured->color() == color)
        return;
    coloured->setColor(color);
    scheduleSave();
}

void Workspace::renameWindow(const std::optional<QString> &title)
{
    const std::optional<QString> normalized = LabelName::normalized(title);
    if (normalized == m_windowLabel.title)
        return;
    // The label is copied, one field changed, and the whole label set back; the same holds for
    // colour and size below.
    WindowLabel label = m_windowLabel;
    label.title = normalized;
    setWindowLabel(label);
    scheduleSave();
}

void Workspace::setWindowColor(const std::optional<LabelColor> &color)
{
    if (color == m_windowLabel.color)
        return;
    WindowLabel label = m_windowLabel;
    label.color = color;
    setWindowLabel(label);
    scheduleSave();
}

void Workspace::setWindowTitleSize(TitleSize size)
{
    if (size == m_windowLabel.size)
        return;
    WindowLabel label = m_windowLabel;
    label.size = size;
    setWindowLabel(label);
    scheduleSave();
}

void Workspace::clearWindowLabel()
{
    // Only title and colour are cleared here; the title size stays.
    if (!m_windowLabel.title && !m_windowLabel.color)
        return;
    WindowLabel label = m_windowLabel;
    label.title.reset();
    label.color.reset();
    setWindowLabel(label);
    scheduleSave();
}

bool Workspace::hasLabels() const
{
    // A title size other than medium also counts as a label.
    if (m_windowLabel.title || m_windowLabel.color || m_windowLabel.size != TitleSize::medium)
        return true;
    return std::any_of(m_tabs.begin(), m_tabs.end(),
                       [](const auto &tab) { return tab->customTitle() || tab->color(); });
}

void Workspace::clearLabels()
{
    if (!hasLabels())
        return;
    // Besides the labels, any rename and window-label edit in progress end.
    for (const auto &tab : m_tabs) {
        tab->setCustomTitle(std::nullopt);
        tab->setColor(std::nullopt);
    }
    setWindowLabel(WindowLabel());
    setRenamingTabID(std::nullopt);
    setEditingWindowLabel(false);
    scheduleSave();
}

bool Workspace::labelsInUseAnywhere() const
{
    // Without the everyWorkspace link, only this workspace is asked.
    if (!everyWorkspace)
        return hasLabels();
    const QList<Workspace *> all = everyWorkspace();
    return std::any_of(all.begin(), all.end(), [](const Workspace *workspace) { return workspace->hasLabels(); });
}

void Workspace::clearLabelsEverywhere()
{
    if (!everyWorkspace) {
        clearLabels();
        return;
    }
    // Each listed workspace clears its own labels; one with none returns early.
    for (Workspace *workspace : everyWorkspace())
        workspace->clearLabels();
}

} // namespace ovix
