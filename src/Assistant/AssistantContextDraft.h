#pragma once

#include <QSet>

#include <cstdint>

namespace ovix {

// The kinds of terminal context a message may carry.
enum class AssistantContextKind : std::uint8_t { commands, screen, selection, directory, host };

inline size_t qHash(AssistantContextKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

// The user's context choices for the next message of a tab.
struct AssistantContextDraft {
    QSet<AssistantContextKind> removed;
    bool screenAdded = false;
    bool lastCommandAdded = false;
    friend bool operator==(const AssistantContextDraft &, const AssistantContextDraft &) = default;
};

} // namespace ovix
