/*
 * Turns a selection's anchor and head into a text range for its mode. Cell mode widens the ends to
 * cover whole wide characters, Word mode takes the words at both ends, and Line mode takes whole
 * logical lines.
 */
#include "Engine/Widget/Selection.h"

#include <algorithm>

namespace ovix::engine {

namespace {

// Returns null for a missing row or a column outside that row.
const Cell *cellAt(const ScreenReader &screen, TextPos pos)
{
    const Row *row = screen.line(pos.line);
    if (!row || pos.column < 0 || pos.column >= int(row->cells.size()))
        return nullptr;
    return &row->cells[std::size_t(pos.column)];
}

} // namespace

TextRange selectionRange(const ScreenReader &screen, const Selection &selection)
{
    // Ordering anchor and head makes the result the same whichever way the drag went.
    const TextPos low = std::min(selection.anchor, selection.head);
    const TextPos high = std::max(selection.anchor, selection.head);
    switch (selection.mode) {
    case SelectionMode::Cell: {
        // The end is exclusive, hence the column after `high`.
        TextRange range{low, {high.line, high.column + 1}};
        // A wide character is taken whole from either half.
        if (const Cell *first = cellAt(screen, low); first && first->width == 0 && low.column > 0)
            --range.start.column;
        // A width-2 cell at the end pulls in its right half.
        if (const Cell *last = cellAt(screen, high); last && last->width == 2)
            ++range.end.column;
        return range;
    }
    case SelectionMode::Word:
        return {wordAt(screen, low, WordKind::Word).start, wordAt(screen, high, WordKind::Word).end};
    case SelectionMode::Line: {
        if (screen.endLine() == 0)
            return {};
        const std::uint64_t lowest = screen.firstLine();
        const std::uint64_t highest = screen.endLine() - 1;
        const LogicalLine top = logicalLineAt(screen, low.line, lowest, highest);
        const LogicalLine bottom = logicalLineAt(screen, high.line, lowest, highest);
        // The end column is at least the screen width, so the last row is covered even when it
        // holds more cells than the screen is wide.
        int width = screen.columns();
        if (const Row *row = screen.line(bottom.lastLine))
            width = std::max(width, int(row->cells.size()));
        return {{top.firstLine, 0}, {bottom.lastLine, width}};
    }
    }
    return {};
}

} // namespace ovix::engine
