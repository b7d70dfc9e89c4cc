/*
 * Walks from a row up or down while the row before runs on (carries the Wrapped flag), stopping at
 * the reader's first or end line or once `reach` steps are spent.
 */
#include "Engine/EmulatorLogicalLines.h"

#include "Engine/Emulator.h"

namespace ovix::engine {

namespace {

// A row the reader does not give counts as ending its line.
bool runsOn(const ScreenReader &reader, std::uint64_t line)
{
    const Row *row = reader.line(line);
    return row && row->has(LineFlag::Wrapped);
}

} // namespace

std::uint64_t logicalLineStart(const ScreenReader &reader, std::uint64_t line, std::uint64_t reach)
{
    for (; reach > 0 && line > reader.firstLine() && runsOn(reader, line - 1); --reach)
        --line;
    return line;
}

std::uint64_t logicalLineEnd(const ScreenReader &reader, std::uint64_t line, std::uint64_t reach)
{
    for (; reach > 0 && line + 1 < reader.endLine() && runsOn(reader, line); --reach)
        ++line;
    return line;
}

} // namespace ovix::engine
