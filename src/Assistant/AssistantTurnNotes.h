#pragma once

#include "Models/AssistantTurn.h"

#include <QString>

#include <optional>
#include <vector>

namespace ovix {

// The tool calls of a turn, each with a short note taken from the prose
// that precedes it. The Markdown reduction runs Qt Gui's parser: call from a
// thread of a QGuiApplication.
namespace AssistantTurnNotes {

inline constexpr int kNoteGraphemes = 120;

// One entry per tool-use block, in order, with the note in force there: the
// latest text block that yielded one (text blocks without a note keep the
// previous one).
std::vector<AssistantTurn::ToolCall> toolCalls(const AssistantTurn &turn);
// The first non-empty prose line of `text`, reduced to plain text, cut to
// 120 grapheme clusters ("…" as the 120th); none when there is none.
std::optional<QString> note(const QString &text);
// One Markdown line reduced to its visible text, trimmed horizontally.
QString plain(const QString &line);

} // namespace AssistantTurnNotes

} // namespace ovix
