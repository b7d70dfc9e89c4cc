#pragma once

#include "Models/AssistantBlock.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix {

// One model turn as a provider delivered it. A plain value; creation stores
// what it is given and checks nothing.
struct AssistantTurn {
    struct Usage {
        std::int64_t input = 0;  // input tokens of the turn
        std::int64_t output = 0; // output tokens
        friend bool operator==(const Usage &, const Usage &) = default;
    };

    // One tool call of the turn with the note of the prose before it.
    struct ToolCall {
        QString id;
        QString name;
        QString inputJSON;
        std::optional<QString> note;
        friend bool operator==(const ToolCall &, const ToolCall &) = default;
    };

    std::vector<AssistantBlock> blocks;       // in the order the provider produced them
    std::optional<QString> stopReason;        // verbatim; none when the provider sent none
    Usage usage;

    // The texts of all text blocks, in order, with nothing between them.
    QString text() const;

    friend bool operator==(const AssistantTurn &, const AssistantTurn &) = default;
};

} // namespace ovix
