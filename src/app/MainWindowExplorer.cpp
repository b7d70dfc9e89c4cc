// The main window's explorer column and the path insertion its explorers
// call.

#include "app/MainWindow.h"

#include "Models/Profile.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Explorer/RemoteContextExplorerView.h"
#include "UI/Explorer/RemoteFileExplorerView.h"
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
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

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
    if (updateContextExplorer(tab, sshProfile)) {
        if (m_remoteExplorer)
            m_remoteExplorer->hide();
        return;
    }
    if (!sshProfile) {
        if (m_remoteExplorer)
            m_remoteExplorer->hide();
        return;
    }
    const QPointer<TerminalTab> bound(tab);
    auto insert = [this, bound](const QString &path) {
        if (bound)
            insertPath(path, *bound);
    };
    if (!m_remoteExplorer) {
        auto *layout = qobject_cast<QVBoxLayout *>(m_explorerPane->layout());
        if (!layout) {
            layout = new QVBoxLayout(m_explorerPane);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        m_remoteExplorer = new RemoteFileExplorerView(&tab->session(), insert, m_explorerPane);
        layout->addWidget(m_remoteExplorer);
    } else {
        // One view for every SSH-profile tab: a new session lists its home.
        m_remoteExplorer->setSession(&tab->session(), insert);
    }
    m_remoteExplorer->show();
}

bool MainWindow::updateContextExplorer(TerminalTab *tab, bool sshProfile)
{
    std::optional<RemoteContext> context;
    if (tab && !sshProfile && !tab->session().sshTarget())
        context = tab->session().remoteContext();
    // Another tab, or the context ended: the view goes, state and all.
    if (m_contextExplorer && (!context || m_contextExplorerTab != tab->id())) {
        m_contextExplorer->hide();
        m_contextExplorer->deleteLater();
        m_contextExplorer = nullptr;
    }
    if (!context)
        return false;
    if (m_contextExplorer) {
        m_contextExplorer->setContext(*context);
        return true;
    }
    auto *layout = qobject_cast<QVBoxLayout *>(m_explorerPane->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_explorerPane);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    const QPointer<TerminalTab> bound(tab);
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
    m_contextExplorerTab = tab->id();
    layout->addWidget(m_contextExplorer);
    m_contextExplorer->show();
    return true;
}

void MainWindow::insertPath(const QString &path, TerminalTab &tab)
{
    if (tab.mode() == ComposerMode::assistant)
        tab.setMode(ComposerMode::terminal);
    ComposerSession &composer = tab.terminalComposer();
    const QString current = composer.text();
    composer.replace(current.isEmpty() ? quotedPath(path) : current + u' ' + quotedPath(path));
    if (&tab == m_tab)
        m_input->reconcile(&tab, true, false);
}

} // namespace ovix::app
