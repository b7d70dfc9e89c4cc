/*
 * Opens a delete-on-close sign-in sheet for a tab's agent and ties its life to the tab. When the
 * sheet finishes, the tab's pending flag is cleared, and an agentChanged that leaves the flag
 * cleared closes the sheet. QPointer guards let each callback skip a workspace or tab that is
 * already destroyed.
 */
#include "UI/Assistant/AgentSignIn.h"

#include "Account/AccountSignInRequest.h"
#include "UI/Account/AccountSignInSheet.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QPointer>

namespace ovix {

AccountSignInSheet *presentAgentSignIn(Workspace &workspace, TerminalTab &tab, AccountStore &account, QWidget *parent)
{
    // These guards are checked when sign-in succeeds, since the workspace or tab may be gone by
    // then.
    const QPointer<Workspace> workspaceAlive(&workspace);
    const QPointer<TerminalTab> tabAlive(&tab);
    auto *sheet = new AccountSignInSheet(
        account, AccountSignInRequest::agent().reason,
        [workspaceAlive, tabAlive](const AccountUser &user) {
            if (workspaceAlive && tabAlive)
                workspaceAlive->agentSignedIn(user, *tabAlive);
        },
        parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, &tab, [tabAlive] {
        if (tabAlive)
            tabAlive->setAgentSignInPending(false);
    });
    // The sheet is the connection's context, so the connection ends when the delete-on-close sheet
    // is destroyed.
    QObject::connect(&tab, &TerminalTab::agentChanged, sheet, [sheet, tabAlive] {
        if (tabAlive && !tabAlive->agentSignInPending())
            sheet->close();
    });
    // open() shows the window-modal sheet without blocking, so the function returns while sign-in
    // is still under way.
    sheet->open();
    return sheet;
}

} // namespace ovix
