#pragma once

#include <QString>

#include <cstdint>

namespace ovix::engine {

// A piece of the terminal's text, [from, to) of `lines`: the logical lines
// it starts and ends in, read whole (within a bounded reach), around it.
struct TextInLines {
    QString lines;
    qsizetype from = 0;
    qsizetype to = 0;
    QString piece() const { return lines.sliced(from, to - from); }
    friend bool operator==(const TextInLines &, const TextInLines &) = default;
};

class ScreenReader;

// A logical line is what the program wrote between two line feeds: the rows
// the terminal wrapped at its right edge belong to it. These find its rows
// around a given one, inside `Emulator::read`, walking at most `reach` rows
// away from it. Read the rows with `ScreenReader::textJoiningWraps` to get
// the line back as the program wrote it, whatever the window's width.

// The first row of the logical line that holds `line`.
std::uint64_t logicalLineStart(const ScreenReader &reader, std::uint64_t line, std::uint64_t reach);
// The last row of the logical line that holds `line`.
std::uint64_t logicalLineEnd(const ScreenReader &reader, std::uint64_t line, std::uint64_t reach);

} // namespace ovix::engine
