/*
 * ScreenReader answers read-only queries against the emulator state m_s: sizes, cursor, marks,
 * links, the viewport and text between two positions. textBetween walks lines from the first
 * position to the second, skipping lines already dropped from the history, stopping rows at their
 * trimmed length, and, when asked, joining wrapped rows without a newline.
 */
#include "Engine/CellText.h"
#include "Engine/EmulatorState.h"

namespace ovix::engine {

int ScreenReader::rows() const { return m_s.grid().rows(); }
int ScreenReader::columns() const { return m_s.grid().columns(); }
bool ScreenReader::isAlternateScreen() const { return m_s.alternateActive; }
MouseMode ScreenReader::mouseMode() const { return m_s.mouse; }
QString ScreenReader::title() const { return m_s.title; }
std::uint64_t ScreenReader::firstLine() const { return m_s.grid().firstLine(); }
std::uint64_t ScreenReader::screenTopLine() const { return m_s.grid().screenTopLine(); }
const std::vector<SemanticMark> &ScreenReader::marks() const { return m_s.marks; }
const ColorOverrides &ScreenReader::colorOverrides() const { return m_s.colors; }
std::uint64_t ScreenReader::expiredMarkGroup() const { return m_s.expiredGroup; }
const Row *ScreenReader::line(std::uint64_t line) const { return m_s.grid().line(line); }

CursorState ScreenReader::cursor() const
{
    return {m_s.row, m_s.column, m_s.cursorVisible, m_s.style};
}

std::uint64_t ScreenReader::viewportTopLine() const
{
    const std::uint64_t top = screenTopLine();
    // With no scrolled viewport, or while the alternate screen shows, the view is the screen
    // itself.
    if (!m_s.viewTop || m_s.alternateActive)
        return top;
    // A stored viewTop is kept between the oldest line and the screen top, e.g. firstLine 100, top
    // 500, viewTop 50 gives 100.
    return std::clamp(*m_s.viewTop, firstLine(), top);
}

bool ScreenReader::isFollowingOutput() const
{
    return viewportTopLine() == screenTopLine();
}

int ScreenReader::trimmedLength(std::uint64_t line) const
{
    const Row *row = this->line(line);
    return row ? row->trimmedLength() : 0;
}

QString ScreenReader::linkTarget(std::uint32_t link) const
{
    // Link ids count from 1, with 0 meaning no link, so id n is entry n-1.
    if (link == 0 || link > m_s.links.size())
        return {};
    return m_s.links[link - 1];
}

namespace {

// Cells a row of the history no longer stores were blanks.
void appendCells(QString &out, const Row &row, int from, int to)
{
    const int stored = int(row.cells.size());
    for (int c = std::max(0, from); c < to; ++c) {
        if (c < stored)
            appendCellText(out, row, c);
        else
            out.append(QLatin1Char(' '));
    }
}

// A wrapped row runs on to its last column, blanks included, but not
// through the cell a wide character left empty when it went on to the next
// row.
int wrappedEnd(const Row &row, const Row *next, int columns)
{
    const int stored = int(row.cells.size());
    int end = std::max(columns, stored);
    const bool widePushed = next && !next->cells.empty() && next->cells[0].width == 2;
    // Example: 80 columns, 79 cells stored and a wide first cell on the next row gives end 80,
    // which exceeds stored, so end drops to 79.
    if (widePushed && (end > stored || row.cells[std::size_t(end - 1)].ch == 0))
        --end;
    return end;
}

QString textBetween(const ScreenReader &r, TextPos from, TextPos to, bool joinWraps)
{
    QString out;
    if (to <= from)
        return out;
    // Lines older than firstLine no longer exist, so the walk starts no earlier.
    from.line = std::max(from.line, r.firstLine());
    for (std::uint64_t l = from.line; l <= to.line && l < r.endLine(); ++l) {
        const Row *row = r.line(l);
        if (!row)
            continue;
        const int start = l == from.line ? from.column : 0;
        const bool last = l == to.line;
        const bool wraps = joinWraps && row->has(LineFlag::Wrapped);
        const int trimmed = row->trimmedLength();
        // The last line stops at to.column but never past its trimmed text.
        const int end = last    ? std::min(to.column, trimmed)
                        : wraps ? wrappedEnd(*row, r.line(l + 1), r.columns())
                                : trimmed;
        appendCells(out, *row, start, end);
        // A wrapped row whose continuation lies inside the range gets no newline, so the two rows
        // read as one line.
        if (!last && !(wraps && l + 1 <= to.line))
            out.append(QLatin1Char('\n'));
    }
    return out;
}

} // namespace

QString ScreenReader::text(TextPos from, TextPos to) const
{
    return textBetween(*this, from, to, false);
}

QString ScreenReader::textJoiningWraps(TextPos from, TextPos to) const
{
    return textBetween(*this, from, to, true);
}

} // namespace ovix::engine
