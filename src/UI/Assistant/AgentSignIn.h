#pragma once

class QWidget;

namespace ovix {

class AccountSignInSheet;
class AccountStore;
class TerminalTab;
class Workspace;

// The sign-in sheet a tab shows while it waits for a sign-in to run its
// agent (the input bar's "Agente", the menu's "Agente no terminal"). A
// successful sign-in switches our own service and the tab's agent on; the
// sheet going away, however it goes, lowers the tab's flag, and a flag
// lowered elsewhere takes the sheet away. Main thread.
AccountSignInSheet *presentAgentSignIn(Workspace &workspace, TerminalTab &tab, AccountStore &account,
                                       QWidget *parent);

} // namespace ovix
