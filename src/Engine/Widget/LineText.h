#pragma once

#include "Engine/Emulator.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix::engine {

// A stretch of text: `end` is exclusive (the column after the last cell).
struct TextRange {
    TextPos start;
    TextPos end;
    bool isEmpty() const { return !(start < end); }
    bool contains(TextPos p) const { return !(p < start) && p < end; }
    // Whether any part of `line` lies inside.
    bool touchesLine(std::uint64_t line) const
    {
        return line >= start.line && (line < end.line || (line == end.line && end.column > 0));
    }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// The text of rows joined across automatic wraps, with the cell each UTF-16
// unit came from, so a position in the string maps back to the grid.
struct LogicalLine {
    struct Unit {
        std::uint64_t line;
        int column;
        int width; // cells the character covers
    };
    QString text;
    std::vector<Unit> units; // one per QChar of `text`
    std::uint64_t firstLine = 0;
    std::uint64_t lastLine = 0;

    TextPos startOf(qsizetype index) const { return {units[std::size_t(index)].line, units[std::size_t(index)].column}; }
    TextPos endOf(qsizetype index) const
    {
        const Unit &u = units[std::size_t(index)];
        return {u.line, u.column + u.width};
    }
    // The first unit at or covering `pos`, or -1.
    qsizetype indexAt(TextPos pos) const;
};

// Builds the logical line that holds `line`, never reaching outside
// [lowest, highest]. Reader methods require the emulator's lock.
LogicalLine logicalLineAt(const ScreenReader &screen, std::uint64_t line, std::uint64_t lowest,
                          std::uint64_t highest);

// Plain, case-insensitive matches of `query` in lines [fromLine, toLine],
// oldest first. Rows joined by automatic wraps are searched as one line.
std::vector<TextRange> findMatches(const ScreenReader &screen, const QString &query, std::uint64_t fromLine,
                                   std::uint64_t toLine);

enum class WordKind : std::uint8_t {
    Word, // letters, digits and the characters paths and addresses are made of
    Url,  // every non-blank character
};

// The word around `pos`; a single cell when `pos` is not on a word.
TextRange wordAt(const ScreenReader &screen, TextPos pos, WordKind kind);

// The URL-looking text around `pos`, with trailing punctuation dropped.
std::optional<QString> urlAt(const ScreenReader &screen, TextPos pos);

} // namespace ovix::engine
