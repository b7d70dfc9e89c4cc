#include "Engine/EmulatorState.h"

#include <algorithm>

namespace ovix::engine {

namespace {

bool isBlankRow(const Row &row)
{
    return std::all_of(row.cells.begin(), row.cells.end(), [](const Cell &c) { return c.ch == 0; });
}

} // namespace

// The normal screen's lines are re-wrapped to the new width, and everything
// that points into them goes with its text: the cursor, the saved cursor,
// the last glyph, the marks and the viewport. Returns whether the cursor
// again waits at the end of its row for the next character to wrap.
bool Emulator::State::reflowNormal(int newColumns)
{
    const std::uint64_t top = normal.screenTopLine();
    std::vector<Grid::Point> points;
    points.reserve(marks.size() + 4);
    // A cursor waiting to wrap stands on its character until it is placed again.
    const bool waiting = pendingWrap && !alternateActive;
    if (alternateActive)
        points.push_back({normalCursorLine, savedNormal.column});
    else
        points.push_back({top + std::uint64_t(row), column});
    points.push_back({top + std::uint64_t(std::max(0, savedNormal.row)), savedNormal.column});
    const bool lastOnNormal = last.valid && !alternateActive;
    if (lastOnNormal)
        points.push_back({top + std::uint64_t(last.row), last.column});
    if (viewTop)
        points.push_back({*viewTop, 0});
    const std::size_t firstMark = points.size();
    for (const SemanticMark &m : marks)
        points.push_back({m.line, m.column});

    int waitingWidth = 1;
    if (waiting) {
        const Cell &c = normal.screenRow(row).cells[std::size_t(column)];
        waitingWidth = c.width == 2 ? 2 : 1;
    }

    normal.reflow(newColumns, points);

    const std::uint64_t newTop = normal.screenTopLine();
    const auto rowOf = [&](const Grid::Point &p) {
        return int(std::clamp<std::int64_t>(std::int64_t(p.line) - std::int64_t(newTop), 0, normal.rows() - 1));
    };
    bool wrapPending = false;
    if (alternateActive) {
        normalCursorLine = points[0].line;
    } else {
        row = rowOf(points[0]);
        column = points[0].column;
        wrapPending = points[0].wrapPending;
        if (waiting) {
            if (column + waitingWidth < newColumns)
                column += waitingWidth;
            else
                wrapPending = true;
        }
    }
    savedNormal.row = rowOf(points[1]);
    savedNormal.column = points[1].column;
    std::size_t next = 2;
    if (lastOnNormal) {
        last.row = rowOf(points[next]);
        last.column = points[next].column;
        ++next;
    }
    if (viewTop)
        viewTop = points[next].line;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        marks[i].line = points[firstMark + i].line;
        marks[i].column = points[firstMark + i].column;
    }
    return wrapPending;
}

// Nothing shown is lost on a resize. The normal screen keeps its lines around
// its own cursor whichever buffer shows: a shrink gives up the blank rows
// under the cursor first and pushes the rest from the top into the history,
// never taking the cursor's row off the screen; a growth takes lines back
// from the history. The alternate screen keeps its top rows.
void Emulator::State::resizeBuffers(int newRows, int newColumns)
{
    const int oldRows = normal.rows();
    const int oldColumns = normal.columns();
    const int historyBefore = normal.historyCount();
    const bool wrapPending = newColumns != oldColumns && reflowNormal(newColumns);
    const std::uint64_t normalTopBefore = normal.screenTopLine();
    int cursorRow = 0;
    if (alternateActive) {
        const std::int64_t r = std::int64_t(normalCursorLine) - std::int64_t(normal.screenTopLine());
        cursorRow = int(std::clamp<std::int64_t>(r, 0, oldRows - 1));
    } else {
        cursorRow = std::clamp(row, 0, oldRows - 1);
    }
    int pushed = 0;
    int pulled = 0;
    if (newRows < oldRows) {
        int r = oldRows - 1;
        for (; r >= newRows; --r)
            if (!isBlankRow(normal.screenRow(r)) || cursorRow == r)
                break;
        const int firstBlank = r + 1;
        if (firstBlank > newRows)
            pushed = std::min(firstBlank - newRows, cursorRow);
    } else if (newRows > oldRows) {
        pulled = std::min(newRows - oldRows, normal.historyCount());
    }

    const Cell blank;
    normal.resize(newRows, newColumns, blank, pushed, pulled);
    alternate.resize(newRows, newColumns, blank, 0, 0);
    const int newCursorRow = std::clamp(cursorRow + pulled - pushed, 0, newRows - 1);
    if (alternateActive) {
        normalCursorLine = normal.screenTopLine() + std::uint64_t(newCursorRow);
        // The cursor to go back to (saved on entering) moves with the normal
        // screen's lines and stays on the screen.
        const auto moved = std::int64_t(normalTopBefore) - std::int64_t(normal.screenTopLine());
        savedNormal.row = int(std::clamp<std::int64_t>(savedNormal.row + moved, 0, newRows - 1));
        savedNormal.column = std::clamp(savedNormal.column, 0, newColumns - 1);
    } else {
        row = newCursorRow;
    }
    row = std::clamp(row, 0, newRows - 1);
    column = std::clamp(column, 0, newColumns - 1);
    savedAlternate.row = std::clamp(savedAlternate.row, 0, newRows - 1);
    savedAlternate.column = std::clamp(savedAlternate.column, 0, newColumns - 1);
    pendingWrap = wrapPending && !alternateActive;

    // A scroll region set for the old size is dropped, as xterm does.
    topMargin = 0;
    bottomMargin = newRows;
    leftMargin = 0;
    rightMargin = newColumns;
    if (newColumns != oldColumns) {
        tabStops.resize(std::size_t(newColumns));
        resetTabStops(oldColumns);
    }

    // Rows given up under a cursor kept near the top take their marks along.
    const std::uint64_t end = normal.screenTopLine() + std::uint64_t(newRows);
    if (!marks.empty() && marks.back().line >= end)
        std::erase_if(marks, [end](const SemanticMark &m) { return m.line >= end; });

    if (normal.historyCount() > historyBefore)
        damage.scrolled += std::uint64_t(normal.historyCount() - historyBefore);
    damageRows(0, newRows - 1);
}

} // namespace ovix::engine
