#pragma once

#include <QString>

#include <cstdint>

namespace ovix {

// Whether a tab's agent switch can be turned on. The workspace decides it
// for a tab; the assistant views show its help line as the switch's tooltip.
enum class AgentSwitchAvailability : std::uint8_t {
    available,   // the tab's provider runs the agent
    needsSignIn, // it does not, and no account is signed in
    offerOVIXAI, // it does not, but the agent can run on the own AI service
};

// The switch's tooltip. `agentShortcut` is the binding of the agent command
// as the menus show it ("Ctrl+Shift+I"); the account layer cannot see the
// application's shortcut table, so the caller hands it in.
QString help(AgentSwitchAvailability availability, const QString &agentShortcut);

} // namespace ovix
