#include "Assistant/AssistantPreferences.h"

namespace ovix {

AssistantPreferences &AssistantPreferences::shared()
{
    static AssistantPreferences preferences;
    return preferences;
}

} // namespace ovix
