#include "Models/AssistantContext.h"

namespace ovix {

bool AssistantContext::isEmpty() const
{
    return directory.isEmpty() && host.isEmpty() && selectedText.isEmpty() && commandsText.isEmpty()
        && screenText.isEmpty();
}

} // namespace ovix
