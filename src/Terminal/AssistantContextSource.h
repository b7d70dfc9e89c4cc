#pragma once

#include "Blocks/Block.h"
#include "Engine/EmulatorLogicalLines.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// How many characters around a piece of terminal text are read and masked
// with it, so that a secret the piece's edges cut is still found.
inline constexpr qsizetype kSecretContextReach = 16384;

// What a tab offers the assistant as context: small facts copied in, and
// readers that fetch texts from the terminal only when asked. The readers
// refer to their session without owning it: build a fresh source for each
// use, on the main thread.
struct AssistantContextSource {
    QString host;
    QString directory;
    QList<Block> blocks; // empty while blocks are off
    bool hasSelection = false;
    bool canReadScreen = false;
    std::function<std::optional<BlockText::Excerpt>(std::uint64_t)> readBlock;
    std::function<QString()> readSelection;
    // The selected text with the logical lines it starts and ends in around
    // it, so that a secret named outside the selection is still found;
    // readSelection is used when this is absent.
    std::function<engine::TextInLines()> readSelectionInLines;
    std::function<std::optional<QString>()> readScreen;
};

} // namespace ovix
