/*
 * Maps each context mode to the raw value the preferences store and to its title in the settings.
 * It also gives how many finished commands a mode sends and whether it sends the visible screen.
 */
#include "Assistant/AssistantContextMode.h"

namespace ovix {

QString rawValue(AssistantContextMode mode)
{
    switch (mode) {
    case AssistantContextMode::none: return QStringLiteral("none");
    case AssistantContextMode::lastCommand: return QStringLiteral("lastCommand");
    case AssistantContextMode::lastFive: return QStringLiteral("lastFive");
    case AssistantContextMode::allVisible: return QStringLiteral("allVisible");
    }
    Q_UNREACHABLE();
}

QString title(AssistantContextMode mode)
{
    switch (mode) {
    case AssistantContextMode::none: return QStringLiteral("Nenhum");
    case AssistantContextMode::lastCommand: return QStringLiteral("Último comando");
    case AssistantContextMode::lastFive: return QStringLiteral("Últimos 5 comandos");
    case AssistantContextMode::allVisible: return QStringLiteral("Tudo visível");
    }
    Q_UNREACHABLE();
}

int commandCount(AssistantContextMode mode, bool lastCommandAdded)
{
    switch (mode) {
    case AssistantContextMode::none:
    // none and allVisible send no commands unless the user added the last command, which makes it
    // 1. lastCommand always sends 1 and lastFive always sends 5, whatever the flag.
    case AssistantContextMode::allVisible: return lastCommandAdded ? 1 : 0;
    case AssistantContextMode::lastCommand: return 1;
    case AssistantContextMode::lastFive: return 5;
    }
    Q_UNREACHABLE();
}

bool sendsScreen(AssistantContextMode mode)
{
    // Only allVisible sends the screen on its own. In other modes it goes only when the draft adds
    // it.
    return mode == AssistantContextMode::allVisible;
}

} // namespace ovix
