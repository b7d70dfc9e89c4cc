/*
 * Turns block frames into drawable scene items. For each frame whose block and span are both
 * known, it picks separator, band and gutter colours from the palette by focus, failure and
 * running state. It places chips and an optional agent note on the visible command row. Over
 * collapsed output it adds a cover that counts the hidden lines. chips() builds candidates in a
 * fixed order (search, exit code, duration, host, directory), lets BlockChips::fit choose what
 * fits the free width, and lays them out from the right edge leftward. The note is placed after
 * the chips, because it only takes the room between the used columns and the leftmost chip.
 */
#include "Blocks/BlockScene.h"

#include <algorithm>

namespace ovix {

namespace {

// Texts on a hovered block fade so the action pill stands out.
constexpr double kHoverFade = 0.25;
constexpr int kChipMargin = 10;   // between chips, and around the note
constexpr int kRightMargin = 14;  // between the last chip and the right edge
constexpr int kCoverIndent = 8;
constexpr int kDirectoryLimit = 36;

// A scale below 1 counts as 1, as BlockViewport states, so pixel margins are never scaled to zero.
int pixelScale(const BlockViewport &viewport) { return std::max(1, viewport.scale); }

// The command line sits on the last header row. A block cut at the top, or one
// without header rows, has no command line to decorate.
std::optional<BufferRow> visibleCommandRow(const BlockSpan &span, const BlockViewport &viewport)
{
    // outputRow is lastRow + 1 when there is no output, so this is still the last header row; a
    // row below firstRow means the span has no header rows.
    const BufferRow row = span.outputRow - 1;
    if (span.truncatedTop || row < span.firstRow || !viewport.isOnScreen(row))
        return std::nullopt;
    return row;
}

// y of a line of chip text centred in the given row.
int textY(BufferRow row, const BlockSceneContext &context)
{
    const BlockViewport &v = context.viewport;
    // Centres by splitting the leftover height: a 20-pixel cell with 14-pixel text starts the text
    // 3 pixels below the row's top, and integer division drops an odd pixel.
    return v.y(row) + (v.cellHeight - context.textHeight) / 2;
}

int rightEdge(const BlockViewport &viewport)
{
    // The right edge of the cell grid: originX plus the width of every column.
    return viewport.originX + viewport.cols * viewport.cellWidth;
}

QString coverText(int outputRows, bool failed, std::int32_t exit)
{
    // Singular and plural forms of the hidden-lines text; for a failed block the exit code is
    // appended after a middle dot.
    QString text = outputRows == 1 ? QStringLiteral("▸ 1 linha oculta")
                                   : QStringLiteral("▸ %1 linhas ocultas").arg(outputRows);
    if (failed)
        text += QStringLiteral(" · código %1").arg(exit);
    return text;
}

} // namespace

std::vector<BlockChipSpec> BlockScene::chips(const Block &block, const BlockSpan &span, bool failed, bool hovered,
                                             const BlockSceneContext &context)
{
    const BlockViewport &viewport = context.viewport;
    const std::optional<BufferRow> row = visibleCommandRow(span, viewport);
    // No chips at all when the command row is off screen, cut away at the top, or absent.
    if (!row)
        return {};

    const BlockPalette &palette = context.palette;
    std::vector<BlockChipSpec> candidates;
    // The search chip appears only on the block the search summary names, as index/total (for
    // example 2/5), or as the no-result text when the total is 0.
    if (context.search && context.search->block == block.id) {
        const BlockSearchSummary &search = *context.search;
        candidates.push_back({BlockChip::Kind::search,
                              search.total != 0 ? QStringLiteral("%1/%2").arg(search.index).arg(search.total)
                                                : QStringLiteral("sem resultado"),
                              {}, palette.chipText});
    }
    if (failed)
        candidates.push_back({BlockChip::Kind::exit, QStringLiteral("código %1").arg(block.exitStatus().value_or(0)),
                              {}, palette.chipError});
    // A duration chip appears only when the block has a duration and BlockFormat yields text for
    // it.
    if (const std::optional<Duration> elapsed = block.duration())
        if (std::optional<QString> text = BlockFormat::duration(*elapsed))
            candidates.push_back({BlockChip::Kind::duration, *text, {}, palette.chipText});
    // A host chip only for a non-local block with a non-empty host.
    if (!block.isLocal && !block.host.isEmpty())
        candidates.push_back({BlockChip::Kind::host, block.host, {}, palette.chipText});
    if (!block.cwd.isEmpty())
        candidates.push_back({BlockChip::Kind::directory,
                              BlockFormat::directory(block.cwd, context.home, kDirectoryLimit), {},
                              palette.chipText});
    if (candidates.empty())
        return {};

    const int scale = pixelScale(viewport);
    std::vector<BlockChip> wanted;
    for (const BlockChipSpec &candidate : candidates)
        wanted.push_back({candidate.kind, context.textWidth(candidate.text) + kChipMargin * scale});
    // Free room is the columns the row leaves unused, minus the right margin, floored at 0: with
    // 80 columns, 30 used, 9-pixel cells and scale 2, that is 50*9 - 28 = 422 pixels.
    const int available =
        std::max(0, (viewport.cols - context.usedColumns(*row)) * viewport.cellWidth - kRightMargin * scale);
    const std::vector<BlockChip> fitting = BlockChips::fit(std::move(wanted), available);

    // Highest priority at the right edge, the rest leftward.
    std::vector<BlockChipSpec> placed;
    int right = rightEdge(viewport) - kRightMargin * scale;
    const int y = textY(*row, context);
    for (const BlockChip &chip : fitting) {
        // fit yields only kinds and widths, so the text and colour come back from the candidate of
        // the same kind; each kind is pushed at most once.
        const auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                            [&](const BlockChipSpec &c) { return c.kind == chip.kind; });
        const int width = chip.width - kChipMargin * scale;
        BlockChipSpec chipSpot = *candidate;
        // The chip's right side sits at `right`; the next chip then moves left by this width plus
        // one margin.
        chipSpot.rect = {right - width, y, width, context.textHeight};
        if (hovered)
            chipSpot.color = chipSpot.color.faded(kHoverFade);
        placed.push_back(std::move(chipSpot));
        right = right - width - kChipMargin * scale;
    }
    // Reversed so the list runs left to right; the note placement reads front() as the leftmost
    // chip.
    std::reverse(placed.begin(), placed.end());
    return placed;
}

BlockScene BlockScene::make(const std::vector<BlockFrame> &frames, const QHash<std::uint64_t, BlockSpan> &spans,
                            const BlockSceneContext &context)
{
    const BlockViewport &viewport = context.viewport;
    const BlockPalette &palette = context.palette;
    const int scale = pixelScale(viewport);

    BlockScene scene;
    for (const BlockFrame &frame : frames) {
        const auto blockIt = context.blocks.constFind(frame.id);
        const auto spanIt = spans.constFind(frame.id);
        // Frames whose id has no block or no span in the given tables are skipped.
        if (blockIt == context.blocks.cend() || spanIt == spans.cend())
            continue;
        const Block &block = *blockIt;
        const BlockSpan &span = *spanIt;

        // A block without an exit status counts as not failed.
        const bool failed = block.exitStatus().value_or(0) != 0;
        const bool isFocused = context.focused == block.id;
        const bool isHovered = context.hovered == block.id;
        const bool isCollapsed = context.collapsed.contains(block.id);
        // A span without output has outputRow = lastRow + 1, which gives 0 here; the max keeps the
        // count from going negative.
        const int outputRows = int(std::max<BufferRow>(0, span.lastRow - span.outputRow + 1));

        BlockSceneItem item;
        item.id = block.id;
        // The separator spans the full grid width at one pixel high.
        if (frame.separatorY)
            item.separator =
                BlockSolid{{viewport.originX, *frame.separatorY, viewport.cols * viewport.cellWidth, 1},
                           palette.separator};
        if (frame.header)
            item.band = BlockSolid{*frame.header, isFocused ? palette.focusedBand
                                                  : failed  ? palette.errorBand
                                                            : palette.headerBand};

        item.gutter.rect = frame.gutter;
        item.gutter.color = isFocused          ? palette.gutterFocused
                            : failed           ? palette.gutterFailed
                            : block.isRunning() ? palette.gutterRunning
                                               : palette.gutterFinished;
        // Only a running block that is also the context's last block pulses.
        item.gutter.pulses = block.isRunning() && context.lastBlock == block.id;

        item.chips = chips(block, span, failed, isHovered, context);

        item.accessibilityLabel = BlockFormat::accessibilityLabel(block, outputRows, isCollapsed);
        // With notes hidden, the lookup is replaced by end(), so none of the note handling below
        // runs.
        const auto noteIt = context.showsAgentNotes ? context.agentNotes.constFind(block.id)
                                                    : context.agentNotes.cend();
        if (noteIt != context.agentNotes.cend()) {
            // The label carries the whole note even when the screen has no room for it.
            item.accessibilityLabel += QStringLiteral(", agente: ") + *noteIt;
            if (const std::optional<BufferRow> row = visibleCommandRow(span, viewport)) {
                // The note starts one margin past the used columns and must end one margin before
                // the leftmost chip, or before the right margin when there are no chips.
                const int noteX =
                    viewport.originX + viewport.cellWidth * context.usedColumns(*row) + kChipMargin * scale;
                const int rightLimit = item.chips.empty() ? rightEdge(viewport) - kRightMargin * scale
                                                          : item.chips.front().rect.x - kChipMargin * scale;
                // fitted decides what part of the note fits that width; with no result, the note
                // is left off the screen but stays in the label.
                if (std::optional<QString> text = fitted(*noteIt, rightLimit - noteX, context.textWidth)) {
                    const int width = context.textWidth(*text);
                    item.note = BlockNoteSpec{std::move(*text),
                                              {noteX, textY(*row, context), width, context.textHeight},
                                              isHovered ? palette.chipText.faded(kHoverFade) : palette.chipText};
                }
            }
        }

        // A cover is added only for a collapsed block whose output frame is on screen and that has
        // at least one output row.
        if (isCollapsed && frame.output && outputRows >= 1) {
            BlockCoverSpec cover;
            cover.rect = *frame.output;
            cover.color = palette.cover;
            cover.text = coverText(outputRows, failed, block.exitStatus().value_or(0));
            // The text is indented and vertically centred in the first row of the output frame,
            // with the same centring as textY.
            cover.textRect = {frame.output->x + kCoverIndent * scale,
                              frame.output->y + (viewport.cellHeight - context.textHeight) / 2,
                              context.textWidth(cover.text), context.textHeight};
            cover.textColor = palette.coverText;
            item.cover = std::move(cover);
        }

        item.hovered = isHovered;
        // Bounds run from the gutter's x to the grid's right edge, at the gutter's y and height.
        item.bounds = {frame.gutter.x, frame.gutter.y, rightEdge(viewport) - frame.gutter.x, frame.gutter.height};
        scene.items.push_back(std::move(item));
    }
    return scene;
}

} // namespace ovix
