// The main window's explorer column and the path insertion its explorers
// call.

#include "app/MainWindow.h"

#include "Explorer/ExplorerNames.h"
#include "Models/Profile.h"
#include "Permissions/PermissionsModel.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Explorer/FileExplorerView.h"
#include "UI/Explorer/RemoteContextExplorerView.h"
#include "UI/Explorer/RemoteFileExplorerView.h"
#include "UI/Explorer/UntrackedRemoteExplorerView.h"
#include "UI/LayoutProbe.h"
#include "Workspace/AssistantDraftAttachment.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QPointer>
#include <QVBoxLayout>

namespace ovix::app {

namespace {

// The single-quoted form a shell reads back as the path itself.
QString quotedPath(const QString &path)
{
    return ExplorerNames::shellQuoted(path);
}

// Returns the pane's vertical layout, creating one with zero margins on first use, so every
// explorer view added to the pane stacks in the same column.
QVBoxLayout &paneLayout(QWidget &pane)
{
    auto *layout = qobject_cast<QVBoxLayout *>(pane.layout());
    if (!layout) {
        layout = new QVBoxLayout(&pane);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    return *layout;
}

} // namespace

// Looks the tab's profile up by id in the workspace's profiles; the first match decides. A profile
// whose sshTarget is blank or only whitespace, or a tab whose profile id matches none, counts as
// not SSH, as does having no selected tab at all.
void MainWindow::updateExplorerColumn()
{
    TerminalTab *tab = m_workspace->selectedTab();
    bool sshProfile = false;
    if (tab) {
        for (const Profile &profile : m_workspace->profiles()) {
            if (profile.id == tab->profileID()) {
                sshProfile = !profile.sshTarget.trimmed().isEmpty();
                break;
            }
        }
    }
    // First match wins: the SSH profile's explorer, the one following a
    // typed ssh, the local one for the tab's own shell, else a notice that
    // this remote shell cannot be followed.
    const bool following = updateContextExplorer(tab, sshProfile);
    // The local explorer applies only when neither remote explorer does and the session reports a
    // local context.
    const bool local = !sshProfile && !following && tab && tab->session().isLocalContext();
    showLocalExplorer(local ? tab : nullptr);
    // The notice is shown exactly when a tab exists and none of the three explorers applies; with
    // no tab the pane shows nothing.
    showUntrackedNotice(tab && !sshProfile && !following && !local);
    // Outside SSH-profile tabs the remote explorer is only hidden, not deleted, so the next
    // SSH-profile tab reuses the same view.
    if (!sshProfile) {
        if (m_remoteExplorer)
            m_remoteExplorer->hide();
        return;
    }
    // The guarded pointer makes the insert callback do nothing once the tab it was made for has
    // been destroyed.
    const QPointer<TerminalTab> bound(tab);
    auto insert = [this, bound](const QString &path) {
        if (bound)
            insertPath(path, *bound);
    };
    // Created lazily by the first SSH-profile tab; `tab` is non-null here because sshProfile is
    // only set when a tab exists.
    if (!m_remoteExplorer) {
        m_remoteExplorer = new RemoteFileExplorerView(&tab->session(), insert, m_explorerPane);
        paneLayout(*m_explorerPane).addWidget(m_remoteExplorer);
    } else if (m_remoteExplorer->session() != &tab->session() || m_remoteExplorer->isHidden()) {
        // One view for every SSH-profile tab: a new session lists its home.
        // The session's own context changes leave a shown listing alone.
        m_remoteExplorer->setSession(&tab->session(), insert);
    }
    m_remoteExplorer->show();
}

// A context is read only for a tab without an SSH profile whose session has no sshTarget; every
// other case clears the context explorer and returns false.
bool MainWindow::updateContextExplorer(TerminalTab *tab, bool sshProfile)
{
    std::optional<RemoteContext> context;
    if (tab && !sshProfile && !tab->session().sshTarget())
        context = tab->session().remoteContext();
    // Another tab, or the context ended: the view goes, state and all.
    if (m_contextExplorer && (!context || m_contextExplorerTab != tab->id())) {
        m_contextExplorer->hide();
        // Hidden at once, then deleted later on the event loop rather than immediately.
        m_contextExplorer->deleteLater();
        m_contextExplorer = nullptr;
    }
    if (!context)
        return false;
    // Same tab, context still present: the existing view takes the new context and keeps its
    // state.
    if (m_contextExplorer) {
        m_contextExplorer->setContext(*context);
        return true;
    }
    const QPointer<TerminalTab> bound(tab);
    // Both the workspace and the tab are guarded, so a directory change after either is gone is
    // dropped.
    auto changeDirectory = [workspace = QPointer<Workspace>(m_workspace), bound](const QString &path) {
        if (workspace && bound)
            workspace->changeDirectory(path, *bound);
    };
    auto insert = [this, bound](const QString &path) {
        if (bound)
            insertPath(path, *bound);
    };
    m_contextExplorer = new RemoteContextExplorerView(&tab->remoteExplorer(), *context, &tab->session(),
                                                      changeDirectory, insert, m_explorerPane);
    // The tab id is kept so a later call can tell the view belongs to another tab and must be
    // replaced.
    m_contextExplorerTab = tab->id();
    paneLayout(*m_explorerPane).addWidget(m_contextExplorer);
    m_contextExplorer->show();
    return true;
}

void MainWindow::showLocalExplorer(TerminalTab *tab)
{
    // Rechecks the local context itself, so passing nullptr, or a tab that is no longer local,
    // removes the panel.
    const bool wanted = tab && tab->session().isLocalContext();
    // Another tab gets a panel of its own: a fresh loader and no preview.
    if (m_localExplorer && (!wanted || &m_localExplorer->tab() != tab)) {
        m_localExplorer->hide();
        m_localExplorer->deleteLater();
        m_localExplorer = nullptr;
    }
    // A panel already built for this same tab is left untouched.
    if (!wanted || m_localExplorer)
        return;
    QPointer<TerminalTab> target(tab);
    QPointer<Workspace> workspace(m_workspace);
    FileExplorerInputs inputs;
    PermissionsModel &permissions = PermissionsModel::shared();
    // These access hooks query the shared permissions model each time they run, so they always see
    // the current full-disk-access state.
    inputs.access.granted = [&permissions] { return permissions.fullDiskAccess() == PermissionStatus::granted; };
    inputs.access.open = [&permissions](const QString &) {
        return permissions.openSystemSettings(PermissionItem::fullDiskAccess);
    };
    inputs.access.canOpen = [&permissions] { return permissions.canOpenSystemSettings(PermissionItem::fullDiskAccess); };
    inputs.access.openTitle = title(PermissionAction::openSystemSettings, PermissionItem::fullDiskAccess);
    inputs.approve = [target](const QString &folder) {
        if (target)
            target->approveProtectedFolder(folder);
    };
    inputs.chooseDirectory = [this] { chooseDirectory(); };
    inputs.changeDirectory = [workspace, target](const QString &folder) {
        if (workspace && target)
            workspace->changeDirectory(folder, *target);
    };
    inputs.insertPath = [this, target](const QUrl &item) {
        if (target)
            insertPath(item.toLocalFile(), *target);
    };
    inputs.attachContext = [workspace, target](const QString &name, const QString &content) {
        if (!workspace || !target)
            return;
        // Attaching context first makes the workspace choose the assistant, then appends the
        // attachment block to the tab's existing draft.
        workspace->perform(AssistantPanelAction::chooseAssistant);
        target->setDraft(target->draft() + AssistantDraftAttachment::block(name, content));
    };
    m_localExplorer = new FileExplorerView(*tab, std::move(inputs), m_explorerPane);
    // With the view as receiver, the connection ends when the view is deleted.
    connect(&permissions, &PermissionsModel::fullDiskAccessChanged, m_localExplorer.data(),
            &FileExplorerView::accessChanged);
    paneLayout(*m_explorerPane).addWidget(m_localExplorer);
    LayoutProbe::shared().track(QStringLiteral("localExplorer"), m_localExplorer);
}

FileExplorerView *MainWindow::localExplorer() const
{
    return m_localExplorer;
}

UntrackedRemoteExplorerView *MainWindow::untrackedExplorer() const
{
    return m_untrackedExplorer;
}

// Unlike the other explorers this notice is deleted at once; the QPointer is then null, and
// deleting a null pointer when nothing is shown does nothing.
void MainWindow::showUntrackedNotice(bool shown)
{
    if (!shown) {
        delete m_untrackedExplorer.data();
        return;
    }
    if (m_untrackedExplorer)
        return;
    m_untrackedExplorer = new UntrackedRemoteExplorerView(m_explorerPane);
    paneLayout(*m_explorerPane).addWidget(m_untrackedExplorer);
    m_untrackedExplorer->show();
}

// An assistant-mode tab switches to the terminal first. An empty input gets just the quoted path;
// otherwise a space separates it, so "ls" plus /tmp/x becomes "ls", a space, then /tmp/x quoted.
void MainWindow::insertPath(const QString &path, TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::assistant)
        tab.setMode(ComposerMode::terminal);
    ComposerSession &composer = tab.terminalComposer();
    const QString current = composer.text();
    composer.replace(current.isEmpty() ? quotedPath(path) : current + u' ' + quotedPath(path));
    // Only the window's shown tab reconciles the input coordinator; a path inserted into a
    // background tab just changes its text.
    if (&tab == m_tab)
        m_input->reconcile(&tab, true, false);
}

} // namespace ovix::app
