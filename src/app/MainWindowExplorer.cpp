#include "app/MainWindow.h"

#include "Shell/ShellScripts.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Explorer/FileExplorerView.h"
#include "UI/LayoutProbe.h"
#include "Workspace/AssistantDraftAttachment.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QPointer>
#include <QVBoxLayout>

namespace ovix::app {

void MainWindow::showLocalExplorer()
{
    TerminalTab *tab = m_workspace->selectedTab();
    const bool wanted = tab && tab->session().isLocalContext();
    // Another tab gets a panel of its own: a fresh loader and no preview.
    if (m_localExplorer && (!wanted || &m_localExplorer->tab() != tab)) {
        m_localExplorer->hide();
        m_localExplorer->deleteLater();
        m_localExplorer = nullptr;
    }
    if (!wanted || m_localExplorer)
        return;
    auto *layout = qobject_cast<QVBoxLayout *>(m_explorerPane->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_explorerPane);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QPointer<TerminalTab> target(tab);
    QPointer<Workspace> workspace(m_workspace);
    FileExplorerInputs inputs;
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
        if (!target)
            return;
        if (target->mode() != ComposerMode::terminal)
            target->setMode(ComposerMode::terminal);
        ComposerSession &bar = target->terminalComposer();
        const QString text = bar.text();
        bar.setText(text + (text.isEmpty() ? QString() : QStringLiteral(" ")) + ShellIntegration::singleQuoted(item.toLocalFile()));
        m_input->reconcile(target, true, false);
    };
    inputs.attachContext = [workspace, target](const QString &name, const QString &content) {
        if (!workspace || !target)
            return;
        workspace->perform(AssistantPanelAction::chooseAssistant);
        target->setDraft(target->draft() + AssistantDraftAttachment::block(name, content));
    };
    m_localExplorer = new FileExplorerView(*tab, std::move(inputs), m_explorerPane);
    layout->addWidget(m_localExplorer);
    LayoutProbe::shared().track(QStringLiteral("localExplorer"), m_localExplorer);
}

} // namespace ovix::app
