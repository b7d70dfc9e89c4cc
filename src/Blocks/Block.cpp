/*
 * Derives a block's duration and turns the engine's semantic-prompt notifications into tracker
 * events.
 */
#include "Blocks/Block.h"

#include "Engine/Emulator.h"

namespace ovix {

std::optional<Duration> Block::duration() const
{
    if (!startedAt || !finishedAt)
        return std::nullopt;
    // The difference of the two reported instants.
    return *finishedAt - *startedAt;
}

BlockEvent BlockEvent::fromSemanticPrompt(const engine::SemanticPromptEvent &event)
{
    using Kind = engine::SemanticPromptEvent::Kind;
    switch (event.kind) {
    case Kind::GroupOpened:
        return groupOpened(event.group);
    case Kind::OutputStarted:
        return outputStarted(event.group);
    case Kind::Reset:
        break;
    }
    // Reset, and any kind no case returns for, becomes a reset event.
    return reset();
}

} // namespace ovix
