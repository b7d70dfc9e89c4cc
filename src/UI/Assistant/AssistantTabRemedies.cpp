/*
 * Builds the callbacks an assistant error offers for one tab, and the helpers they call. actions()
 * holds the tab through a QPointer, so each callback does nothing once the tab is destroyed. Retry
 * resubmits through the workspace in assistant mode, and removeContext rewrites the tab's context
 * draft. openSettings first asks SettingsNavigation for a place, then runs the caller's opener.
 * signIn shows a sign-in sheet that clears the controller's error on success.
 */
#include "UI/Assistant/AssistantTabRemedies.h"

#include "Account/AccountSignInRequest.h"
#include "Account/AccountStore.h"
#include "Assistant/AssistantController.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Settings/SettingsNavigation.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QPointer>

namespace ovix::AssistantTabRemedies {

bool canRetry(const TerminalTab &tab)
{
    // True when the composer holds non-blank text or at least one image is attached; an empty bar
    // has nothing to send again.
    return !tab.assistantComposer().isBlank() || !tab.images().empty();
}

void removeContext(TerminalTab &tab)
{
    // One write, so the chips follow once.
    AssistantContextDraft draft = tab.contextDraft();
    for (AssistantContextKind kind :
         {AssistantContextKind::commands, AssistantContextKind::screen, AssistantContextKind::selection})
        draft.remove(kind);
    tab.setContextDraft(draft);
}

void openProviderSettings(const TerminalTab &tab, const std::function<void()> &openSettings)
{
    SettingsNavigation &navigation = SettingsNavigation::shared();
    // The place is requested before openSettings runs, so the window opens on it: ovixAI is set in
    // the global assistant pane, and every other provider in the tab's profile section.
    if (tab.assistant().selectedProvider() == AssistantProvider::ovixAI)
        navigation.setRequestedPane(SettingsSelection(SettingsSelection::Kind::assistant));
    else
        navigation.requestProfileSection(tab.profileID(), ProfileSettingsSection::assistant);
    if (openSettings)
        openSettings();
}

AssistantErrorRemedy::Actions actions(Workspace &workspace, TerminalTab &tab, std::function<void()> openSettings,
                                      QWidget *sheetParent)
{
    // Both pointers become null if their object is destroyed before a remedy runs; workspace is
    // captured by reference, so it must outlive the returned actions.
    QPointer<TerminalTab> alive(&tab);
    QPointer<QWidget> parent(sheetParent);
    AssistantErrorRemedy::Actions actions;
    actions.retry = [&workspace, alive] {
        if (alive)
            workspace.submit(*alive, ComposerMode::assistant);
    };
    actions.removeContext = [alive] {
        if (alive)
            removeContext(*alive);
    };
    // The opener is moved into the lambda, which keeps its own copy for each later call.
    actions.openSettings = [alive, openSettings = std::move(openSettings)] {
        if (alive)
            openProviderSettings(*alive, openSettings);
    };
    actions.signIn = [alive, parent] {
        if (alive)
            presentExpiredSignIn(*alive, parent);
    };
    return actions;
}

void presentExpiredSignIn(TerminalTab &tab, QWidget *parent)
{
    // Held weakly because the sheet can finish after the tab and its controller are gone.
    QPointer<AssistantController> controller(&tab.assistant());
    auto *sheet = new AccountSignInSheet(AccountStore::shared(), AccountSignInRequest::expired().reason,
                                         [controller](const AccountUser &) {
                                             if (controller)
                                                 controller->clearError();
                                         },
                                         parent);
    // The sheet deletes itself when closed; open() shows it without blocking the caller.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace ovix::AssistantTabRemedies
