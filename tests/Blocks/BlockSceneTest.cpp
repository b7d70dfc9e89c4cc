/*
 * Checks BlockScene::make, which turns block frames, spans and a BlockSceneContext into one
 * drawable item per visible block: separator, header band, gutter, chips, agent note, collapse
 * cover and accessibility label. The helpers it uses are checked here too: BlockFormat's duration,
 * directory and label text, BlockChips::fit and BlockScene::fitted. A fixed viewport with an
 * offset origin and a fake monospace measure of 6 px per character let every expected pixel be
 * worked out by hand. Most tests build a one-block scene with sceneOf and read its single item
 * through onlyItem; the first test runs a whole mark scan through BlockGeometry::spans.
 */
#include "Blocks/BlockScene.h"

#include "Blocks/BlockFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

using Kind = BlockChip::Kind;
using Phase = Block::Phase;

// 80 × 10 cells of 10 × 20 device pixels at scale 2, rows 100..109 on screen.
// The origin is off the corner so that a forgotten offset shows.
constexpr BlockViewport kViewport{.scale = 2, .cellWidth = 10, .cellHeight = 20, .cols = 80, .rows = 10,
                                  .topRow = 100, .originX = 6, .originY = 4, .folds = {}};
// Fake font metrics: text is 14 px tall, and each UTF-16 unit is 6 px wide.
constexpr int kTextHeight = 14;
constexpr int kCharWidth = 6;
// The right edge of the text area: originX + 80 × 10.
constexpr int kRightEdge = 806;

// Counts QString units, so "✦" and "…" each add 6 px; for example, "código 2" is 8 × 6 = 48 px.
int widthOf(const QString &text) { return int(text.size()) * kCharWidth; }

// Copies the map into the closure. Rows that are not listed report 0 used columns, because
// QHash::value returns a default.
std::function<int(BufferRow)> usedColumns(QHash<BufferRow, int> used)
{
    return [used](BufferRow row) { return used.value(row); };
}

// A home of /home/ana makes directory chips under it shorten to "~".
BlockSceneContext makeContext()
{
    BlockSceneContext context;
    context.viewport = kViewport;
    context.home = QStringLiteral("/home/ana");
    context.textWidth = widthOf;
    context.textHeight = kTextHeight;
    return context;
}

// A block of the local machine, as every block of these tests is.
Block localBlock(std::uint64_t id, Phase phase)
{
    // Local blocks show no host chip; the chip test turns isLocal off where it needs one.
    Block block = test::makeBlock(id, phase);
    block.isLocal = true;
    return block;
}

// The block took `elapsed` between its began and completed reports.
Block withDuration(Block block, Duration elapsed)
{
    // Only the difference between the two instants matters; the hour offset just gives a
    // non-default start.
    block.startedAt = Instant{} + 1h;
    block.finishedAt = *block.startedAt + elapsed;
    return block;
}

// Header row 102, output rows 103..105: y of chip text on row 102 is
// 4 + 2 × 20 + (20 - 14) / 2.
constexpr BlockSpan kSpan{.id = 7, .firstRow = 102, .outputRow = 103, .lastRow = 105, .truncatedTop = false};
// Worked out: 4 + 2 × 20 + 3 = 47.
constexpr int kHeaderTextY = 47;

// Adds the block to a copy of the context and builds frames for this single span, keyed by its id.
BlockScene sceneOf(const Block &block, const BlockSpan &span, BlockSceneContext context)
{
    context.blocks.insert(block.id, block);
    return BlockScene::make(context.viewport.frames({span}), {{span.id, span}}, context);
}

// Returns an empty item when the scene has none, so the failed expectation is reported and the
// test carries on instead of reading past the end.
BlockSceneItem onlyItem(const BlockScene &scene)
{
    EXPECT_EQ(scene.items.size(), 1u);
    return scene.items.empty() ? BlockSceneItem{} : scene.items.front();
}

// A full path from marks to items: five blocks, of which only three have rows on screen and are
// still known to the context.
TEST(BlockSceneTest, DrawsFramedBlocksTopToBottom)
{
    // Prompt and output rows per group; group 1 starts above the screen,
    // group 3 runs on below it, group 5 was dropped from the tracker and the
    // prompting group 4 has no rows yet.
    using Role = BlockMarkScan::Role;
    // Each mark gives a buffer row, a column, a group matching a block id, and a role.
    BlockMarkScan scan;
    scan.lineCount = 120;
    // Screen rows are 100..109, matching the viewport's topRow and ten rows.
    scan.yDisp = 100;
    scan.cursorRow = 112;
    scan.rows = 10;
    scan.cols = 80;
    scan.marks = {{98, 0, 1, Role::initialPrompt},  {99, 0, 1, Role::output},  {103, 0, 2, Role::initialPrompt},
                  {104, 0, 2, Role::output},        {106, 0, 5, Role::initialPrompt}, {107, 0, 5, Role::output},
                  {108, 0, 3, Role::initialPrompt}, {109, 0, 3, Role::output}, {112, 0, 4, Role::initialPrompt}};
    QList<Block> blocks = {localBlock(1, Phase::finished(0)), localBlock(2, Phase::finished(2)),
                           localBlock(5, Phase::finished(0)), localBlock(3, Phase::running()),
                           localBlock(4, Phase::prompting())};
    for (Block &block : blocks)
        block.cwd = QStringLiteral("/tmp");
    // Spans come from the blocks and the marks; the viewport then turns them into frames for make.
    const std::vector<BlockSpan> spans = BlockGeometry::spans(blocks, BlockMarkSet(scan));

    BlockSceneContext context = makeContext();
    // Block 5 still has marks but is missing from context.blocks, so it gets no item.
    for (const Block &block : blocks)
        if (block.id != 5)
            context.blocks.insert(block.id, block);
    // The newest block is 4, the one still prompting, so running block 3 counts as older.
    context.lastBlock = 4;
    QHash<std::uint64_t, BlockSpan> spansByID;
    for (const BlockSpan &span : spans)
        spansByID.insert(span.id, span);
    const BlockScene scene = BlockScene::make(kViewport.frames(spans), spansByID, context);

    // Only blocks 1, 2 and 3 produce items: 4 has no rows yet and 5 is unknown.
    ASSERT_EQ(scene.items.size(), 3u);
    const BlockPalette &palette = context.palette;
    const BlockSceneItem &above = scene.items[0];
    const BlockSceneItem &failed = scene.items[1];
    const BlockSceneItem &running = scene.items[2];
    EXPECT_EQ(above.id, 1u);
    EXPECT_EQ(failed.id, 2u);
    EXPECT_EQ(running.id, 3u);

    // Cut at the top: no separator, no band, no command line to put chips on;
    // its area starts at the screen's top.
    EXPECT_EQ(above.separator, std::nullopt);
    EXPECT_EQ(above.band, std::nullopt);
    EXPECT_TRUE(above.chips.empty());
    // The gutter sits 2 px right of the origin and is 6 px wide. Its height of 60 is the three
    // screen rows 100..102 that block 1 holds before block 2's prompt at 103.
    EXPECT_EQ(above.gutter, (BlockGutterSpec{{8, 4, 6, 60}, palette.gutterFinished, false}));
    // Bounds run from the gutter's x to the text area's right edge, so the width is 806 - 8 = 798.
    EXPECT_EQ(above.bounds, (PixelRect{8, 4, kRightEdge - 8, 60}));

    // Row 103 is the fourth screen row: 4 + 3 × 20 = 64. The separator is a 1 px line across the
    // 800 px text width.
    EXPECT_EQ(failed.separator, (BlockSolid{{6, 64, 800, 1}, palette.separator}));
    // Exit code 2 selects the error band, which spans one 20 px header row.
    EXPECT_EQ(failed.band, (BlockSolid{{6, 64, 800, 20}, palette.errorBand}));
    EXPECT_EQ(failed.gutter.color, palette.gutterFailed);
    ASSERT_EQ(failed.chips.size(), 2u);
    EXPECT_EQ(failed.chips[0].text, "/tmp");
    EXPECT_EQ(failed.chips[1].text, "código 2");

    // Clipped at the bottom of the screen; an older block still marked
    // running does not pulse.
    EXPECT_EQ(running.separator, (BlockSolid{{6, 164, 800, 1}, palette.separator}));
    EXPECT_EQ(running.band, (BlockSolid{{6, 164, 800, 20}, palette.headerBand}));
    // Rows 108 and 109 are on screen, which gives 40 px; rows beyond the bottom are clipped.
    EXPECT_EQ(running.gutter, (BlockGutterSpec{{8, 164, 6, 40}, palette.gutterRunning, false}));
    EXPECT_EQ(running.bounds, (PixelRect{8, 164, kRightEdge - 8, 40}));
    // The label counts all three output rows, 109..111, up to block 4's prompt at 112, although
    // only row 109 is on screen.
    EXPECT_EQ(running.accessibilityLabel, "Comando cmd, saída de 3 linhas, em execução");
}

// The band and gutter colours are picked from the palette through member pointers, so each case
// names the exact palette entry it expects.
TEST(BlockSceneTest, ColoursFollowPhaseFocusAndAge)
{
    struct Case {
        const char *name;
        Phase phase;
        bool newest;
        bool focused;
        // Points at the palette entry the band must use.
        BlockColor BlockPalette::*band;
        BlockColor BlockPalette::*gutter;
        bool pulses;
    };
    const Case cases[] = {
        {"succeeded", Phase::finished(0), true, false, &BlockPalette::headerBand, &BlockPalette::gutterFinished, false},
        {"failed", Phase::finished(1), true, false, &BlockPalette::errorBand, &BlockPalette::gutterFailed, false},
        {"running newest", Phase::running(), true, false, &BlockPalette::headerBand, &BlockPalette::gutterRunning,
         true},
        {"running older", Phase::running(), false, false, &BlockPalette::headerBand, &BlockPalette::gutterRunning,
         false},
        {"running focused", Phase::running(), true, true, &BlockPalette::focusedBand, &BlockPalette::gutterFocused,
         true},
        {"failed focused", Phase::finished(1), true, true, &BlockPalette::focusedBand, &BlockPalette::gutterFocused,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockSceneContext context = makeContext();
        // The block is the newest only when lastBlock names its id.
        context.lastBlock = c.newest ? kSpan.id : kSpan.id + 1;
        if (c.focused)
            context.focused = kSpan.id;
        const BlockSceneItem item = onlyItem(sceneOf(localBlock(kSpan.id, c.phase), kSpan, context));
        ASSERT_TRUE(item.band);
        // The header row 102 gives 4 + 2 × 20 = 44.
        EXPECT_EQ(item.band->rect, (PixelRect{6, 44, 800, 20}));
        EXPECT_EQ(item.band->color, context.palette.*c.band);
        EXPECT_EQ(item.gutter.color, context.palette.*c.gutter);
        EXPECT_EQ(item.gutter.pulses, c.pulses);
    }
}

// Chips are right-aligned on the command line, and lower-priority ones are dropped when the
// command text leaves too little room.
TEST(BlockSceneTest, ChipsFitTheCommandLineByPriority)
{
    struct Chip {
        Kind kind;
        const char *text;
        int x;
    };
    struct Case {
        const char *name;
        std::optional<BlockSearchSummary> search;
        Phase phase;
        std::optional<Duration> duration;
        bool isLocal;
        const char *host;
        const char *cwd;
        // How many columns the command's text fills on the header row; it is fed to usedColumns
        // for the row just above the output.
        int used; // columns of text on the command line
        BlockSpan span;
        std::vector<Chip> chips; // left to right
    };
    // Spans on which no chips can be placed: a prompt that left the buffer, a header with no rows
    // of its own, and a header row above the screen.
    const BlockSpan truncated{7, 102, 102, 105, true};
    const BlockSpan noHeader{7, 103, 103, 105, false};
    const BlockSpan headerAbove{7, 98, 99, 105, false};
    // Text boxes from the right: 778 - 18 for "2/5", then 20 pixels apart.
    const std::vector<Chip> allFive = {{Kind::directory, "~/projetos", 500}, {Kind::host, "srv", 580},
                                       {Kind::duration, "4 min 5 s", 618}, {Kind::exit, "código 2", 692},
                                       {Kind::search, "2/5", 760}};
    // The summary is for block 7, matching the span, with match 2 of 5.
    const BlockSearchSummary twoOfFive{7, 2, 5};
    // With 66 used columns, text ends at x 666, so only the exit and search chips fit; with 80,
    // text reaches x 806 and nothing fits. Other cases: no matches reads "sem resultado" (78 px, x
    // 700). A search of block 8 is ignored. Local blocks hide the host. Runs under 1 s and running
    // blocks show no duration. An empty host shows no host chip, and "2,5 s" is 30 px at x 748.
    const Case cases[] = {
        {"all five", twoOfFive, Phase::finished(2), 245s, false, "srv", "/home/ana/projetos", 10, kSpan, allFive},
        {"short of room: directory, host and duration go", twoOfFive, Phase::finished(2), 245s, false, "srv",
         "/home/ana/projetos", 66, kSpan, {{Kind::exit, "código 2", 692}, {Kind::search, "2/5", 760}}},
        {"text to the right edge leaves no room", twoOfFive, Phase::finished(2), 245s, false, "srv", "/x", 80, kSpan,
         {}},
        {"no match", BlockSearchSummary{7, 0, 0}, Phase::finished(0), {}, true, "", "", 0, kSpan,
         {{Kind::search, "sem resultado", 700}}},
        {"search of another block", BlockSearchSummary{8, 1, 3}, Phase::finished(0), {}, true, "", "/", 0, kSpan,
         {{Kind::directory, "/", 772}}},
        {"local host and short run", {}, Phase::finished(0), 400ms, true, "srv", "/home/ana", 0, kSpan,
         {{Kind::directory, "~", 772}}},
        {"running remote", {}, Phase::running(), {}, false, "srv", "", 0, kSpan, {{Kind::host, "srv", 760}}},
        {"remote without host", {}, Phase::finished(0), 2500ms, false, "", "", 0, kSpan,
         {{Kind::duration, "2,5 s", 748}}},
        {"nothing to show", {}, Phase::finished(0), {}, true, "", "", 0, kSpan, {}},
        {"prompt left the buffer", twoOfFive, Phase::finished(2), {}, true, "", "/", 0, truncated, {}},
        {"no header rows", twoOfFive, Phase::finished(2), {}, true, "", "/", 0, noHeader, {}},
        {"command line above the screen", twoOfFive, Phase::finished(2), {}, true, "", "/", 0, headerAbove, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Block block = localBlock(7, c.phase);
        // Without a duration the block keeps the times the fixture gives it.
        if (c.duration)
            block = withDuration(block, *c.duration);
        // Set after withDuration so that each case decides whether a host chip is allowed.
        block.isLocal = c.isLocal;
        block.host = QString::fromUtf8(c.host);
        block.cwd = QString::fromUtf8(c.cwd);
        BlockSceneContext context = makeContext();
        context.search = c.search;
        // outputRow - 1 is the last header row, the command line the chips share.
        context.usedColumns = usedColumns({{c.span.outputRow - 1, c.used}});

        const BlockSceneItem item = onlyItem(sceneOf(block, c.span, context));
        ASSERT_EQ(item.chips.size(), c.chips.size());
        for (size_t i = 0; i < c.chips.size(); ++i) {
            const QString text = QString::fromUtf8(c.chips[i].text);
            // Only the exit chip uses the error colour; every other kind uses the plain chip
            // colour.
            const BlockColor colour =
                c.chips[i].kind == Kind::exit ? context.palette.chipError : context.palette.chipText;
            // Every expected chip sits on header row 102, so y is always kHeaderTextY and the
            // width is the fake measure of its text.
            EXPECT_EQ(item.chips[i],
                      (BlockChipSpec{c.chips[i].kind, text, {c.chips[i].x, kHeaderTextY, widthOf(text), kTextHeight},
                                     colour}))
                << i;
        }
    }
}

// Hovering keeps each text's colour but fades its alpha to 0.25, for chips and the agent note
// alike.
TEST(BlockSceneTest, HoverFadesTheTexts)
{
    BlockSceneContext context = makeContext();
    context.hovered = kSpan.id;
    context.showsAgentNotes = true;
    context.agentNotes = {{kSpan.id, QStringLiteral("ok")}};
    Block block = localBlock(kSpan.id, Phase::finished(3));
    block.cwd = QStringLiteral("/tmp");

    const BlockSceneItem item = onlyItem(sceneOf(block, kSpan, context));
    EXPECT_TRUE(item.hovered);
    ASSERT_EQ(item.chips.size(), 2u);
    // Exit code 3 adds an error chip after the directory chip.
    EXPECT_EQ(item.chips[0].color, (BlockColor{context.palette.chipText.color, 0.25}));
    EXPECT_EQ(item.chips[1].color, (BlockColor{context.palette.chipError.color, 0.25}));
    // The note is hovered too, so it takes the faded chip colour.
    ASSERT_TRUE(item.note);
    EXPECT_EQ(item.note->color, (BlockColor{context.palette.chipText.color, 0.25}));
}

// The agent note starts 20 px after the command's text and must end 20 px before the first chip,
// or before the right limit when there are no chips.
TEST(BlockSceneTest, AgentNoteSitsAfterTheCommand)
{
    struct Case {
        const char *name;
        bool shows;
        const char *note;
        const char *cwd;
        int used;
        BlockSpan span;
        std::optional<BlockNoteSpec> expected; // colour aside
    };
    // The 200-character note is used where a case gives no note text, to force a cut.
    const QString longNote = QString(200, u'a');
    // Between the command's text (10 cells, then 20 px) and the right limit.
    const Case cases[] = {
        {"fits", true, "pronto", "", 10, kSpan, BlockNoteSpec{"✦ pronto", {126, kHeaderTextY, 48, kTextHeight}, {}}},
        // The limit is the chip "/tmp" at 754 minus 20: 608 px hold 101 characters.
        {"cut before the chips", true, nullptr, "/tmp", 10, kSpan,
         BlockNoteSpec{"✦ " + QString(98, u'a') + "…", {126, kHeaderTextY, 606, kTextHeight}, {}}},
        {"no room at all", true, "pronto", "", 78, kSpan, std::nullopt},
        {"notes hidden", false, "pronto", "", 10, kSpan, std::nullopt},
        {"prompt left the buffer", true, "pronto", "", 10, BlockSpan{7, 102, 102, 105, true}, std::nullopt},
        {"command line off screen", true, "pronto", "", 10, BlockSpan{7, 98, 99, 105, false}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null note pointer selects the long note.
        const QString note = c.note ? QString::fromUtf8(c.note) : longNote;
        BlockSceneContext context = makeContext();
        context.showsAgentNotes = c.shows;
        context.agentNotes = {{7, note}};
        context.usedColumns = usedColumns({{c.span.outputRow - 1, c.used}});
        Block block = localBlock(7, Phase::finished(0));
        block.command = QStringLiteral("make");
        block.cwd = QString::fromUtf8(c.cwd);

        const BlockSceneItem item = onlyItem(sceneOf(block, c.span, context));
        if (c.expected) {
            ASSERT_TRUE(item.note);
            EXPECT_EQ(item.note->text, c.expected->text);
            EXPECT_EQ(item.note->rect, c.expected->rect);
            // Not hovered, so the note keeps the full chip colour.
            EXPECT_EQ(item.note->color, context.palette.chipText);
        } else {
            EXPECT_EQ(item.note, std::nullopt);
        }
        // The label carries the whole note whether or not it is drawn.
        EXPECT_EQ(item.accessibilityLabel.endsWith(", agente: " + note), c.shows);
    }
}

// A collapsed block's visible output rows are covered with the opaque background and a summary
// line.
TEST(BlockSceneTest, CollapsedOutputIsCovered)
{
    struct Case {
        const char *name;
        Phase phase;
        bool collapsed;
        BlockSpan span;
        const char *text; // none: no cover
        PixelRect rect;
    };
    // The second case has output row 103 only, so it is singular. In the clipped case, rows
    // 109..130 are 22 hidden rows, but the cover spans just screen row 109 (y 4 + 9 × 20 = 184).
    // Output starting at row 110 is off screen, and a lastRow before outputRow means there is no
    // output, so neither gets a cover.
    const Case cases[] = {
        {"three rows, failed", Phase::finished(2), true, kSpan, "▸ 3 linhas ocultas · código 2", {6, 64, 800, 60}},
        {"one row", Phase::finished(0), true, {7, 102, 103, 103, false}, "▸ 1 linha oculta", {6, 64, 800, 20}},
        {"output clipped to the screen", Phase::running(), true, {7, 108, 109, 130, false}, "▸ 22 linhas ocultas",
         {6, 184, 800, 20}},
        {"output below the screen", Phase::finished(0), true, {7, 108, 110, 112, false}, nullptr, {}},
        {"no output rows", Phase::finished(0), true, {7, 102, 103, 102, false}, nullptr, {}},
        {"not collapsed", Phase::finished(0), false, kSpan, nullptr, {}},
    };
    // The expected summary includes the exit code only when it is non-zero.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockSceneContext context = makeContext();
        if (c.collapsed)
            context.collapsed.insert(7);
        const BlockSceneItem item = onlyItem(sceneOf(localBlock(7, c.phase), c.span, context));
        if (!c.text) {
            EXPECT_EQ(item.cover, std::nullopt);
            continue;
        }
        const QString text = QString::fromUtf8(c.text);
        // The cover text is inset 16 px from the left and (20 - 14) / 2 = 3 px from the top of the
        // cover.
        EXPECT_EQ(item.cover, (BlockCoverSpec{c.rect, context.palette.cover, text,
                                              {c.rect.x + 16, c.rect.y + 3, widthOf(text), kTextHeight},
                                              context.palette.coverText}));
        // Any collapsed block with a cover also says so in its label.
        EXPECT_TRUE(item.accessibilityLabel.endsWith(", saída recolhida"));
    }
}

// Checks BlockFormat::accessibilityLabel on its own, with the output row count and collapse state
// passed in directly.
TEST(BlockSceneTest, AccessibilityLabelReadsTheBlock)
{
    struct Case {
        Phase phase;
        std::optional<QString> command;
        std::optional<Duration> duration;
        bool isLocal;
        int outputRows;
        bool collapsed;
        const char *expected;
    };
    // A multi-line command is cut after its first line with "…". A missing command reads "sem
    // texto". A prompting block names no code. A non-local block names its host. A 400 ms run adds
    // no duration.
    const Case cases[] = {
        {Phase::finished(0), "ls -la", 2500ms, true, 3, false, "Comando ls -la, saída de 3 linhas, código 0, durou 2,5 s"},
        {Phase::running(), "for x in 1 2\ndo echo $x\ndone", {}, true, 0, false,
         "Comando for x in 1 2…, sem saída, em execução"},
        {Phase::prompting(), std::nullopt, {}, true, 0, false, "Comando sem texto, sem saída"},
        {Phase::finished(1), "cat x", 400ms, false, 1, true,
         "Comando cat x, saída de 1 linha, código 1, em srv, saída recolhida"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        Block block = localBlock(1, c.phase);
        if (c.duration)
            block = withDuration(block, *c.duration);
        block.command = c.command;
        block.isLocal = c.isLocal;
        block.host = QStringLiteral("srv");
        EXPECT_EQ(BlockFormat::accessibilityLabel(block, c.outputRows, c.collapsed), QString::fromUtf8(c.expected));
    }
}

// Durations under 1 s or negative give no text. Below 10 s one decimal is kept after a comma, and
// it is truncated rather than rounded (9960 ms reads 9,9 s and 59900 ms reads 59 s). Hours drop
// the seconds, so 3659 s reads 1 h.
TEST(BlockSceneTest, DurationsReadInPortuguese)
{
    // A whole second shows no decimal: 1 s, not 1,0 s.
    const std::pair<Duration, std::optional<QString>> cases[] = {
        {-5s, std::nullopt},
        {400ms, std::nullopt},
        {999ms, std::nullopt},
        {1s, "1 s"},
        {2500ms, "2,5 s"},
        {9960ms, "9,9 s"},
        {10s, "10 s"},
        {59900ms, "59 s"},
        {60s, "1 min"},
        {245s, "4 min 5 s"},
        {3599s, "59 min 59 s"},
        {3600s, "1 h"},
        {3659s, "1 h"},
        {3660s, "1 h 1 min"},
        {7380s, "2 h 3 min"},
        {100h + 59min + 59s, "100 h 59 min"},
    };
    for (const auto &[duration, expected] : cases)
        EXPECT_EQ(BlockFormat::duration(duration), expected) << duration.count();
}

// The home prefix is replaced by "~" only when it ends at a path separator. Long paths lose their
// middle to "…" so that the first part and the tail fill exactly the limit in characters.
TEST(BlockSceneTest, DirectoriesShortenHomeAndMiddle)
{
    struct Case {
        const char *path;
        const char *home;
        int limit;
        const char *expected;
    };
    // /home/anabela shares the home's letters but not a whole component, so it stays. A limit of 8
    // is too small to elide, so the path is returned whole. With a limit of 9, "/s…folder" is 2 +
    // 1 + 6 characters.
    const Case cases[] = {
        {"/home/ana", "/home/ana", 36, "~"},
        {"/home/ana/src", "/home/ana", 36, "~/src"},
        {"/home/anabela/src", "/home/ana", 36, "/home/anabela/src"},
        {"/home/ana", "/", 36, "/home/ana"},
        {"/home/ana", "", 36, "/home/ana"},
        {"/srv/www/a-very-long-folder-name/with/several/levels", "/home/ana", 36,
         "/srv/www/a-…name/with/several/levels"},
        {"/home/ana/projetos/clientes/2024/relatorios-finais", "/home/ana", 36, "~/projetos/…s/2024/relatorios-finais"},
        {"/srv/exactly-thirty-six-characters-", "", 36, "/srv/exactly-thirty-six-characters-"},
        {"/srv/a-long-folder-name", "", 8, "/srv/a-long-folder-name"},
        {"/srv/folder", "", 9, "/s…folder"},
        // "é" written as e and a combining accent is one character.
        {"/srv/cafe\u0301s/ab", "", 9, "/s…fe\u0301s/ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString shown = BlockFormat::directory(QString::fromUtf8(c.path), QString::fromUtf8(c.home), c.limit);
        EXPECT_EQ(shown, QString::fromUtf8(c.expected));
    }
}

// BlockChips::fit keeps chips in priority order (search, exit, duration, host, directory) whatever
// order they come in, within a total width.
TEST(BlockSceneTest, ChipsAreDroppedLowestPriorityFirst)
{
    struct Case {
        int width;
        std::vector<Kind> kept;
    };
    // Given out of order; each chip is 10 wide except the directory (30).
    const std::vector<BlockChip> chips = {
        {Kind::directory, 30}, {Kind::exit, 10}, {Kind::search, 10}, {Kind::host, 10}, {Kind::duration, 10}};
    // The widths sum to 30 + 4 × 10 = 70, which fits exactly, so gaps between chips are not part
    // of this budget; at 69 the directory goes first.
    const Case cases[] = {
        {70, {Kind::search, Kind::exit, Kind::duration, Kind::host, Kind::directory}},
        {69, {Kind::search, Kind::exit, Kind::duration, Kind::host}},
        {40, {Kind::search, Kind::exit, Kind::duration, Kind::host}},
        {25, {Kind::search, Kind::exit}},
        {9, {}},
        {0, {}},
    };
    for (const Case &c : cases) {
        std::vector<Kind> kept;
        // Records only the kinds kept, in the order fit returns them.
        for (const BlockChip &chip : BlockChips::fit(chips, c.width))
            kept.push_back(chip.kind);
        EXPECT_EQ(kept, c.kept) << c.width;
    }
}

// fitted prefixes "✦ " and, when the note is too wide, keeps the longest prefix that fits with "…"
// appended, trimming blanks at the cut.
TEST(BlockSceneTest, NotesAreCutToTheLongestFittingPrefix)
{
    struct Case {
        const char *note;
        int width;
        std::optional<QString> expected;
    };
    // At 6 characters, "✦ ab c…" is 7 and too wide, while "✦ ab …" fits but its trailing space is
    // trimmed. Leading blanks are trimmed too.
    const Case cases[] = {
        {"pronto", 8 * kCharWidth, "✦ pronto"},
        {"pronto", 7 * kCharWidth, "✦ pron…"},
        // The cut lands after a space, which is trimmed.
        {"ab cdef", 6 * kCharWidth, "✦ ab…"},
        {"ab cdef", 7 * kCharWidth, "✦ ab c…"},
        {"  abcdef", 5 * kCharWidth, "✦ ab…"},
        {"ab", 3 * kCharWidth, std::nullopt}, // not even "✦ a…"
        {"x", 2 * kCharWidth, std::nullopt},  // a single character is never cut
        {"x", 3 * kCharWidth, "✦ x"},
        {"pronto", -40, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        // The fake measure makes the width in characters equal to width / 6.
        EXPECT_EQ(BlockScene::fitted(QString::fromUtf8(c.note), c.width, widthOf), c.expected);
    }

    // A long note is measured a logarithmic number of times.
    int measurements = 0;
    // Counts every measurement the fit makes.
    const auto counting = [&](const QString &text) {
        ++measurements;
        return widthOf(text);
    };
    // 600 px holds 100 characters: "✦ " + 97 + "…".
    const std::optional<QString> cut = BlockScene::fitted(QString(4000, u'a'), 600, counting);
    EXPECT_EQ(cut, "✦ " + QString(97, u'a') + "…");
    // A search over 4000 lengths needs about log2(4000) ≈ 12 measurements, so 14 allows the
    // whole-text check and a final one.
    EXPECT_LE(measurements, 14);
}

} // namespace
