// The main window's explorer column and the path insertion its explorers
// call.

#include "app/MainWindow.h"

#include "Models/Profile.h"
#include "UI/Composer/InputCoordinator.h"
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
