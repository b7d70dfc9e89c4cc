#pragma once

#include "Blocks/Block.h"

namespace ovix::test {

// A block in the given phase; every block past its prompt carries a command.
inline Block makeBlock(std::uint64_t id, Block::Phase phase)
{
    Block block;
    block.id = id;
    block.phase = phase;
    if (!block.isPrompting())
        block.command = QStringLiteral("cmd");
    return block;
}

} // namespace ovix::test
