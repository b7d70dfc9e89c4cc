/*
 * Joins the turn's text blocks in order and skips thinking, tool and other blocks.
 */
#include "Models/AssistantTurn.h"

namespace ovix {

QString AssistantTurn::text() const
{
    QString joined;
    for (const AssistantBlock &block : blocks) {
        if (const auto *text = block.as<AssistantBlock::Text>())
            joined += text->text;
    }
    return joined;
}

} // namespace ovix
