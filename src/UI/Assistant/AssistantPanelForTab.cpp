/*
 * Builds the panel for one terminal tab and keeps it in step. The first inputs are read from the
 * workspace, the preferences (the workspace's own when set, the shared ones otherwise), the tab's
 * session and the tab's mode. Signal connections then call the panel's setters whenever those
 * sources change. Each connection uses the panel as its context, so it stops when the panel is
 * destroyed.
 */
#include "UI/Assistant/AssistantPanel.h"

#include "Assistant/AssistantPreferences.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

namespace ovix {

AssistantPanel *AssistantPanel::forTab(Workspace &workspace, TerminalTab &tab, std::function<void()> openSettings,
                                       const ComposerKeyLabels &keys, QWidget *parent)
{
    AssistantPreferences &preferences =
        workspace.assistantPreferences ? *workspace.assistantPreferences : AssistantPreferences::shared();
    Inputs inputs;
    inputs.configuration = workspace.assistantConfiguration(tab);
    inputs.ovixAIEffort = preferences.ovixAIEffort();
    inputs.style = preferences.assistantStyle();
    inputs.fontSize = tab.session().fontSize();
    inputs.isDestination = tab.mode() == ComposerMode::assistant;
    inputs.openSettings = std::move(openSettings);
    inputs.keys = keys;
    // close holds the workspace through a weak pointer: once the workspace is gone, close does
    // nothing. Otherwise it toggles the panel's visibility.
    inputs.close = [weak = QPointer<Workspace>(&workspace)] {
        if (weak)
            weak->perform(AssistantPanelAction::toggleVisibility);
    };
    auto *panel = new AssistantPanel(tab.assistant(), std::move(inputs), parent);

    const QPointer<Workspace> weakWorkspace(&workspace);
    const QPointer<TerminalTab> weakTab(&tab);
    // The configuration depends on both the workspace and the tab. It is recomputed when profiles
    // change or when the OVIX AI use or model setting changes, and it is skipped if either the
    // workspace or the tab is gone.
    const auto configure = [panel, weakWorkspace, weakTab] {
        if (weakWorkspace && weakTab)
            panel->setConfiguration(weakWorkspace->assistantConfiguration(*weakTab));
    };
    QObject::connect(&workspace, &Workspace::profilesChanged, panel, configure);
    QObject::connect(&preferences, &AssistantPreferences::useOVIXAIChanged, panel, configure);
    QObject::connect(&preferences, &AssistantPreferences::ovixAIModelChanged, panel, configure);
    QObject::connect(&preferences, &AssistantPreferences::ovixAIEffortChanged, panel,
                     [panel, &preferences] { panel->setOvixAIEffort(preferences.ovixAIEffort()); });
    QObject::connect(&preferences, &AssistantPreferences::assistantStyleChanged, panel,
                     [panel, &preferences] { panel->setStyle(preferences.assistantStyle()); });
    QObject::connect(&tab.session(), &TerminalSession::fontSizeChanged, panel,
                     [panel, weakTab] {
                         if (weakTab)
                             panel->setFontSize(weakTab->session().fontSize());
                     });
    QObject::connect(&tab, &TerminalTab::modeChanged, panel,
                     [panel, &tab] { panel->setIsDestination(tab.mode() == ComposerMode::assistant); });
    return panel;
}

} // namespace ovix
