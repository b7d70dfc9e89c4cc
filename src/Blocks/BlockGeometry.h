#pragma once

#include "Blocks/Block.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ovix {

// Rows here are absolute buffer rows: the engine numbers every line it ever
// held and a line keeps its number while the screen scrolls.
using BufferRow = std::int64_t;

// What the engine's buffer says about its lines and semantic marks, as the
// readers take it under the engine's lock. Plain values, so the geometry can
// be computed (and tested) away from the engine.
struct BlockMarkScan {
    enum class Role : std::uint8_t {
        initialPrompt,      // OSC 133 A (k=i, or no kind)
        rightPrompt,        // k=r
        continuationPrompt, // k=c
        secondaryPrompt,    // k=s
        output,             // OSC 133 C
        cleared,            // the screen was erased from this row down
    };
    struct Mark {
        BufferRow row = 0;
        int column = 0;
        std::uint64_t group = 0;
        Role role = Role::initialPrompt;
        friend bool operator==(const Mark &, const Mark &) = default;
    };

    BufferRow linesTop = 0;  // oldest line held
    BufferRow lineCount = 0; // lines held
    BufferRow yDisp = 0;     // top visible line, counted from linesTop
    BufferRow cursorRow = 0;
    int rows = 0;
    int cols = 0;
    std::uint64_t revision = 0; // digest of the marks: moves whenever one is set or dropped (0 without them)
    // The alternate screen is shown: the numbers above are its own, and the
    // marks (all of the normal screen) lie nowhere on it.
    bool alternateScreen = false;
    // The newest prompt group whose marks have scrolled out of the buffer;
    // marks erased with their rows (a cleared screen) do not count.
    std::uint64_t expiredGroup = 0;
    std::vector<Mark> marks; // empty when the scan was taken without them

    friend bool operator==(const BlockMarkScan &, const BlockMarkScan &) = default;
};

// The buffer's marks grouped by prompt group.
struct BlockMarkSet {
    BufferRow linesTop = 0;
    BufferRow lineCount = 0;
    BufferRow yDisp = 0;
    BufferRow cursorRow = 0;
    int rows = 0;
    int cols = 0;
    std::uint64_t revision = 0;
    bool alternateScreen = false;
    std::uint64_t expiredGroup = 0;
    std::unordered_map<std::uint64_t, BufferRow> opens;   // group -> prompt row
    std::unordered_map<std::uint64_t, BufferRow> outputs; // group -> output row
    std::unordered_map<std::uint64_t, int> outputColumns; // group -> output column
    std::vector<BufferRow> openRows;                      // values of opens, ascending
    std::vector<BufferRow> outputRows;                    // values of outputs, ascending
    std::vector<BufferRow> clearedRows;                   // rows where the screen was erased, ascending

    BlockMarkSet() = default;
    explicit BlockMarkSet(const BlockMarkScan &scan);

    // The buffer's numbers from `scan`, the marks left as they are.
    void takeNumbers(const BlockMarkScan &scan);

    BufferRow lastHeldRow() const { return linesTop + lineCount - 1; }
    BufferRow topVisibleRow() const { return linesTop + yDisp; }

    // The smallest prompt row greater than `row`.
    std::optional<BufferRow> nextOpen(BufferRow row) const;
    // Where a block starting on `row` ends at the latest, plus one: the next
    // prompt, or the next row from which the screen was erased.
    std::optional<BufferRow> nextBoundary(BufferRow row) const;
    // The smallest prompt or output row at or after `row`.
    std::optional<BufferRow> firstMark(BufferRow atOrAfter) const;

    friend bool operator==(const BlockMarkSet &, const BlockMarkSet &) = default;
};

// The rows of one block: header rows firstRow..outputRow-1, output rows
// outputRow..lastRow.
struct BlockSpan {
    std::uint64_t id = 0;
    BufferRow firstRow = 0;
    BufferRow outputRow = 0; // lastRow + 1 without output rows
    BufferRow lastRow = 0;
    bool truncatedTop = false; // the prompt mark has left the buffer

    friend bool operator==(const BlockSpan &, const BlockSpan &) = default;
};

// The blocks with the marks and spans read in one locked call.
struct BlockSnapshot {
    QList<Block> blocks;
    BlockMarkSet marks;
    std::vector<BlockSpan> spans;
    friend bool operator==(const BlockSnapshot &, const BlockSnapshot &) = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect &, const PixelRect &) = default;
};

// The on-screen geometry of one block, in device pixels from the overlay's
// top-left corner.
struct BlockFrame {
    std::uint64_t id = 0;
    std::optional<int> separatorY;
    std::optional<PixelRect> header;
    std::optional<PixelRect> output;
    PixelRect gutter;
    bool clippedAbove = false;
    bool clippedBelow = false;
    friend bool operator==(const BlockFrame &, const BlockFrame &) = default;
};

// Rows folded into one screen row: `first` through `last` share the row of
// `first` (a collapsed block's output under its cover).
struct FoldedRows {
    BufferRow first = 0;
    BufferRow last = 0;
    friend bool operator==(const FoldedRows &, const FoldedRows &) = default;
};

// Rows to device pixels. The view gives its cell size; until the cell is
// measured (a zero or negative width or height) every mapping answers nothing,
// so no division by zero and no frames of zero height.
struct BlockViewport {
    int scale = 1; // backing scale factor; below 1 counts as 1
    int cellWidth = 0;
    int cellHeight = 0;
    int cols = 0;
    int rows = 0;
    BufferRow topRow = 0; // never a row folded under another
    int originX = 0;
    int originY = 0;
    std::vector<FoldedRows> folds; // as the view lays them out, ascending

    bool hasMeasuredCell() const { return cellWidth > 0 && cellHeight > 0; }

    // The absolute row under a device-pixel y, rounding toward the row above
    // for y above the origin; on a fold's row, the fold's first row.
    std::optional<BufferRow> row(int atY) const;
    // Screen rows from the top row down to the row a buffer row is shown on
    // (a folded row: its fold's); negative above the top.
    std::int64_t screenOffset(BufferRow row) const;
    // Device-pixel y of the top of the screen row that shows a buffer row.
    int y(BufferRow row) const { return int(originY + screenOffset(row) * cellHeight); }
    // The last row that reaches the screen; a fold on the last screen row
    // counts whole.
    BufferRow lastVisibleRow() const;
    bool isOnScreen(BufferRow row) const { return row >= topRow && row <= lastVisibleRow(); }
    // Frames of the spans that reach the screen, top to bottom.
    std::vector<BlockFrame> frames(const std::vector<BlockSpan> &spans) const;
    std::optional<BlockFrame> frame(const BlockSpan &span, bool isTopmost) const;

    friend bool operator==(const BlockViewport &, const BlockViewport &) = default;
};

namespace BlockGeometry {

// One span per block that has rows in the buffer, in block order.
std::vector<BlockSpan> spans(const QList<Block> &blocks, const BlockMarkSet &marks);
// The span that holds the row.
std::optional<BlockSpan> span(BufferRow atRow, const std::vector<BlockSpan> &spans);
// The rows the collapsed blocks fold away: of each, its output rows still
// held, folded into the row of the first.
std::vector<FoldedRows> folds(const std::vector<BlockSpan> &spans, const QSet<std::uint64_t> &collapsed,
                              const BlockMarkSet &marks);

} // namespace BlockGeometry

namespace BlockNavigation {

struct Target {
    enum class Kind : std::uint8_t {
        block,  // go to `block`
        bottom, // no further block: leave block focus, scroll to the end
        none,   // nothing to do
    };
    Kind kind = Kind::none;
    std::uint64_t block = 0;

    static Target toBlock(std::uint64_t id) { return {Kind::block, id}; }
    static Target toBottom() { return {Kind::bottom, 0}; }
    static Target nothing() { return {Kind::none, 0}; }
    friend bool operator==(const Target &, const Target &) = default;
};

// `from` is the focused block, `topRow` the top visible row.
Target previous(std::optional<std::uint64_t> from, BufferRow topRow, const std::vector<BlockSpan> &spans);
Target next(std::optional<std::uint64_t> from, BufferRow topRow, const std::vector<BlockSpan> &spans);

} // namespace BlockNavigation

} // namespace ovix
