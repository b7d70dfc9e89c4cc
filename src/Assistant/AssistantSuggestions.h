#pragma once

#include "Blocks/Block.h"

#include <QStringList>

#include <optional>

namespace ovix {

// Follow-up questions offered after a finished command. Pure, any thread.
namespace AssistantSuggestions {

// None unless the tab's last block finished and has a command (an empty
// one counts); otherwise three questions, the first about the error when
// the command failed.
QStringList suggestions(const std::optional<Block> &lastBlock);

} // namespace AssistantSuggestions

} // namespace ovix
