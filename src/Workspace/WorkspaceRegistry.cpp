/*
 * Owns every Workspace and maps platform window ids to them. One workspace is the primary, the one
 * that persists the state file; it is created up front and goes to the first window that claims.
 * Later windows get extra workspaces, seeded with a dragged-out tab or with folders queued by
 * queueWindow. When a window is released, its sessions are closed and the primary role moves to
 * the oldest remaining window, or to a fresh idle primary. Disposal is deferred through a posted
 * task. The workspaces reach back into the registry only through callbacks set by wire(), and each
 * callback is guarded by a QPointer.
 */
#include "Workspace/WorkspaceRegistry.h"

#include "Assistant/AssistantController.h"
#include "Shell/SessionFolders.h"
#include "Support/MainThread.h"
#include "Support/OVIXPaths.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/TerminationPolicy.h"
#include "Workspace/Workspace.h"

#include <QDateTime>

#include <algorithm>

namespace ovix {

namespace {

using TabRisks = std::vector<TerminationPolicy::TabCloseRisk>;

// One risk per tab, in tabs() order; closeQuestion relies on this index alignment to map risks
// back to tab ids.
TabRisks windowTabRisks(const Workspace &workspace)
{
    TabRisks risks;
    for (const TerminalTab *tab : workspace.tabs())
        risks.push_back(Workspace::closeRisk(*tab));
    return risks;
}

// Session folders older than this, whose owner is gone, are an earlier run's.
constexpr double kOrphanedFolderAge = 600;

} // namespace

// The orphan sweep runs before any Workspace exists, so no session of this run has a folder that
// could be swept. The primary is built immediately, and the two factories build workspaces on
// demand: an extra one around a seed tab, and an idle primary used after the last window is
// released.
std::unique_ptr<WorkspaceRegistry> WorkspaceRegistry::create(QObject *parent)
{
    const QString support = OVIXPaths::support();
    // Before any session of this run claims a folder of its own.
    SessionFolders::sweepOrphans(support, SessionFolders::socketRoot(), QDateTime::currentDateTimeUtc(),
                                 kOrphanedFolderAge);
    auto primary = std::make_unique<Workspace>(support, true, true);
    return std::make_unique<WorkspaceRegistry>(
        std::move(primary),
        [support](std::unique_ptr<TerminalTab> tab) {
            return std::make_unique<Workspace>(support, true, false, std::move(tab));
        },
        [support] { return std::make_unique<Workspace>(support, false, true); }, parent);
}

// closeWindow only looks up the platform window now. The close itself is posted, so it runs after
// the caller's stack unwinds, and it is skipped if the window object is gone by then.
WorkspaceRegistry::WorkspaceRegistry(std::unique_ptr<Workspace> primary, ExtraWorkspaceFactory makeExtraWorkspace,
                                     IdlePrimaryFactory makeIdlePrimary, QObject *parent)
    : QObject(parent)
    , m_makeExtraWorkspace(std::move(makeExtraWorkspace))
    , m_makeIdlePrimary(std::move(makeIdlePrimary))
{
    QPointer<WorkspaceRegistry> registry(this);
    closeWindow = [registry](const QUuid &window) {
        if (!registry)
            return;
        std::weak_ptr<RegistryWindow> weak = registry->platformWindow(window);
        if (weak.expired())
            return;
        postTo(registry, [weak] {
            if (const std::shared_ptr<RegistryWindow> platform = weak.lock())
                platform->performClose();
        });
    };
    // The primary is owned through m_workspaces, but it belongs to no window until the first
    // claim.
    wire(*primary);
    m_primary = store(std::move(primary));
}

// The callbacks are replaced first. Then pending tabs, released workspaces and the window map go,
// and the owned workspaces are destroyed last.
WorkspaceRegistry::~WorkspaceRegistry()
{
    // The workspaces' links point back here; while they go, nobody may
    // follow them into a registry half torn down.
    for (auto *list : {&m_workspaces, &m_released}) {
        for (const auto &workspace : *list) {
            workspace->requestWindowClose = [](Workspace &) {};
            workspace->onProfilesChanged = [](Workspace &) {};
            workspace->everyWorkspace = [] { return QList<Workspace *>(); };
            workspace->profileInUseElsewhere = [](const QUuid &) { return false; };
        }
    }
    m_pendingTabs.clear();
    m_released.clear();
    m_windows.clear();
    m_primary = nullptr;
    m_workspaces.clear();
}

// The primary always comes first, even before any window has claimed it; other workspaces follow
// in claim order, and the primary is never listed twice.
QList<Workspace *> WorkspaceRegistry::all() const
{
    QList<Workspace *> workspaces{m_primary};
    for (const auto &[id, workspace] : m_windows) {
        if (workspace != m_primary)
            workspaces.append(workspace);
    }
    return workspaces;
}

// Returns nullptr for a window that was never claimed or has already been released.
Workspace *WorkspaceRegistry::workspace(const QUuid &window) const
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                    [&](const auto &entry) { return entry.first == window; });
    return found == m_windows.end() ? nullptr : found->second;
}

std::optional<QUuid> WorkspaceRegistry::windowID(const Workspace &workspace) const
{
    for (const auto &[id, held] : m_windows) {
        if (held == &workspace)
            return id;
    }
    return std::nullopt;
}

// Returns an empty weak_ptr when attach() was never called for this id.
std::weak_ptr<RegistryWindow> WorkspaceRegistry::platformWindow(const QUuid &window) const
{
    for (const auto &[id, platform] : m_platformWindows) {
        if (id == window)
            return platform;
    }
    return {};
}

// False before the first claim, and while an idle primary waits for a window.
bool WorkspaceRegistry::holdsPrimary() const
{
    return windowID(*m_primary).has_value();
}

// The returned pointer stays valid until dispose() and then the posted clear of m_released.
Workspace *WorkspaceRegistry::store(std::unique_ptr<Workspace> workspace)
{
    Workspace *stored = workspace.get();
    m_workspaces.push_back(std::move(workspace));
    return stored;
}

// primaryChanged is emitted only when the primary actually changes.
void WorkspaceRegistry::setPrimary(Workspace &workspace)
{
    if (m_primary == &workspace)
        return;
    m_primary = &workspace;
    emit primaryChanged();
}

// A workspace this registry does not own is ignored. An owned one moves to m_released, so it stays
// alive until the current call chain returns, and it is destroyed on a later event-loop turn.
void WorkspaceRegistry::dispose(Workspace &workspace)
{
    const auto owned = std::find_if(m_workspaces.begin(), m_workspaces.end(),
                                    [&](const auto &held) { return held.get() == &workspace; });
    if (owned == m_workspaces.end())
        return;
    m_released.push_back(std::move(*owned));
    m_workspaces.erase(owned);
    postTo(this, [this] { m_released.clear(); });
}

void WorkspaceRegistry::wire(Workspace &workspace)
{
    QPointer<WorkspaceRegistry> registry(this);
    workspace.requestWindowClose = [registry](Workspace &asking) {
        if (!registry)
            return;
        if (const std::optional<QUuid> window = registry->windowID(asking))
            registry->closeWindow(*window);
    };
    // Every other workspace adopts the changed list. adoptProfiles never fires this callback, so
    // the update does not loop.
    workspace.onProfilesChanged = [registry](Workspace &changed) {
        if (!registry)
            return;
        const QList<Profile> profiles = changed.profiles();
        for (Workspace *other : registry->all()) {
            if (other != &changed)
                other->adoptProfiles(profiles);
        }
    };
    workspace.everyWorkspace = [registry] { return registry ? registry->all() : QList<Workspace *>(); };
    // Held weakly: if the asking workspace has been destroyed, data() is null and no workspace is
    // skipped.
    QPointer<Workspace> wired(&workspace);
    workspace.profileInUseElsewhere = [registry, wired](const QUuid &profileID) {
        if (!registry)
            return false;
        for (const Workspace *other : registry->all()) {
            if (other == wired.data())
                continue;
            const QList<TerminalTab *> tabs = other->tabs();
            if (std::any_of(tabs.begin(), tabs.end(), [&](const TerminalTab *tab) { return tab->profileID() == profileID; }))
                return true;
        }
        return false;
    };
}

// --- windows coming ---

Workspace &WorkspaceRegistry::claim(const QUuid &window)
{
    // Claiming the same window twice returns the same workspace.
    if (Workspace *held = workspace(window))
        return *held;

    // The idle primary's sessions were left unstarted; the first window to claim it starts them.
    if (m_primaryIsIdle) {
        m_primaryIsIdle = false;
        for (TerminalTab *tab : m_primary->tabs())
            tab->session().start();
    }

    Workspace *claimed = m_primary;
    QStringList folders;
    // The first window gets the primary itself, plus the oldest queued folder list if there is
    // one.
    if (!holdsPrimary()) {
        if (!m_pendingFolders.isEmpty())
            folders = m_pendingFolders.takeFirst();
    } else {
        // A tab waiting from detachForNewWindow takes precedence; queued folders are taken only
        // when no tab is waiting, and otherwise they stay queued for a later window.
        std::optional<PendingTab> pending;
        if (!m_pendingTabs.empty()) {
            pending = std::move(m_pendingTabs.front());
            m_pendingTabs.erase(m_pendingTabs.begin());
        }
        // The new workspace reads the saved state as it is made.
        m_primary->saveSessionState();
        if (!pending && !m_pendingFolders.isEmpty())
            folders = m_pendingFolders.takeFirst();

        std::unique_ptr<TerminalTab> seed;
        if (!folders.isEmpty()) {
            // The first folder becomes the seed tab when a profile matches it, and the rest open
            // as new tabs after registration. For example, with ["/a","/b"] and a profile for /a,
            // the seed is /a and /b opens later. With no profile for /a, both open through
            // newTabInFolder.
            if (const std::optional<Profile> profile = m_primary->folderProfile(folders.first())) {
                seed = std::make_unique<TerminalTab>(*profile, QUuid::createUuid(),
                                                     std::make_unique<AssistantController>());
                folders.removeFirst();
            }
        }
        TerminalTab *seedTab = seed.get();
        std::unique_ptr<Workspace> made = m_makeExtraWorkspace(pending ? std::move(pending->tab) : std::move(seed));
        // A dragged tab keeps the session it was running.
        if (seedTab)
            seedTab->session().start();
        // The drag's frame is kept for takePlacement() to hand to the new window.
        if (pending && pending->frame)
            m_placements.insert(window, *pending->frame);
        // The extra workspace takes the primary's profiles before it is wired, so it starts with
        // the same list.
        made->adoptProfiles(m_primary->profiles());
        wire(*made);
        claimed = store(std::move(made));
    }

    m_windows.emplace_back(window, claimed);
    for (const QString &folder : std::as_const(folders))
        claimed->newTabInFolder(folder);
    return *claimed;
}

// The placement is given out once; a second call for the same window returns nothing.
std::optional<QRect> WorkspaceRegistry::takePlacement(const QUuid &window)
{
    const auto found = m_placements.constFind(window);
    if (found == m_placements.cend())
        return std::nullopt;
    const QRect frame = *found;
    m_placements.erase(found);
    return frame;
}

// Re-attaching a window id replaces its weak pointer instead of adding a second entry.
void WorkspaceRegistry::attach(const QUuid &window, std::weak_ptr<RegistryWindow> platformWindow)
{
    for (auto &[id, platform] : m_platformWindows) {
        if (id == window) {
            platform = std::move(platformWindow);
            return;
        }
    }
    m_platformWindows.emplace_back(window, std::move(platformWindow));
}

// Each non-empty list is one future window; claim() takes the lists oldest first.
void WorkspaceRegistry::queueWindow(const QStringList &folders)
{
    if (!folders.isEmpty())
        m_pendingFolders.append(folders);
}

// --- which window is where ---

Workspace *WorkspaceRegistry::frontWorkspace() const
{
    // The key window is tried before the main window. A callback that is unset, returns nothing,
    // or names an unknown window falls through to the next one.
    for (const auto *lookup : {&keyWindow, &mainWindow}) {
        if (!*lookup)
            continue;
        if (const std::optional<WindowNumber> number = (*lookup)()) {
            if (Workspace *found = workspaceForNumber(*number))
                return found;
        }
    }
    // Otherwise the frontmost visible window is used, or nullptr if there is none.
    const QList<WindowFrame> frames = windowFrames();
    return frames.isEmpty() ? nullptr : workspaceForNumber(frames.first().number);
}

std::shared_ptr<RegistryWindow> WorkspaceRegistry::window(const Workspace &workspace) const
{
    for (const auto &[id, platform] : m_platformWindows) {
        if (this->workspace(id) == &workspace)
            return platform.lock();
    }
    return nullptr;
}

Workspace *WorkspaceRegistry::workspaceForNumber(WindowNumber number) const
{
    for (const auto &[id, weak] : m_platformWindows) {
        const std::shared_ptr<RegistryWindow> platform = weak.lock();
        if (platform && platform->number() == number)
            return workspace(id);
    }
    return nullptr;
}

// Only platform windows still alive and visible are listed.
QList<WorkspaceRegistry::WindowFrame> WorkspaceRegistry::windowFrames() const
{
    QList<WindowFrame> frames;
    for (const auto &[id, weak] : m_platformWindows) {
        const std::shared_ptr<RegistryWindow> platform = weak.lock();
        if (platform && platform->isVisible())
            frames.append(WindowFrame{platform->number(), platform->frame()});
    }
    return frontmostFirst(std::move(frames), windowOrder ? windowOrder() : QList<WindowNumber>());
}

// Windows missing from `order` rank after all known ones, and the stable sort keeps their relative
// order. For example, with order [7,3] and frames 3,5,7, the ranks are 1,2,0, giving 7,3,5.
QList<WorkspaceRegistry::WindowFrame> WorkspaceRegistry::frontmostFirst(QList<WindowFrame> frames,
                                                                        const QList<WindowNumber> &order)
{
    const auto rank = [&](const WindowFrame &frame) {
        const qsizetype position = order.indexOf(frame.number);
        return position < 0 ? order.size() : position;
    };
    std::stable_sort(frames.begin(), frames.end(),
                     [&](const WindowFrame &a, const WindowFrame &b) { return rank(a) < rank(b); });
    return frames;
}

// --- moving tabs ---

void WorkspaceRegistry::beginDrag(const QUuid &tabID, Workspace &source)
{
    m_draggedTab = DraggedTab{tabID, &source};
}

// Within one workspace, only a given index reorders, and the result is true either way. Across
// workspaces it is false when the source has no such tab. A source left with no tabs is closed on
// a later turn, without confirmation.
bool WorkspaceRegistry::moveTab(const QUuid &tabID, Workspace &source, Workspace &target, std::optional<int> index)
{
    if (&source == &target) {
        if (index)
            source.moveTab(tabID, *index);
        return true;
    }
    std::unique_ptr<TerminalTab> tab = source.detachTab(tabID);
    if (!tab)
        return false;
    target.adoptTab(std::move(tab), index);
    if (source.tabs().isEmpty()) {
        // Nothing is left to lose, so nothing is asked; the release follows
        // the window's closing as usual.
        if (const std::shared_ptr<RegistryWindow> emptied = window(source)) {
            postTo(this, [weak = std::weak_ptr<RegistryWindow>(emptied)] {
                if (const std::shared_ptr<RegistryWindow> platform = weak.lock())
                    platform->closeWithoutAsking();
            });
        }
    }
    return true;
}

bool WorkspaceRegistry::detachForNewWindow(const QUuid &tabID, Workspace &source, std::optional<QRect> frame)
{
    // A tab may only leave a window that still has another tab. The detached tab waits in
    // m_pendingTabs until claim() gives it to a new workspace.
    if (source.tabs().size() < 2)
        return false;
    std::unique_ptr<TerminalTab> tab = source.detachTab(tabID);
    if (!tab)
        return false;
    m_pendingTabs.push_back(PendingTab{std::move(tab), frame});
    return true;
}

// --- windows going and quitting ---

bool WorkspaceRegistry::CloseQuestion::within(const CloseQuestion &agreed) const
{
    // True when the current question puts nothing at risk beyond what was agreed. For example,
    // agreeing to active tabs {A,B} covers a later question about {A} alone, but not one about
    // {A,C}.
    return agreed.activeTabs.contains(activeTabs) && agreed.conversationTabs.contains(conversationTabs)
        && images <= agreed.images && (!windowLost || agreed.windowLost);
}

std::optional<WorkspaceRegistry::CloseQuestion> WorkspaceRegistry::closeQuestion(const Workspace &closing) const
{
    const TabRisks risks = windowTabRisks(closing);
    CloseQuestion question;
    const QList<TerminalTab *> tabs = closing.tabs();
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        if (risks[std::size_t(index)].hasActiveSession)
            question.activeTabs.insert(tabs[index]->id());
        if (risks[std::size_t(index)].hasConversation)
            question.conversationTabs.insert(tabs[index]->id());
    }
    question.images = TerminationPolicy::pendingImageCount(risks);
    const bool active = !question.activeTabs.isEmpty();
    const int conversations = int(question.conversationTabs.size());
    // Only the last window's drafts are written with the state. Any other
    // window's are lost, the primary's too: the remaining window it hands the
    // role to writes its own state at once.
    std::optional<QString> message;
    // Only the sole remaining window, when it is the primary and may overwrite the state, has its
    // drafts saved; every other close is treated as losing the window.
    if (m_windows.size() == 1 && &closing == m_primary && closing.mayOverwriteState()) {
        message = TerminationPolicy::confirmationMessage(active, question.images, conversations, true,
                                                         TerminationPolicy::DraftSaving::all, false);
    } else {
        question.windowLost = true;
        message = TerminationPolicy::otherWindowCloseMessage(active, question.images, conversations,
                                                             TerminationPolicy::hasDrafts(risks));
    }
    // Nothing at risk means no question, and the window closes without one.
    if (!message)
        return std::nullopt;
    question.confirmation = CloseConfirmation::closingWindow(*message);
    return question;
}

bool WorkspaceRegistry::shouldClose(const QUuid &window, const CloseConfirmation::Ask &ask)
{
    // While the question shows, windows come and go and tabs move in. When
    // closing would then lose more than the user agreed to, the question is
    // asked again as things stand; less (a command that ended meanwhile)
    // needs no second question.
    std::optional<CloseQuestion> agreed;
    for (;;) {
        const Workspace *closing = workspace(window);
        if (!closing)
            return true;
        const std::optional<CloseQuestion> question = closeQuestion(*closing);
        // The loop repeats until the current state is within the last agreement. It ends with true
        // once the window is gone, false on refusal.
        if (!question || (agreed && question->within(*agreed)))
            return true;
        // Without a way to ask, nothing at risk is given up.
        if (!ask || !ask(question->confirmation))
            return false;
        agreed = question;
    }
}

// The platform entry and placement go first, even when the window never claimed a workspace.
void WorkspaceRegistry::release(const QUuid &window)
{
    m_platformWindows.erase(std::remove_if(m_platformWindows.begin(), m_platformWindows.end(),
                                           [&](const auto &entry) { return entry.first == window; }),
                            m_platformWindows.end());
    m_placements.remove(window);
    const auto entry = std::find_if(m_windows.begin(), m_windows.end(),
                                    [&](const auto &held) { return held.first == window; });
    if (entry == m_windows.end())
        return;
    Workspace &released = *entry->second;
    m_windows.erase(entry);
    // The successor is the oldest remaining window.
    Workspace *successor = m_windows.empty() ? nullptr : m_windows.front().second;

    released.closeSessions();
    if (&released == m_primary) {
        released.setPersistsState(false);
        // Persistence moves from the released primary to the successor before setPrimary announces
        // the change.
        if (successor) {
            successor->setPersistsState(true);
            setPrimary(*successor);
            // The state file now holds the remaining window, not the closed one.
            successor->saveSessionState();
        } else {
            // Restored from the state just written; its sessions wait for the
            // next window.
            std::unique_ptr<Workspace> idle = m_makeIdlePrimary();
            // m_primaryIsIdle makes the next claim() start this workspace's sessions.
            wire(*idle);
            m_primaryIsIdle = true;
            setPrimary(*store(std::move(idle)));
        }
    }
    // dispose() comes last, so the released workspace is still alive for the steps above.
    dispose(released);
}

// Risks of every window are pooled. A primary that cannot overwrite the state saves no drafts at
// all; otherwise, drafts outside the primary are reported as unsaved.
std::optional<CloseConfirmation> WorkspaceRegistry::quitConfirmation() const
{
    TabRisks risks;
    bool primaryDrafts = false;
    bool otherDrafts = false;
    for (const Workspace *workspace : all()) {
        const TabRisks own = windowTabRisks(*workspace);
        (workspace == m_primary ? primaryDrafts : otherDrafts) |= TerminationPolicy::hasDrafts(own);
        risks.insert(risks.end(), own.begin(), own.end());
    }
    // Only the primary writes the state, and only when it could read it.
    TerminationPolicy::DraftSaving saving = TerminationPolicy::DraftSaving::all;
    bool unsavedDrafts = false;
    if (!m_primary->mayOverwriteState()) {
        saving = TerminationPolicy::DraftSaving::none;
        unsavedDrafts = primaryDrafts || otherDrafts;
    } else if (otherDrafts) {
        saving = TerminationPolicy::DraftSaving::reopenedWindowOnly;
        unsavedDrafts = true;
    }
    const std::optional<QString> message = TerminationPolicy::confirmationMessage(
        TerminationPolicy::hasActiveSessions(risks), TerminationPolicy::pendingImageCount(risks),
        TerminationPolicy::conversationCount(risks), false, saving, unsavedDrafts);
    if (!message)
        return std::nullopt;
    return CloseConfirmation::quitting(*message);
}

// Sessions of every workspace are closed before the tabs that no window took are cancelled,
// terminated and dropped; the assistant shutdown comes last.
void WorkspaceRegistry::shutdown()
{
    for (Workspace *workspace : all())
        workspace->closeSessions();
    // Tabs no window took: nothing of them is saved or recorded.
    for (const PendingTab &pending : m_pendingTabs) {
        pending.tab->assistant().cancel();
        pending.tab->session().terminate();
        pending.tab->closeEditors();
    }
    m_pendingTabs.clear();
    AssistantController::shutdown();
}

} // namespace ovix
