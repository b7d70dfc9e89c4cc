/*
 * Maps each agent-switch availability to its tooltip text, appending the caller's shortcut where
 * the switch can be turned on.
 */
#include "Account/AgentSwitchAvailability.h"

namespace ovix {

QString help(AgentSwitchAvailability availability, const QString &agentShortcut)
{
    switch (availability) {
    case AgentSwitchAvailability::available:
        return QStringLiteral("Trabalhar no terminal · ") + agentShortcut;
    case AgentSwitchAvailability::needsSignIn:
        return QStringLiteral("Trabalhar no terminal: entre na sua conta para usar o OVIX AI");
    case AgentSwitchAvailability::offerOVIXAI:
        return QStringLiteral("Trabalhar no terminal com o OVIX AI · ") + agentShortcut;
    }
    // Reached only for a value outside the three enumerators; the tooltip is then empty.
    return {};
}

} // namespace ovix
