#pragma once

#include "Models/AssistantContextKind.h"

#include <QSet>

namespace ovix {

// The user's context choices for the next message of a tab.
struct AssistantContextDraft {
    QSet<AssistantContextKind> removed; // kinds taken out of this message
    bool screenAdded = false;           // the visible screen goes although the mode does not send it
    bool lastCommandAdded = false;      // the last finished command goes although the mode sends none

    // Takes a kind out; taking out the commands or the screen also drops
    // the user's addition of it.
    void remove(AssistantContextKind kind)
    {
        removed.insert(kind);
        if (kind == AssistantContextKind::commands)
            lastCommandAdded = false;
        if (kind == AssistantContextKind::screen)
            screenAdded = false;
    }

    friend bool operator==(const AssistantContextDraft &, const AssistantContextDraft &) = default;
};

} // namespace ovix
