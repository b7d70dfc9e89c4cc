#pragma once

#include "Blocks/Block.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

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
    std::function<std::optional<QString>()> readScreen;
};

} // namespace ovix
