/*
 * Checks the path from shell marks in a terminal buffer to drawn block frames. A BlockMarkScan
 * holds the raw marks with the buffer's extent, cursor and screen, and BlockMarkSet groups them by
 * prompt group into opening and output rows. BlockGeometry::spans pairs those rows with the blocks
 * to give each block its first, output and last rows. BlockViewport turns spans into pixel
 * rectangles and pixel heights back into rows, folds included, and BlockNavigation steps from span
 * to span. The last two tests drive a real engine::Emulator with OSC 133 sequences and read its
 * marks through BlockReads.
 */
#include "Blocks/BlockGeometry.h"
#include "Blocks/BlockTextReader.h"

#include "Engine/Emulator.h"

#include "Blocks/BlockFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ovix;

namespace {

using Role = BlockMarkScan::Role;
using Mark = BlockMarkScan::Mark;

using test::makeBlock;
// Group ids in the scans below match these block ids, so a block's marks are the marks of its id's
// group.
Block finished(std::uint64_t id) { return makeBlock(id, Block::Phase::finished(0)); }
Block running(std::uint64_t id) { return makeBlock(id, Block::Phase::running()); }
Block prompting(std::uint64_t id) { return makeBlock(id, Block::Phase::prompting()); }

// A buffer holding rows 100..149 with the cursor on row 149.
BlockMarkScan scanOf(std::vector<Mark> marks, BufferRow cursorRow = 149)
{
    // Rows 100..149 are held, so 149 is the last row any span may reach. linesTop plus yDisp puts
    // the top visible row at 144, the value topVisibleRow() is checked against below, and six
    // screen rows show 144..149.
    BlockMarkScan scan;
    scan.linesTop = 100;
    scan.lineCount = 50;
    scan.yDisp = 44;
    scan.cursorRow = cursorRow;
    scan.rows = 6;
    scan.cols = 40;
    // Copied unchanged into BlockMarkSet::revision.
    scan.revision = 7;
    scan.marks = std::move(marks);
    return scan;
}

TEST(BlockMarkSetTest, GroupsMarksByPromptGroup)
{
    const BlockMarkSet set(scanOf({
        {110, 0, 1, Role::initialPrompt},
        {105, 0, 1, Role::initialPrompt},   // the smaller row of one group counts
        {111, 6, 1, Role::output},
        {111, 9, 1, Role::output},          // same row: the first seen stays
        {108, 3, 1, Role::output},          // a smaller row replaces it
        {120, 0, 2, Role::secondaryPrompt}, // only a secondary prompt: it opens the group
        {122, 0, 2, Role::secondaryPrompt},
        {130, 0, 3, Role::initialPrompt},
        {125, 0, 3, Role::secondaryPrompt}, // an initial prompt outranks a smaller secondary one
        {131, 0, 3, Role::rightPrompt},
        {90, 0, 4, Role::rightPrompt}, // right and continuation prompts open nothing
        {91, 0, 4, Role::continuationPrompt},
        {92, 0, 0, Role::initialPrompt}, // group 0 is nobody's
        {93, 2, 0, Role::output},
    }));
    // Group 4 opens nothing and group 0 is skipped, so only groups 1 to 3 appear. Only group 1 has
    // an output mark, and its column, 3, comes from the same mark as its row.
    EXPECT_EQ(set.opens, (std::unordered_map<std::uint64_t, BufferRow>{{1, 105}, {2, 120}, {3, 130}}));
    EXPECT_EQ(set.outputs, (std::unordered_map<std::uint64_t, BufferRow>{{1, 108}}));
    EXPECT_EQ(set.outputColumns, (std::unordered_map<std::uint64_t, int>{{1, 3}}));
    // These are the map values sorted ascending, which the row searches below rely on.
    EXPECT_EQ(set.openRows, (std::vector<BufferRow>{105, 120, 130}));
    EXPECT_EQ(set.outputRows, (std::vector<BufferRow>{108}));
    EXPECT_EQ(set.revision, 7u);
    EXPECT_EQ(set.topVisibleRow(), 144);

    // nextOpen looks strictly past the given row: from 105 it skips 105 itself and gives 120, and
    // past 130 there is none.
    EXPECT_EQ(set.nextOpen(104), 105);
    EXPECT_EQ(set.nextOpen(105), 120);
    EXPECT_EQ(set.nextOpen(130), std::nullopt);
    // firstMark searches opening and output rows together, from the given row on, inclusive. Among
    // 105, 108, 120 and 130, row 106 finds 108, 108 finds itself and 109 finds 120.
    EXPECT_EQ(set.firstMark(106), 108);
    EXPECT_EQ(set.firstMark(108), 108);
    EXPECT_EQ(set.firstMark(109), 120);
    EXPECT_EQ(set.firstMark(131), std::nullopt);
}

// Each expected BlockSpan reads id, first row, output row, last row and the truncation flag. Where
// a block has no usable output mark, its output row is the last row plus one, an empty output
// range.
struct SpanCase {
    const char *name;
    std::vector<Mark> marks;
    QList<Block> blocks;
    BufferRow cursorRow;
    std::vector<BlockSpan> expected;
    // Zero, the default, names no group, so blocks without marks in those cases get no span.
    std::uint64_t expiredGroup = 0; // the newest group whose marks scrolled out
};

// A span opens at its group's opening row and ends one row before the next opening or cleared
// mark; the newest ends at the cursor. It never ends above its first row or past row 149. Its
// output row is the output mark only when that mark lies between the opening row and the last row.
TEST(BlockGeometryTest, SpansFollowTheMarks)
{
    // Prompts at 110 and 115 give block 1 rows 110..114, with output from 111. A cursor at 104
    // still leaves the single row 110. With its prompt gone, block 1 starts truncated at its
    // output mark, 103. The block whose id is expiredGroup takes rows from 100 to the row before
    // the first mark, 119 for a mark at 120; a mark on row 100 leaves it nothing. A cursor at 400
    // ends the span at 149.
    const std::vector<SpanCase> cases = {
        {"prompt, output and the next prompt",
         {{110, 0, 1, Role::initialPrompt}, {111, 0, 1, Role::output}, {115, 0, 2, Role::initialPrompt}},
         {finished(1), prompting(2)},
         149,
         {{1, 110, 111, 114, false}}},
        {"the newest block ends at the cursor",
         {{110, 0, 1, Role::initialPrompt}, {112, 4, 1, Role::output}},
         {running(1)},
         118,
         {{1, 110, 112, 118, false}}},
        {"a cursor above the prompt leaves one row",
         {{110, 0, 1, Role::initialPrompt}},
         {running(1)},
         104,
         {{1, 110, 111, 110, false}}},
        {"no output mark: no output rows",
         {{110, 0, 1, Role::initialPrompt}, {113, 0, 2, Role::initialPrompt}},
         {finished(1), finished(2)},
         116,
         {{1, 110, 113, 112, false}, {2, 113, 117, 116, false}}},
        {"an output mark before the prompt counts as none",
         {{108, 0, 1, Role::output}, {110, 0, 1, Role::initialPrompt}, {113, 0, 2, Role::initialPrompt}},
         {finished(1)},
         149,
         {{1, 110, 113, 112, false}}},
        {"an output mark past the end counts as none",
         {{110, 0, 1, Role::initialPrompt}, {113, 0, 2, Role::initialPrompt}, {120, 0, 1, Role::output}},
         {finished(1)},
         149,
         {{1, 110, 113, 112, false}}},
        {"an output mark right after the end: header only",
         {{110, 0, 1, Role::initialPrompt}, {113, 0, 1, Role::output}, {113, 0, 2, Role::initialPrompt}},
         {finished(1)},
         149,
         {{1, 110, 113, 112, false}}},
        {"a prompt that left the buffer: truncated from the output mark",
         {{103, 5, 1, Role::output}, {109, 0, 2, Role::initialPrompt}},
         {finished(1), prompting(2)},
         149,
         {{1, 103, 103, 108, true}}},
        {"a running block without marks: output up to the first mark",
         {{120, 0, 9, Role::initialPrompt}},
         {running(1)},
         149,
         {{1, 100, 100, 119, true}},
         1},
        {"a running block without marks and a mark on the top row: nothing",
         {{100, 0, 9, Role::initialPrompt}},
         {running(1)},
         149,
         {},
         1},
        {"an erased screen ends the block above it",
         {{110, 0, 1, Role::initialPrompt}, {111, 0, 1, Role::output}, {130, 0, 1, Role::cleared}},
         {finished(1)},
         149,
         {{1, 110, 111, 129, false}}},
        {"the newest finished block whose marks scrolled out: output up to the next prompt",
         {{120, 0, 2, Role::initialPrompt}},
         {finished(1), prompting(2)},
         149,
         {{1, 100, 100, 119, true}},
         1},
        {"an older finished block whose marks scrolled out: nothing",
         {{120, 0, 3, Role::initialPrompt}},
         {finished(1), finished(2), prompting(3)},
         149,
         {{2, 100, 100, 119, true}},
         2},
        {"the newest finished block whose marks scrolled out, then `clear`: nothing",
         {{100, 0, 2, Role::cleared}, {101, 0, 3, Role::initialPrompt}},
         {finished(1), finished(2), prompting(3)},
         101,
         {},
         1},
        {"an erased screen ends what is held of a block whose marks scrolled out",
         {{110, 0, 2, Role::cleared}, {120, 0, 3, Role::initialPrompt}},
         {finished(1), finished(2), prompting(3)},
         149,
         {{1, 100, 100, 109, true}},
         1},
        {"a running block whose marks were erased, not scrolled out: nothing",
         {{120, 0, 9, Role::initialPrompt}},
         {running(1)},
         149,
         {}},
        {"a finished block without marks: nothing",
         {{120, 0, 9, Role::initialPrompt}},
         {finished(1)},
         149,
         {}},
        {"a prompting block: nothing, even with its prompt held",
         {{110, 0, 1, Role::initialPrompt}},
         {prompting(1)},
         149,
         {}},
        {"the end never passes the last held row",
         {{140, 0, 1, Role::initialPrompt}},
         {running(1)},
         400,
         {{1, 140, 150, 149, false}}},
    };
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.name);
        // scanOf does not set expiredGroup, so it is assigned here from the case.
        BlockMarkScan scan = scanOf(c.marks, c.cursorRow);
        scan.expiredGroup = c.expiredGroup;
        EXPECT_EQ(BlockGeometry::spans(c.blocks, BlockMarkSet(scan)), c.expected);
    }
}

TEST(BlockGeometryTest, AnEmptyBufferHasNoSpans)
{
    BlockMarkScan scan = scanOf({{110, 0, 1, Role::initialPrompt}});
    // With lineCount zero no row is held, so even a block with an opening mark at 110 gets no
    // span.
    scan.lineCount = 0;
    EXPECT_TRUE(BlockGeometry::spans({finished(1)}, BlockMarkSet(scan)).empty());
}

TEST(BlockGeometryTest, SpanAtRowFindsTheHoldingSpan)
{
    // Rows 115..117 lie between the two spans, so 116 finds nothing, while both ends of a span,
    // such as 110 and 114, count as inside it.
    const std::vector<BlockSpan> spans = {{1, 110, 111, 114, false}, {2, 118, 119, 120, false}};
    const std::vector<std::pair<BufferRow, std::optional<std::uint64_t>>> cases = {
        {109, std::nullopt}, {110, 1}, {114, 1}, {116, std::nullopt}, {118, 2}, {120, 2}, {121, std::nullopt}};
    for (const auto &[row, id] : cases) {
        SCOPED_TRACE(row);
        const auto found = BlockGeometry::span(row, spans);
        EXPECT_EQ(found ? std::optional<std::uint64_t>(found->id) : std::nullopt, id);
    }
}

// Each row is cellHeight pixels tall from the top inset, so row r starts at y = 10 + (r − 200) ×
// 16; row 203 starts at 58. A frame is 40 columns of cellWidth, 320 pixels at the default.
BlockViewport viewport(int cellWidth = 8, int cellHeight = 16)
{
    // Rows 200..209 on screen, 2x scale, 10 pixels of inset.
    return BlockViewport{2, cellWidth, cellHeight, 40, 10, 200, 10, 10, {}};
}

TEST(BlockViewportTest, AnUnmeasuredCellAnswersNothing)
{
    const std::vector<BlockSpan> spans = {{1, 201, 202, 204, false}};
    // A width or height of zero or below counts as unmeasured, and row, frames and frame then
    // return nothing.
    for (const auto &[w, h] : std::vector<std::pair<int, int>>{{0, 16}, {8, 0}, {0, 0}, {-1, 16}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const BlockViewport v = viewport(w, h);
        EXPECT_FALSE(v.hasMeasuredCell());
        EXPECT_EQ(v.row(50), std::nullopt);
        EXPECT_TRUE(v.frames(spans).empty());
        EXPECT_EQ(v.frame(spans[0], true), std::nullopt);
    }
}

TEST(BlockViewportTest, RowAtYRoundsTowardTheRowAbove)
{
    // row(y) floors (y − 10) / 16 and adds 200. So y 25 gives 200 and y 26 gives 201, y −6 gives
    // −16/16 = −1 and row 199, y −7 floors to −2 and row 198, and y 170 gives 210, one row past
    // the screen.
    const std::vector<std::pair<int, BufferRow>> cases = {
        {10, 200}, {25, 200}, {26, 201}, {9, 199}, {-6, 199}, {-7, 198}, {170, 210}};
    for (const auto &[y, row] : cases) {
        SCOPED_TRACE(y);
        EXPECT_EQ(viewport().row(y), row);
    }
}

TEST(BlockViewportTest, FramesCoverTheVisibleRows)
{
    const std::vector<BlockSpan> spans = {
        {1, 190, 192, 195, false}, // wholly above
        {2, 198, 201, 202, false}, // starts above: its header reaches the screen
        {3, 203, 205, 206, false}, // inside
        {4, 207, 208, 215, false}, // runs below
        {5, 216, 217, 220, false}, // wholly below
    };
    // Spans wholly outside rows 200..209 are dropped. The header covers the first row up to the
    // output row and the output covers the rest, each clipped to the screen. Block 2's header rows
    // 198..200 leave only row 200, 16 pixels high at y 10, and clippedAbove is set. The third
    // rectangle spans the visible header and output together.
    const std::vector<BlockFrame> frames = viewport().frames(spans);
    const int width = 40 * 8;
    // Block 2, first on screen, has no separator, and block 3's separator is at its first row's y,
    // 58. Block 4 shows one header row at 122 and output rows 208..209, 32 pixels, with its final
    // flag set.
    const std::vector<BlockFrame> expected = {
        {2, std::nullopt, PixelRect{10, 10, width, 16}, PixelRect{10, 26, width, 32}, PixelRect{8, 10, 6, 48}, true,
         false},
        {3, 58, PixelRect{10, 58, width, 32}, PixelRect{10, 90, width, 32}, PixelRect{8, 58, 6, 64}, false, false},
        {4, 122, PixelRect{10, 122, width, 16}, PixelRect{10, 138, width, 32}, PixelRect{8, 122, 6, 48}, false,
         true},
    };
    EXPECT_EQ(frames, expected);
}

TEST(BlockViewportTest, SeparatorsAndClippedHeaders)
{
    const BlockViewport v = viewport();
    // The topmost block, one starting on the top line and a truncated one
    // draw no separator.
    EXPECT_EQ(v.frame({1, 203, 204, 205, false}, true)->separatorY, std::nullopt);
    EXPECT_EQ(v.frame({1, 200, 201, 205, false}, false)->separatorY, std::nullopt);
    EXPECT_EQ(v.frame({1, 203, 203, 205, true}, false)->separatorY, std::nullopt);
    // Otherwise the separator sits at the first row's y: row 203 gives 58.
    EXPECT_EQ(v.frame({1, 203, 204, 205, false}, false)->separatorY, 58);
    // Header rows all above the screen: no header, output from the top.
    const BlockFrame clipped = *v.frame({1, 195, 198, 203, false}, true);
    EXPECT_TRUE(clipped.clippedAbove);
    EXPECT_EQ(clipped.header, std::nullopt);
    // Output rows 198..203 are clipped to 200..203: four rows, 64 pixels high from the top inset
    // at y 10.
    EXPECT_EQ(clipped.output, (PixelRect{10, 10, 320, 64}));
}

// Rows 203..206 folded into the row of 203: the rows after the fold are drawn
// three rows higher, and the screen reaches three rows further down.
TEST(BlockViewportTest, AFoldTakesOneRowAndWhatFollowsMovesUp)
{
    BlockViewport v = viewport();
    v.folds = {{203, 206}};
    // Folding 203..206 hides three rows, so the ten screen rows reach 209 + 3 = 212.
    EXPECT_EQ(v.lastVisibleRow(), 212);
    const std::vector<BlockSpan> spans = {
        {1, 201, 203, 206, false}, // folded output under its command
        {2, 207, 208, 213, false}, // right after, running below the screen
    };
    const int width = 40 * 8;
    // Block 1's header rows 201..202 sit at 26 and its folded output takes one row at 58. Block 2
    // starts at 10 + (207 − 200 − 3) × 16 = 74 and shows output rows 208..212, 80 pixels, running
    // below.
    const std::vector<BlockFrame> expected = {
        {1, std::nullopt, PixelRect{10, 26, width, 32}, PixelRect{10, 58, width, 16}, PixelRect{8, 26, 6, 48}, false,
         false},
        {2, 74, PixelRect{10, 74, width, 16}, PixelRect{10, 90, width, 80}, PixelRect{8, 74, 6, 96}, false, true},
    };
    EXPECT_EQ(v.frames(spans), expected);
    // Any y within the fold's row, 58..73, maps to 203, the fold's first row; 74 maps to 207, just
    // past the fold.
    const std::vector<std::pair<int, BufferRow>> rows = {{57, 202}, {58, 203}, {73, 203}, {74, 207}, {169, 212}};
    for (const auto &[y, row] : rows)
        EXPECT_EQ(v.row(y), row) << "y " << y;
    EXPECT_EQ(v.y(205), 58) << "a folded row is on its fold's row";
    // A fold on the last screen row counts whole.
    v.folds = {{209, 230}};
    // The fold begins on row 209, the last screen row, so all of 209..230 counts as shown and 231
    // does not.
    EXPECT_EQ(v.lastVisibleRow(), 230);
    EXPECT_TRUE(v.isOnScreen(220));
    EXPECT_FALSE(v.isOnScreen(231));
}

TEST(BlockViewportTest, NoFramesWhenAllSpansAreOffScreen)
{
    // A span ending at 199 or starting at 210 lies just outside rows 200..209.
    EXPECT_TRUE(viewport().frames({{1, 180, 181, 199, false}}).empty());
    EXPECT_TRUE(viewport().frames({{1, 210, 211, 215, false}}).empty());
    EXPECT_TRUE(viewport().frames({}).empty());
}

TEST(BlockNavigationTest, StepsThroughSpans)
{
    using BlockNavigation::Target;
    const std::vector<BlockSpan> spans = {
        {1, 100, 101, 104, false}, {2, 105, 106, 109, false}, {3, 110, 111, 115, false}};
    struct Case {
        std::optional<std::uint64_t> from;
        BufferRow topRow;
        Target previous;
        Target next;
    };
    // When the focused id matches a span, stepping goes from that span: the first has no previous
    // and the last steps to the bottom. Otherwise the top row decides. A span starting on it is
    // skipped both ways, a span begun above it, like block 2 from 107, is the previous target, and
    // past every span, previous gives the last block.
    const std::vector<Case> cases = {
        {1, 0, Target::nothing(), Target::toBlock(2)},
        {3, 0, Target::toBlock(2), Target::toBottom()},
        {std::nullopt, 105, Target::toBlock(1), Target::toBlock(3)}, // a span on the top row is neither
        {99, 107, Target::toBlock(2), Target::toBlock(3)},           // focus without a span: by the top row
        {std::nullopt, 100, Target::nothing(), Target::toBlock(2)},
        {std::nullopt, 120, Target::toBlock(3), Target::toBottom()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.value_or(0) << "@" << c.topRow);
        EXPECT_EQ(BlockNavigation::previous(c.from, c.topRow, spans), c.previous);
        EXPECT_EQ(BlockNavigation::next(c.from, c.topRow, spans), c.next);
    }
    // With no spans there is no target either way.
    EXPECT_EQ(BlockNavigation::next(1, 0, {}), Target::nothing());
    EXPECT_EQ(BlockNavigation::previous(1, 0, {}), Target::nothing());
}

// The engine's own marks, as a shell writes them, placed on screen.
TEST(BlockGeometryTest, PixelsFromTheEnginesMarks)
{
    engine::Emulator emulator(6, 40, 20);
    // OSC 133 A, B, C and D;0 mark prompt start, command start, output start and command end. "$
    // ls" fills one row, a and b the next two, and the new prompt the row after.
    emulator.feed(QByteArray("\x1b]133;A\x07$ \x1b]133;B\x07ls\r\n\x1b]133;C\x07"
                             "a\r\nb\r\n\x1b]133;D;0\x07"
                             "\x1b]133;A\x07$ \x1b]133;B\x07"));
    const BlockMarkSet marks = BlockReads::readBlockMarks(emulator);
    // Block 2 is still prompting, so only block 1 has a span, ending one row before the second
    // prompt's opening mark.
    const std::vector<BlockSpan> spans = BlockGeometry::spans({finished(1), prompting(2)}, marks);
    ASSERT_EQ(spans.size(), 1u);
    const BlockSpan &span = spans[0];
    EXPECT_EQ(span.firstRow, marks.linesTop);
    EXPECT_EQ(span.outputRow, span.firstRow + 1);
    EXPECT_EQ(span.lastRow, span.firstRow + 2);

    // Scale 1, 9 × 18 cells, no left inset and a 4-pixel top inset. The header row sits at y 4,
    // the two output rows at 22 with height 36, and the width is 40 × 9 = 360.
    const BlockViewport v{1, 9, 18, marks.cols, marks.rows, marks.topVisibleRow(), 0, 4, {}};
    EXPECT_EQ(v.frames(spans),
              (std::vector<BlockFrame>{{1, std::nullopt, PixelRect{0, 4, 360, 18}, PixelRect{0, 22, 360, 36},
                                        PixelRect{4, 4, 3, 54}, false, false}}));
    // y 40 is two rows below the header's top, the row of b.
    EXPECT_EQ(v.row(4 + 18 * 2), span.lastRow);
}

// A command typed over several lines (the shell's PS2 marks its further
// prompt lines as secondary): once its first prompt line has left the
// buffer, the block starts at its first secondary prompt. A right prompt
// shapes nothing. While the alternate screen is shown, no block has rows.
TEST(BlockGeometryTest, SecondaryPromptsFromTheEngineStartABlock)
{
    engine::Emulator emulator(4, 40, 2);
    emulator.feed(QByteArray("\x1b]133;A\x07$ \x1b]133;B\x07" "for i in 1 2\r\n"           // line 0
                             "\x1b]133;P;k=s\x07> do echo $i\x1b]133;P;k=r\x07\r\n" // line 1
                             "\x1b]133;P;k=s\x07> done\r\n"                            // line 2
                             "\x1b]133;C\x07" "1\r\n2\r\n"));                         // lines 3 and 4
    const QList<Block> blocks = {running(1)};
    // The running block ends at the cursor, on row 5 after the final line break, and its output
    // starts at row 3, where the C mark was written.
    EXPECT_EQ(BlockGeometry::spans(blocks, BlockReads::readBlockMarks(emulator)),
              (std::vector<BlockSpan>{{1, 0, 3, 5, false}}));

    emulator.feed(QByteArray("\r\n")); // line 0 leaves the buffer
    const BlockMarkSet marks = BlockReads::readBlockMarks(emulator);
    ASSERT_EQ(marks.linesTop, 1);
    EXPECT_EQ(marks.opens, (std::unordered_map<std::uint64_t, BufferRow>{{1, 1}}));
    // A secondary prompt opens the block, so the span is not flagged as truncated, and its end
    // follows the cursor down to row 6.
    EXPECT_EQ(BlockGeometry::spans(blocks, marks), (std::vector<BlockSpan>{{1, 1, 3, 6, false}}));

    emulator.feed(QByteArray("\x1b[?1049h"));
    const BlockMarkSet hidden = BlockReads::readBlockMarks(emulator);
    // DEC mode 1049 switches to the alternate screen, which sets alternateScreen.
    EXPECT_TRUE(hidden.alternateScreen);
    EXPECT_TRUE(BlockGeometry::spans(blocks, hidden).empty());
}

} // namespace
