#pragma once

#include "UI/Assistant/AssistantErrorRemedy.h"

#include <functional>

class QWidget;

namespace ovix {

class TerminalTab;
class Workspace;

// The remedies of a tab's assistant error, wired to the tab: another try
// sends the assistant bar again, removing the context takes the terminal's
// text out of the next message, the settings open on the assistant pane,
// and signing in again clears the error once it succeeds. Main thread.
namespace AssistantTabRemedies {

// The assistant bar holds text or images are attached.
bool canRetry(const TerminalTab &tab);

// Takes commands, screen and selection out of the tab's next message.
void removeContext(TerminalTab &tab);

// Opens the settings window (`openSettings`) where what the tab's last
// send needs is set: the "Assistente" section of the tab's profile, which
// holds its provider, key, sign-in and model; the assistant pane for our
// own service, which is set there.
void openProviderSettings(const TerminalTab &tab, const std::function<void()> &openSettings);

// `openSettings` opens the settings window; the place is asked for first
// (openProviderSettings). The sign-in sheet opens over `sheetParent`.
AssistantErrorRemedy::Actions actions(Workspace &workspace, TerminalTab &tab, std::function<void()> openSettings,
                                      QWidget *sheetParent);

// Presents the expired-session sheet; success clears the tab's error.
void presentExpiredSignIn(TerminalTab &tab, QWidget *parent);

} // namespace AssistantTabRemedies

} // namespace ovix
