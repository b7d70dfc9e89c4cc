/*
 * Checks BlockText, which recovers a block's command and output text from the emulator's buffer by
 * following the shell-integration marks, and BlockReads, which reads marks and row lengths. Each
 * test feeds OSC 133 byte streams into an engine::Emulator: A opens the prompt, B starts the
 * command, C starts the output, and D carries the exit code. It then asks for a block's whole text
 * or output only. Results are Excerpts: the cleaned text plus a flag set when part of the block
 * has already left the buffer. Further tests cover scrolling through the history, the alternate
 * screen and trimmed row lengths.
 */
#include "Blocks/BlockTextReader.h"

#include "Engine/Emulator.h"

#include "Blocks/BlockFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_map>
#include <vector>

using namespace ovix;

namespace {

using BlockText::Excerpt;
using BlockText::Extent;

using test::makeBlock;

// One prompt, command and output as the integration scripts write them.
QByteArray cycle(const char *command, const QByteArray &output, int exit = 0)
{
    // One full cycle: prompt mark, "$ " prompt, command mark, the command and a line break, output
    // mark, the output, then the end mark with the exit code, each mark ended by BEL.
    return QByteArray("\x1b]133;A\x07$ \x1b]133;B\x07") + command + "\r\n\x1b]133;C\x07" + output + "\x1b]133;D;" +
           QByteArray::number(exit) + "\x07";
}
// A fresh prompt with no command, matching the prompting block that follows the finished ones.
const QByteArray kNextPrompt("\x1b]133;A\x07$ \x1b]133;B\x07");

// Reads the block's text from the emulator through BlockText::read.
std::optional<Excerpt> textOf(const engine::Emulator &emulator, const QList<Block> &blocks, std::uint64_t id,
                            Extent extent)
{
    return BlockText::read(emulator, blocks, id, extent);
}

// Cleaning removes trailing spaces and tabs on each line and blank lines at the end, but not blank
// lines inside the text.
TEST(BlockTextTest, CleaningDropsTrailingBlanksOnly)
{
    // A carriage return and a no-break space are not treated as removable blanks.
    const std::vector<std::pair<QString, QString>> cases = {
        {"a  \t\nb\t \n", "a\nb"},
        {"a\n\n\nb\n\n", "a\n\n\nb"},       // empty rows inside stay
        {"  x\n\t\n \n", "  x"},             // leading blanks stay, blank tails go
        {"a\r\nb\u00a0", "a\r\nb\u00a0"},   // other white space stays
        {"\n\n", ""},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(BlockText::cleaned(in), out);
    }
}

TEST(BlockTextTest, CommandAndOutputOfFinishedBlocks)
{
    // The third argument is the history size, as the last test's two-history-line emulator shows.
    engine::Emulator emulator(6, 40, 20);
    // ESC [5C moves the cursor five cells, and the skipped cells are read back as spaces before
    // "two"; the trailing blank rows are cleaned away.
    emulator.feed(cycle("printf", "one   \r\n\r\n\x1b[5Ctwo\r\n\r\n"));
    emulator.feed(cycle("true", ""));
    emulator.feed(kNextPrompt);
    const QList<Block> blocks = {makeBlock(1, Block::Phase::finished(0)), makeBlock(2, Block::Phase::finished(0)),
                                 makeBlock(3, Block::Phase::prompting())};

    // Whole-block text starts at the prompt, so the command line comes first.
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::wholeBlock), (Excerpt{"$ printf\none\n\n     two", false}));
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::outputOnly), (Excerpt{"one\n\n     two", false}));
    EXPECT_EQ(textOf(emulator, blocks, 2, Extent::wholeBlock), (Excerpt{"$ true", false}));
    // A block with no output gives an empty excerpt, not nullopt.
    EXPECT_EQ(textOf(emulator, blocks, 2, Extent::outputOnly), (Excerpt{"", false}));
    // Still at its prompt, or unknown: no span, no text.
    EXPECT_EQ(textOf(emulator, blocks, 3, Extent::wholeBlock), std::nullopt);
    EXPECT_EQ(textOf(emulator, blocks, 9, Extent::outputOnly), std::nullopt);
}

// Output begins exactly where the C mark sits, even mid-row.
TEST(BlockTextTest, OutputStartsAtTheMarksColumn)
{
    engine::Emulator emulator(6, 40, 20);
    // The C mark follows "cmd" on the same row with no line break.
    emulator.feed(QByteArray("\x1b]133;A\x07$ \x1b]133;B\x07" "cmd\x1b]133;C\x07" "abc\r\ndef\r\n"));
    const QList<Block> blocks = {makeBlock(1, Block::Phase::running())};
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::outputOnly), (Excerpt{"abc\ndef", false}));
    // The whole block reads the mark's row as one line, so the command and the output's first text
    // join without a newline.
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::wholeBlock), (Excerpt{"$ cmdabc\ndef", false}));
}

// The buffer line of the first mark, which is the prompt's A mark.
std::uint64_t promptLine(const engine::Emulator &emulator)
{
    return emulator.read([](const engine::ScreenReader &r) { return r.marks().front().line; });
}
std::uint64_t firstLine(const engine::Emulator &emulator)
{
    return emulator.read([](const engine::ScreenReader &r) { return r.firstLine(); });
}

// With only three history lines, the prompt's first row scrolls out while the row holding the B
// and C marks stays, and the block is then read as partial.
TEST(BlockTextTest, ABlockWhosePromptLeftTheBufferIsPartial)
{
    // A history of 3 lets the prompt row leave the buffer after a few lines.
    engine::Emulator emulator(6, 40, 3);
    // A two-row prompt whose output mark sits after the command on row two.
    emulator.feed(QByteArray("\x1b]133;A\x07user@host\r\n$ \x1b]133;B\x07" "cmd\x1b]133;C\x07" "out\r\n"));
    const std::uint64_t prompt = promptLine(emulator);
    int n = 0;
    // Feeds numbered lines until the prompt's row is no longer held.
    while (firstLine(emulator) <= prompt)
        emulator.feed(QByteArray("o") + QByteArray::number(++n) + "\r\n");
    // Output arrives one line at a time, so the loop stops as soon as the first held line passes
    // the prompt row.
    ASSERT_EQ(firstLine(emulator), prompt + 1); // the output mark's row is still held

    QStringList outputs = {QStringLiteral("out")};
    for (int i = 1; i <= n; ++i)
        outputs << QStringLiteral("o%1").arg(i);
    const QList<Block> blocks = {makeBlock(1, Block::Phase::running())};
    // Every output line is still held, yet the excerpt is partial because the prompt row is gone.
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::outputOnly), (Excerpt{outputs.join('\n'), true}));
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::wholeBlock), (Excerpt{"$ cmd" + outputs.join('\n'), true}));

    // Once every mark is gone, the block keeps what is held as output from
    // column 0, running or, as the newest block whose marks scrolled out,
    // finished: a long command's tail stays readable.
    emulator.feed(QByteArray("last\r\n"));
    // What remains held, read from column 0 of the first held line to the end and cleaned, is what
    // the block must return.
    const QString held = emulator.read([](const engine::ScreenReader &r) {
        return BlockText::cleaned(r.text({r.firstLine(), 0}, {r.endLine() - 1, r.columns()}));
    });
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::outputOnly), (Excerpt{held, true}));
    EXPECT_TRUE(held.endsWith(QStringLiteral("\nlast")));
    // The same text is returned when the block is already finished.
    EXPECT_EQ(textOf(emulator, {makeBlock(1, Block::Phase::finished(0))}, 1, Extent::outputOnly), (Excerpt{held, true}));
}

// Spans are given in buffer rows, so moving the viewport changes yDisp but neither the spans nor
// the text read from them.
TEST(BlockTextTest, RowsStayPutWhileScrollingThroughTheHistory)
{
    engine::Emulator emulator(6, 40, 50);
    QByteArray longOutput;
    for (int i = 1; i <= 8; ++i)
        longOutput += "line " + QByteArray::number(i) + "\r\n";
    emulator.feed(cycle("seq", longOutput));
    emulator.feed(cycle("echo x", "x\r\n"));
    emulator.feed(kNextPrompt);
    const QList<Block> blocks = {makeBlock(1, Block::Phase::finished(0)), makeBlock(2, Block::Phase::finished(0)),
                                 makeBlock(3, Block::Phase::prompting())};

    // With a 50-line history, the ten output lines of the first cycle push it above the screen.
    const BlockMarkSet before = BlockReads::readBlockMarks(emulator);
    const std::vector<BlockSpan> spans = BlockGeometry::spans(blocks, before);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_GT(before.yDisp, 0); // the first block has scrolled into the history
    const auto first = textOf(emulator, blocks, 1, Extent::outputOnly);

    // Scrolls the view to the top of the held lines.
    emulator.scrollViewportTo(before.linesTop);
    const BlockMarkSet scrolled = BlockReads::readBlockMarks(emulator);
    EXPECT_EQ(scrolled.yDisp, 0);
    // Scrolling alone leaves the revision unchanged; only new content changes it, as the next step
    // shows.
    EXPECT_EQ(scrolled.revision, before.revision);
    EXPECT_EQ(BlockGeometry::spans(blocks, scrolled), spans);
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::outputOnly), first);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->text.startsWith(QStringLiteral("line 1\nline 2")));
    EXPECT_TRUE(first->text.endsWith(QStringLiteral("line 8")));

    // New output pushes more lines into the history; the blocks keep their rows.
    emulator.scrollViewportTo(std::nullopt);
    // nullopt returns the view to the bottom, and the new output scrolls more lines into the
    // history while the earlier spans keep their rows.
    emulator.feed(QByteArray("ls\r\n\x1b]133;C\x07" "a\r\nb\r\nc\r\nd\r\n"));
    const BlockMarkSet later = BlockReads::readBlockMarks(emulator);
    EXPECT_NE(later.revision, before.revision);
    EXPECT_GT(later.yDisp, before.yDisp);
    const std::vector<BlockSpan> laterSpans = BlockGeometry::spans(blocks, later);
    ASSERT_GE(laterSpans.size(), 2u);
    EXPECT_EQ(laterSpans[0], spans[0]);
    EXPECT_EQ(textOf(emulator, blocks, 2, Extent::outputOnly), (Excerpt{"x", false}));
}

// While the alternate screen is active, no block has text, and reads against that screen give
// empty excerpts.
TEST(BlockTextTest, TheAlternateScreenHidesEveryBlock)
{
    engine::Emulator emulator(6, 40, 20);
    // ESC [?1049h switches to the alternate screen after a finished block and a fresh prompt.
    emulator.feed(cycle("vi", "") + kNextPrompt + "\x1b[?1049hfull screen");
    const QList<Block> blocks = {makeBlock(1, Block::Phase::finished(0))};
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::wholeBlock), std::nullopt);
    emulator.read([](const engine::ScreenReader &r) {
        const BlockMarkSet marks(BlockReads::scan(r));
        const BlockSpan span{1, 0, 1, 1, false};
        // Given an explicit span while the alternate screen is shown, both readers return empty,
        // non-partial excerpts.
        EXPECT_EQ(BlockText::whole(span, marks, r), (Excerpt{"", false}));
        EXPECT_EQ(BlockText::output(span, marks, 1, r), (Excerpt{"", false}));
        return 0;
    });
    // Leaving the alternate screen brings back the normal buffer and the block's text.
    emulator.feed(QByteArray("\x1b[?1049l"));
    EXPECT_EQ(textOf(emulator, blocks, 1, Extent::wholeBlock), (Excerpt{"$ vi", false}));
}

// trimmedLengths reports each requested buffer row's length in cells, up to its last written cell.
TEST(BlockTextTest, TrimmedLengthsOfRows)
{
    engine::Emulator emulator(6, 40, 2);
    // Rows 0 and 1 scroll out of the two history lines.
    emulator.feed(QByteArray("r0\r\nr1\r\nabc  \r\n\xe4\xb8\xadx\r\n\x1b[7Cy\r\nr5\r\nr6\r\nr7\r\nr8\r\nr9"));
    ASSERT_EQ(BlockReads::readBlockNumbers(emulator).linesTop, 2);
    // Rows outside the held range give 0, whether scrolled out, not yet written or negative.
    const auto lengths = BlockReads::trimmedLengths(emulator, {1, 2, 3, 4, 9, 10, -3});
    const std::unordered_map<BufferRow, int> expected = {
        {1, 0}, // no longer held
        {2, 3}, // trailing blanks do not count
        {3, 3}, // a wide character takes two cells
        {4, 8}, // cells skipped over count up to the last written one
        {9, 2},
        {10, 0}, // not yet written
        {-3, 0},
    };
    EXPECT_EQ(lengths, expected);
}

} // namespace
