/*
 * Turns one scan of prompt marks into block geometry. BlockMarkSet condenses the scan into each
 * group's first rows and sorted row lists. BlockGeometry::spans places each non-prompting block
 * between its own marks and the next boundary, and folds picks the collapsed output rows.
 * BlockViewport maps rows to screen offsets and pixel frames, with each fold shown as one screen
 * row, and BlockNavigation picks the block above or below. The spans come out in the order of the
 * blocks list, and the lookups binary-search them by firstRow and lastRow, so that order must be
 * by row.
 */
#include "Blocks/BlockGeometry.h"

#include <algorithm>

namespace ovix {

namespace {

// Keys are dropped and rows sorted ascending for the binary searches in nextOpen, nextBoundary and
// firstMark.
std::vector<BufferRow> sortedValues(const std::unordered_map<std::uint64_t, BufferRow> &map)
{
    std::vector<BufferRow> rows;
    rows.reserve(map.size());
    for (const auto &[group, row] : map)
        rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

void BlockMarkSet::takeNumbers(const BlockMarkScan &scan)
{
    linesTop = scan.linesTop;
    lineCount = scan.lineCount;
    yDisp = scan.yDisp;
    cursorRow = scan.cursorRow;
    rows = scan.rows;
    cols = scan.cols;
    alternateScreen = scan.alternateScreen;
    expiredGroup = scan.expiredGroup;
}

BlockMarkSet::BlockMarkSet(const BlockMarkScan &scan) : revision(scan.revision)
{
    takeNumbers(scan);
    using Role = BlockMarkScan::Role;
    std::unordered_map<std::uint64_t, BufferRow> secondaries;
    for (const BlockMarkScan::Mark &mark : scan.marks) {
        // Marks of group 0 place no block.
        if (mark.group == 0)
            continue;
        switch (mark.role) {
        case Role::output: {
            // Keeps the topmost output row of each group together with its column, so outputs and
            // outputColumns stay paired.
            const auto it = outputs.find(mark.group);
            // On equal rows the mark seen first stays.
            if (it == outputs.end() || mark.row < it->second) {
                outputs[mark.group] = mark.row;
                outputColumns[mark.group] = mark.column;
            }
            break;
        }
        case Role::initialPrompt: {
            const auto [it, added] = opens.try_emplace(mark.group, mark.row);
            if (!added)
                it->second = std::min(it->second, mark.row);
            break;
        }
        case Role::secondaryPrompt: {
            const auto [it, added] = secondaries.try_emplace(mark.group, mark.row);
            if (!added)
                it->second = std::min(it->second, mark.row);
            break;
        }
        case Role::cleared:
            // Cleared rows keep duplicates and belong to no group: each one ends whichever block
            // lies above it.
            clearedRows.push_back(mark.row);
            break;
        case Role::rightPrompt:
        case Role::continuationPrompt:
            break;
        }
    }
    // An initial prompt outranks a secondary one of the same group.
    for (const auto &[group, row] : secondaries)
        opens.try_emplace(group, row);
    openRows = sortedValues(opens);
    outputRows = sortedValues(outputs);
    std::sort(clearedRows.begin(), clearedRows.end());
}

// Strictly below `row`, so a block's own open row is never returned: with openRows {10, 20}, row
// 10 gives 20.
std::optional<BufferRow> BlockMarkSet::nextOpen(BufferRow row) const
{
    const auto it = std::upper_bound(openRows.begin(), openRows.end(), row);
    return it == openRows.end() ? std::nullopt : std::optional<BufferRow>(*it);
}

// The nearer of the next open row and the next cleared row: with opens {10, 30} and cleared {25},
// row 10 gives 25.
std::optional<BufferRow> BlockMarkSet::nextBoundary(BufferRow row) const
{
    std::optional<BufferRow> found = nextOpen(row);
    const auto it = std::upper_bound(clearedRows.begin(), clearedRows.end(), row);
    if (it != clearedRows.end() && (!found || *it < *found))
        found = *it;
    return found;
}

// Counts a mark at `atOrAfter` itself and searches opens and outputs only; cleared rows are
// handled by the caller.
std::optional<BufferRow> BlockMarkSet::firstMark(BufferRow atOrAfter) const
{
    std::optional<BufferRow> found;
    for (const std::vector<BufferRow> *list : {&openRows, &outputRows}) {
        const auto it = std::lower_bound(list->begin(), list->end(), atOrAfter);
        if (it != list->end() && (!found || *it < *found))
            found = *it;
    }
    return found;
}

namespace BlockGeometry {

std::vector<BlockSpan> spans(const QList<Block> &blocks, const BlockMarkSet &marks)
{
    std::vector<BlockSpan> result;
    // No spans while nothing is held or the alternate screen is shown.
    if (marks.lineCount <= 0 || marks.alternateScreen)
        return result;
    for (const Block &block : blocks) {
        // A prompting block has no command yet and gets no span.
        if (block.isPrompting())
            continue;
        const auto open = marks.opens.find(block.id);
        const auto output = marks.outputs.find(block.id);
        const bool hasOpen = open != marks.opens.end();
        const bool hasOutput = output != marks.outputs.end();

        BlockSpan span{block.id, 0, 0, 0, false};
        BufferRow provisionalEnd = 0;
        if (hasOpen || hasOutput) {
            // The open row is preferred. With only an output mark the prompt's row is unknown, so
            // the span starts at the output and is marked truncated at the top.
            span.firstRow = hasOpen ? open->second : output->second;
            span.truncatedTop = !hasOpen;
            const auto later = marks.nextBoundary(span.firstRow);
            // Ends one row above the next boundary, or at the cursor row when none follows: first
            // row 10 with the next open at 25 ends at 24.
            provisionalEnd = later ? *later - 1 : marks.cursorRow;
        } else if ((block.isRunning() && block.id <= marks.expiredGroup)
                   || (block.isFinished() && block.id == marks.expiredGroup)) {
            // Its marks have scrolled away: what is held before the next
            // mark is its output. That holds while it still writes, and for
            // the newest block whose marks scrolled out once it has ended (a
            // long command's tail is still there to read). Marks erased with
            // a cleared screen leave the block nowhere: only a command's own
            // marks place it.
            span.firstRow = marks.linesTop;
            span.truncatedTop = true;
            std::optional<BufferRow> later = marks.firstMark(marks.linesTop);
            // A screen erased since ends what is held of it, as it ends any
            // block: after `clear` nothing of it is left.
            const auto cleared =
                std::lower_bound(marks.clearedRows.begin(), marks.clearedRows.end(), marks.linesTop);
            if (cleared != marks.clearedRows.end() && (!later || *cleared < *later))
                later = *cleared;
            provisionalEnd = later ? *later - 1 : marks.cursorRow;
            // A mark at linesTop itself gives an end one row above the start: the held rows begin
            // with another block, so this one is left out.
            if (provisionalEnd < span.firstRow)
                continue;
        } else {
            continue;
        }
        // Keeps lastRow at least firstRow and no further than lastHeldRow.
        span.lastRow = std::min(marks.lastHeldRow(), std::max(span.firstRow, provisionalEnd));
        // A truncated span is all output. Otherwise the output mark counts only within firstRow to
        // lastRow + 1: span 10 to 14 with output at 11 gives header row 10 and output rows 11 to
        // 14. Without that, outputRow is lastRow + 1 and the whole span is header.
        if (span.truncatedTop)
            span.outputRow = span.firstRow;
        else if (hasOutput && output->second >= span.firstRow && output->second <= span.lastRow + 1)
            span.outputRow = output->second;
        else
            span.outputRow = span.lastRow + 1;
        result.push_back(span);
    }
    return result;
}

std::optional<BlockSpan> span(BufferRow atRow, const std::vector<BlockSpan> &spans)
{
    // Finds the first span whose lastRow reaches atRow and accepts it only if it starts at or
    // above atRow, so rows between spans give none.
    const auto it = std::lower_bound(spans.begin(), spans.end(), atRow,
                                     [](const BlockSpan &s, BufferRow row) { return s.lastRow < row; });
    if (it == spans.end() || it->firstRow > atRow)
        return std::nullopt;
    return *it;
}

std::vector<FoldedRows> folds(const std::vector<BlockSpan> &spans, const QSet<std::uint64_t> &collapsed,
                              const BlockMarkSet &marks)
{
    std::vector<FoldedRows> result;
    if (collapsed.isEmpty())
        return result;
    for (const BlockSpan &span : spans) {
        // Folds only the output rows still held, so the header stays shown: output 12 and last row
        // 20 fold rows 12 to 20.
        const BufferRow first = std::max(span.outputRow, marks.linesTop);
        if (collapsed.contains(span.id) && first <= span.lastRow)
            result.push_back({first, span.lastRow});
    }
    return result;
}

} // namespace BlockGeometry

namespace {

// The row shown `offset` screen rows below the top row (a fold's row: its
// first row); rows above the top count back without folds.
BufferRow rowAtOffset(const BlockViewport &viewport, std::int64_t offset)
{
    // Folds must be sorted. With top row 0, fold {3, 9} and offset 5, the three rows before the
    // fold and the fold itself are passed, leaving offset 1 from row 10, so row 11.
    BufferRow row = viewport.topRow;
    if (offset < 0)
        return row + offset;
    for (const FoldedRows &fold : viewport.folds) {
        // A fold starting above the top row is skipped whole.
        if (fold.first < row)
            continue;
        const std::int64_t before = fold.first - row; // rows shown ahead of the fold's
        if (offset <= before)
            return row + offset;
        offset -= before + 1;
        row = fold.last + 1;
    }
    return row + offset;
}

} // namespace

std::int64_t BlockViewport::screenOffset(BufferRow row) const
{
    // Subtracts the rows hidden under each fold's first row: with top 0, fold {3, 9} and row 11,
    // rows 4 to 9 go, giving offset 5. A row inside the fold shares the offset of the fold's first
    // row.
    std::int64_t offset = row - topRow;
    // Rows folded under the row above them, from the top row to this one.
    for (const FoldedRows &fold : folds) {
        // Folds are sorted, so none after this one starts above `row`.
        if (fold.first >= row)
            break;
        const BufferRow low = std::max(fold.first + 1, topRow);
        const BufferRow high = std::min(fold.last, row);
        if (high >= low)
            offset -= high - low + 1;
    }
    return offset;
}

BufferRow BlockViewport::lastVisibleRow() const
{
    // When the bottom screen row is a fold, every row of the fold counts as visible.
    const BufferRow last = rowAtOffset(*this, rows - 1);
    for (const FoldedRows &fold : folds) {
        if (fold.first == last)
            return fold.last;
    }
    return last;
}

std::optional<BufferRow> BlockViewport::row(int atY) const
{
    if (!hasMeasuredCell())
        return std::nullopt;
    const std::int64_t offset = std::int64_t(atY) - originY;
    // Floor division: a y above the origin belongs to the rows above the top.
    std::int64_t cells = offset / cellHeight;
    if (offset % cellHeight != 0 && offset < 0)
        --cells;
    return rowAtOffset(*this, cells);
}

std::vector<BlockFrame> BlockViewport::frames(const std::vector<BlockSpan> &spans) const
{
    std::vector<BlockFrame> result;
    if (!hasMeasuredCell() || rows <= 0)
        return result;
    const BufferRow lastVisible = lastVisibleRow();
    // Starts at the first span reaching the top row and stops at the first that begins below the
    // last visible row.
    auto it = std::lower_bound(spans.begin(), spans.end(), topRow,
                               [](const BlockSpan &s, BufferRow row) { return s.lastRow < row; });
    for (bool topmost = true; it != spans.end() && it->firstRow <= lastVisible; ++it, topmost = false) {
        if (auto frame = this->frame(*it, topmost))
            result.push_back(*frame);
    }
    return result;
}

std::optional<BlockFrame> BlockViewport::frame(const BlockSpan &span, bool isTopmost) const
{
    if (!hasMeasuredCell())
        return std::nullopt;
    // A scale below 1 is taken as 1, so the gutter never has zero size.
    const int pixelScale = std::max(1, scale);
    const BufferRow lastVisible = lastVisibleRow();
    const BufferRow startRow = std::max(span.firstRow, topRow);
    const BufferRow endRow = std::min(lastVisible, span.lastRow);
    // The bottom of a row's screen row: rows folded under it add nothing.
    const auto bottomOf = [this](BufferRow row) { return y(row) + cellHeight; };
    const int topY = y(startRow);
    const int bottomY = bottomOf(endRow);
    const int width = cols * cellWidth;

    BlockFrame frame;
    frame.id = span.id;
    // The first frame, a span starting at or above the top row, and a truncated span get no
    // separator.
    if (span.firstRow > topRow && !span.truncatedTop && !isTopmost)
        frame.separatorY = y(span.firstRow);
    // Header rows run from the first shown row to just above outputRow, and output rows from there
    // to the last shown row; either rectangle is left unset when it has no rows on screen.
    const BufferRow headerEnd = std::min(endRow, span.outputRow - 1);
    if (startRow <= headerEnd)
        frame.header = PixelRect{originX, topY, width, bottomOf(headerEnd) - topY};
    const BufferRow outputStart = std::max(span.outputRow, startRow);
    if (outputStart <= endRow) {
        const int outputY = y(outputStart);
        frame.output = PixelRect{originX, outputY, width, bottomY - outputY};
    }
    frame.gutter = PixelRect{4 * pixelScale, topY, 3 * pixelScale, bottomY - topY};
    // Tells whether the span goes on above the top row or below the last visible row.
    frame.clippedAbove = span.firstRow < topRow;
    frame.clippedBelow = lastVisible < span.lastRow;
    return frame;
}

namespace BlockNavigation {

namespace {

// A linear search by id; none when `id` is unset or no span has it.
std::optional<std::size_t> indexOf(std::optional<std::uint64_t> id, const std::vector<BlockSpan> &spans)
{
    if (!id)
        return std::nullopt;
    const auto it = std::find_if(spans.begin(), spans.end(), [&](const BlockSpan &s) { return s.id == *id; });
    return it == spans.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(it - spans.begin()));
}

} // namespace

Target previous(std::optional<std::uint64_t> from, BufferRow topRow, const std::vector<BlockSpan> &spans)
{
    if (spans.empty())
        return Target::nothing();
    // From a known block, the span before it in the list; nothing from the first.
    if (const auto index = indexOf(from, spans))
        return *index == 0 ? Target::nothing() : Target::toBlock(spans[*index - 1].id);
    // Without a known block, the last span starting above topRow: with first rows {0, 10, 20} and
    // topRow 10, the block at 0.
    const auto it = std::lower_bound(spans.begin(), spans.end(), topRow,
                                     [](const BlockSpan &s, BufferRow row) { return s.firstRow < row; });
    return it == spans.begin() ? Target::nothing() : Target::toBlock(std::prev(it)->id);
}

Target next(std::optional<std::uint64_t> from, BufferRow topRow, const std::vector<BlockSpan> &spans)
{
    if (spans.empty())
        return Target::nothing();
    // From the last block, next goes to the bottom.
    if (const auto index = indexOf(from, spans))
        return *index + 1 == spans.size() ? Target::toBottom() : Target::toBlock(spans[*index + 1].id);
    // The first span starting below topRow: with first rows {0, 10, 20} and topRow 10, the block
    // at 20; none left goes to the bottom.
    const auto it = std::upper_bound(spans.begin(), spans.end(), topRow,
                                     [](BufferRow row, const BlockSpan &s) { return row < s.firstRow; });
    return it == spans.end() ? Target::toBottom() : Target::toBlock(it->id);
}

} // namespace BlockNavigation

} // namespace ovix
