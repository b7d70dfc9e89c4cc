#pragma once

#include "Models/AssistantContextKind.h"

#include <QSet>

namespace ovix {

// The user's context choices for the next message of a tab.
struct AssistantContextDraft {
    QSet<AssistantContextKind> removed;
    bool screenAdded = false;
    bool lastCommandAdded = false;
    friend bool operator==(const AssistantContextDraft &, const AssistantContextDraft &) = default;
};

} // namespace ovix
