/*
 * Reads the emulator's buffer for the block code: scan and numbers copy the line numbers, screen
 * size and cursor out of a ScreenReader, and scan adds the semantic marks that shape blocks. The
 * BlockText functions turn a block's span into cleaned text and clamp it to the rows still held.
 * Each Emulator overload wraps its work in one emulator.read, so the marks, spans and text of one
 * call come from the same buffer state. read() scans the marks, rebuilds the spans with
 * BlockGeometry::spans and picks the span with the requested id, so callers pass only the block
 * list.
 */
#include "Blocks/BlockTextReader.h"

#include "Engine/Emulator.h"

#include <QStringList>

#include <algorithm>

namespace ovix {

namespace BlockReads {

namespace {

// The revision of a full read is a digest of the marks: any mark set or
// dropped changes it. Callers read again only after the buffer was written.
std::uint64_t markDigest(const std::vector<engine::SemanticMark> &marks)
{
    // The constants are the 64-bit FNV-1a offset basis and prime; each value is xored in whole
    // rather than byte by byte.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    // The count is mixed first, so adding or dropping a mark changes the input sequence even when
    // the remaining fields would repeat.
    mix(marks.size());
    for (const engine::SemanticMark &mark : marks) {
        mix(mark.line);
        mix(std::uint64_t(mark.column));
        mix(std::uint64_t(mark.kind));
        mix(mark.group);
        mix(std::uint64_t(mark.promptKind));
    }
    return hash;
}

BlockMarkScan::Role promptRole(engine::PromptKind kind)
{
    switch (kind) {
    case engine::PromptKind::Right: return BlockMarkScan::Role::rightPrompt;
    case engine::PromptKind::Continuation: return BlockMarkScan::Role::continuationPrompt;
    case engine::PromptKind::Secondary: return BlockMarkScan::Role::secondaryPrompt;
    // Initial shares the final return with any value outside the listed cases.
    case engine::PromptKind::Initial: break;
    }
    return BlockMarkScan::Role::initialPrompt;
}

} // namespace

BlockMarkScan numbers(const engine::ScreenReader &reader)
{
    BlockMarkScan scan;
    const std::uint64_t first = reader.firstLine();
    scan.linesTop = BufferRow(first);
    // lineCount and yDisp count from the first held line, while cursorRow is absolute: the
    // screen's top line plus the cursor row, with a negative row clamped to 0.
    scan.lineCount = BufferRow(reader.endLine() - first);
    scan.yDisp = BufferRow(reader.viewportTopLine() - first);
    scan.cursorRow = BufferRow(reader.screenTopLine()) + std::max(0, reader.cursor().row);
    scan.rows = reader.rows();
    scan.cols = reader.columns();
    scan.alternateScreen = reader.isAlternateScreen();
    scan.expiredGroup = reader.expiredMarkGroup();
    return scan;
}

BlockMarkScan scan(const engine::ScreenReader &reader)
{
    BlockMarkScan result = numbers(reader);
    // The digest covers every mark, including command starts and ends that the loop then skips, so
    // those also change the revision.
    result.revision = markDigest(reader.marks());
    for (const engine::SemanticMark &mark : reader.marks()) {
        // Command starts and ends do not shape a block.
        BlockMarkScan::Role role;
        if (mark.kind == engine::MarkKind::PromptStart)
            role = promptRole(mark.promptKind);
        else if (mark.kind == engine::MarkKind::OutputStart)
            role = BlockMarkScan::Role::output;
        else if (mark.kind == engine::MarkKind::Cleared)
            role = BlockMarkScan::Role::cleared;
        else
            continue;
        result.marks.push_back({BufferRow(mark.line), mark.column, mark.group, role});
    }
    return result;
}

BlockMarkSet readBlockMarks(const engine::Emulator &emulator)
{
    return BlockMarkSet(emulator.read([](const engine::ScreenReader &r) { return scan(r); }));
}

BlockMarkScan readBlockNumbers(const engine::Emulator &emulator)
{
    return emulator.read([](const engine::ScreenReader &r) { return numbers(r); });
}

std::unordered_map<BufferRow, int> trimmedLengths(const engine::Emulator &emulator,
                                                  const std::vector<BufferRow> &rows)
{
    return emulator.read([&rows](const engine::ScreenReader &r) {
        std::unordered_map<BufferRow, int> lengths;
        // Negative rows lie above the buffer and count as 0 without asking the reader; a repeated
        // row is measured again and overwrites its own entry.
        for (const BufferRow row : rows)
            lengths[row] = row < 0 ? 0 : r.trimmedLength(std::uint64_t(row));
        return lengths;
    });
}

} // namespace BlockReads

namespace BlockText {

namespace {

Excerpt textOf(const BlockSpan &span, const BlockMarkSet &marks, BufferRow firstRow, int startColumn,
               const engine::ScreenReader &terminal, Rows rows)
{
    // The read starts at the later of the requested row and linesTop and ends at the earlier of
    // the span's last row and the last held row.
    const BufferRow firstHeld = std::max(firstRow, marks.linesTop);
    const BufferRow lastHeld = std::min(marks.lastHeldRow(), span.lastRow);
    // An empty text, still carrying truncatedTop, is returned when nothing of the block is held or
    // the alternate screen is shown.
    if (lastHeld < firstHeld || firstHeld < 0 || terminal.isAlternateScreen())
        return {QString(), span.truncatedTop};
    const engine::TextPos from{std::uint64_t(firstHeld), startColumn};
    // The end column is the screen width, so the last row is read in full.
    const engine::TextPos to{std::uint64_t(lastHeld), terminal.columns()};
    const QString text = rows == Rows::joiningWraps ? terminal.textJoiningWraps(from, to) : terminal.text(from, to);
    return {cleaned(text), span.truncatedTop};
}

} // namespace

QString cleaned(const QString &text)
{
    // For "a  \n\t\n", the pieces "a  ", "\t" and "" become "a", "" and "", and the trailing empty
    // rows go, leaving "a".
    QStringList pieces = text.split(QLatin1Char('\n'));
    for (QString &piece : pieces) {
        qsizetype end = piece.size();
        while (end > 0 && (piece[end - 1] == QLatin1Char(' ') || piece[end - 1] == QLatin1Char('\t')))
            --end;
        piece.truncate(end);
    }
    while (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces.join(QLatin1Char('\n'));
}

Excerpt whole(const BlockSpan &span, const BlockMarkSet &marks, const engine::ScreenReader &terminal, Rows rows)
{
    return textOf(span, marks, span.firstRow, 0, terminal, rows);
}

Position outputStart(const BlockSpan &span, const BlockMarkSet &marks, std::uint64_t id)
{
    // The output row is raised to linesTop once it has scrolled out of the buffer.
    Position start{std::max(span.outputRow, marks.linesTop), 0};
    const auto row = marks.outputs.find(id);
    const auto column = marks.outputColumns.find(id);
    // The mark's column applies only while the start row is still the mark's own: an output mark
    // at row 40, column 2, gives {40, 2}, but with linesTop at 45 the start becomes {45, 0}.
    if (row != marks.outputs.end() && column != marks.outputColumns.end() && row->second == start.row)
        start.column = column->second;
    return start;
}

Excerpt output(const BlockSpan &span, const BlockMarkSet &marks, std::uint64_t id,
               const engine::ScreenReader &terminal, Rows rows)
{
    const Position start = outputStart(span, marks, id);
    return textOf(span, marks, start.row, start.column, terminal, rows);
}

std::optional<Excerpt> read(const engine::Emulator &emulator, const QList<Block> &blocks, std::uint64_t id,
                            Extent extent, Rows rows)
{
    return emulator.read([&](const engine::ScreenReader &r) -> std::optional<Excerpt> {
        // On the alternate screen nothing is scanned and the result is none.
        if (r.isAlternateScreen())
            return std::nullopt;
        const BlockMarkSet marks(BlockReads::scan(r));
        // The spans are rebuilt from marks scanned in this same read, so the span's rows match the
        // text read next.
        for (const BlockSpan &span : BlockGeometry::spans(blocks, marks)) {
            if (span.id != id)
                continue;
            return extent == Extent::wholeBlock ? whole(span, marks, r, rows) : output(span, marks, id, r, rows);
        }
        return std::nullopt;
    });
}

} // namespace BlockText

} // namespace ovix
