#include "Engine/Grid.h"

#include <algorithm>
#include <numeric>

namespace ovix::engine {

namespace {

constexpr std::uint8_t kLineSizeFlags = std::uint8_t(LineFlag::DoubleWidth)
                                        | std::uint8_t(LineFlag::DoubleHeightTop)
                                        | std::uint8_t(LineFlag::DoubleHeightBottom);

// One character of a line being re-wrapped: where it came from and where it
// went. `span` is the columns it took in the old rows.
struct ReflowGlyph {
    int offset = 0;
    int span = 1;
    const Row *row = nullptr; // none for a blank that the old row did not store
    int column = 0;
    int second = -1; // the old column of a wide character's second half
    std::size_t newRow = 0;
    int newColumn = 0;
};

// Copies what a cell keeps beside it in its row: combining marks, underline
// colour, link.
void copyCellExtras(const Row &from, int fromColumn, Row &to, int toColumn)
{
    const Cell &cell = from.cells[std::size_t(fromColumn)];
    if (cell.combining) {
        if (const CombiningEntry *e = from.combiningAt(fromColumn)) {
            CombiningEntry moved = *e;
            moved.column = std::uint16_t(toColumn);
            to.combining.push_back(moved);
        }
    }
    if (cell.underlineColored)
        to.underlineColors.push_back({std::uint16_t(toColumn), from.underlineColorAt(fromColumn)});
    if (from.links.empty())
        return;
    if (const std::uint32_t link = from.linkAt(fromColumn)) {
        if (!to.links.empty() && to.links.back().link == link
            && to.links.back().column + to.links.back().length == toColumn)
            ++to.links.back().length;
        else
            to.links.push_back({std::uint16_t(toColumn), 1, link});
    }
}

// A row keeping its double size cannot be re-wrapped: it is cut or padded,
// as a resize always did.
void fitRow(Row &row, int columns)
{
    const Cell blank;
    const bool cutsWide = int(row.cells.size()) > columns && row.cells[std::size_t(columns - 1)].width == 2;
    row.cells.resize(std::size_t(columns), blank);
    if (cutsWide)
        row.cells.back() = blank;
    const int kept = cutsWide ? columns - 1 : columns;
    std::erase_if(row.combining, [kept](const CombiningEntry &e) { return e.column >= kept; });
    std::erase_if(row.underlineColors, [kept](const UnderlineColorEntry &e) { return e.column >= kept; });
    std::erase_if(row.links, [columns](const LinkSpan &s) { return s.column >= columns; });
    for (LinkSpan &s : row.links)
        s.length = std::uint16_t(std::min(int(s.length), columns - s.column));
    row.set(LineFlag::Wrapped, false);
}

} // namespace

void Grid::reflow(int columns, std::span<Point> points)
{
    columns = std::max(1, columns);
    const int oldColumns = m_columns;
    const std::size_t count = m_count;
    const std::size_t screenTop = count - std::size_t(m_rows);
    const std::uint64_t first = m_firstLine;
    const auto at = [this](std::size_t i) -> const Row & { return m_ring[index(i)]; };

    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].line < points[b].line; });

    // The screen's text ends at its last row with something on it, or at the
    // cursor's row; the blank rows under it are given up first.
    std::size_t cursorOld = screenTop;
    if (!points.empty() && points[0].line >= first)
        cursorOld = std::clamp<std::size_t>(std::size_t(points[0].line - first), screenTop, count - 1);
    std::size_t contentEnd = cursorOld + 1;
    for (std::size_t i = count; i > contentEnd; --i) {
        if (at(i - 1).trimmedLength() > 0) {
            contentEnd = i;
            break;
        }
    }
    const std::size_t blankBelow = count - contentEnd;

    // Two passes over the same layout: the first only counts rows and places
    // the points, so that the second builds no row that would be dropped.
    std::vector<Row> out;
    // Rows already re-wrapped give their storage to the rows being built.
    std::vector<Row> spare;
    std::size_t produced = 0;
    std::size_t skip = 0;
    bool write = false;
    Row *current = nullptr;
    const auto newRow = [&] {
        ++produced;
        current = nullptr;
        if (write && produced > skip) {
            if (spare.empty()) {
                out.emplace_back();
            } else {
                out.push_back(std::move(spare.back()));
                spare.pop_back();
            }
            fillRow(out.back(), columns, Cell{});
            current = &out.back();
        }
    };
    const auto wrapCurrent = [&] {
        if (current)
            current->set(LineFlag::Wrapped, true);
    };

    std::vector<ReflowGlyph> glyphs;
    std::vector<int> rowBase;
    std::size_t topNew = 0;     // where the old screen's top row now starts
    std::size_t contentNew = 0; // rows up to the end of the old screen's text
    std::size_t cursorNew = 0;

    const auto layOut = [&](std::span<Point> placed) {
        produced = 0;
        current = nullptr;
        std::size_t next = 0; // into `order`
        while (next < order.size() && placed[order[next]].line < first)
            ++next; // gone before the reflow: left as they are

        for (std::size_t a = 0; a < count;) {
            std::size_t b = a + 1;
            if (!(at(a).flags & kLineSizeFlags)) {
                while (b < count && at(b - 1).has(LineFlag::Wrapped) && !(at(b).flags & kLineSizeFlags))
                    ++b;
            }
            const std::size_t lineStart = produced;

            if (at(a).flags & kLineSizeFlags) {
                ++produced;
                current = nullptr;
                if (write && produced > skip) {
                    out.push_back(std::move(m_ring[index(a)]));
                    fitRow(out.back(), columns);
                }
                if (a == screenTop)
                    topNew = lineStart;
                for (; next < order.size() && placed[order[next]].line < first + b; ++next) {
                    Point &p = placed[order[next]];
                    p.line = first + lineStart;
                    p.column = std::clamp(p.column, 0, columns - 1);
                    if (order[next] == 0)
                        cursorNew = lineStart;
                }
            } else {
                // Gather the line's characters across its rows. A wrapped
                // row whose last cell stayed empty because a wide character
                // did not fit there gives that cell up.
                glyphs.clear();
                rowBase.assign(b - a, 0);
                int offset = 0;
                for (std::size_t i = a; i < b; ++i) {
                    const Row &r = at(i);
                    const int stored = int(r.cells.size());
                    rowBase[i - a] = offset;
                    int length = r.trimmedLength();
                    if (i + 1 < b) {
                        length = std::max(length, oldColumns);
                        const Row &below = at(i + 1);
                        const bool widePushed = !below.cells.empty() && below.cells[0].width == 2;
                        const bool lastEmpty = length > stored || r.cells[std::size_t(length - 1)].ch == 0;
                        if (widePushed && lastEmpty && length == oldColumns)
                            --length;
                    }
                    for (int c = 0; c < length;) {
                        ReflowGlyph g;
                        g.offset = offset;
                        g.column = c;
                        if (c < stored) {
                            const Cell &cell = r.cells[std::size_t(c)];
                            if (cell.width != 0) // an orphaned second half stays a blank
                                g.row = &r;
                            if (cell.width == 2 && c + 1 < stored && r.cells[std::size_t(c + 1)].width == 0) {
                                g.second = c + 1;
                                g.span = 2;
                            }
                        }
                        glyphs.push_back(g);
                        offset += g.span;
                        c += g.span;
                    }
                }

                // Lay them out on rows of the new width.
                newRow();
                int col = 0;
                for (ReflowGlyph &g : glyphs) {
                    const bool wide = g.row && g.row->cells[std::size_t(g.column)].width == 2;
                    const int width = wide && columns >= 2 ? 2 : 1;
                    if (col + width > columns) {
                        wrapCurrent();
                        newRow();
                        col = 0;
                    }
                    if (current && g.row) {
                        Row &to = *current;
                        to.cells[std::size_t(col)] = g.row->cells[std::size_t(g.column)];
                        copyCellExtras(*g.row, g.column, to, col);
                        if (width == 2) {
                            if (g.second >= 0) {
                                to.cells[std::size_t(col + 1)] = g.row->cells[std::size_t(g.second)];
                                copyCellExtras(*g.row, g.second, to, col + 1);
                            } else {
                                Cell half = to.cells[std::size_t(col)];
                                half.ch = 0;
                                half.width = 0;
                                half.combining = 0;
                                half.underlineColored = 0;
                                to.cells[std::size_t(col + 1)] = half;
                            }
                        }
                    }
                    g.newRow = produced - 1;
                    g.newColumn = col;
                    col += width;
                }
                const int total = offset;
                const std::size_t endRow = produced - 1;
                const int endColumn = col;

                // A place past the text keeps its distance from the text's
                // end; the rows it needs continue the line. The cursor right
                // after a full row stays on its last column, waiting to wrap.
                const auto place = [&](int p, bool cursor) -> std::pair<std::size_t, int> {
                    if (p < total) {
                        const auto it = std::upper_bound(glyphs.begin(), glyphs.end(), p,
                                                         [](int v, const ReflowGlyph &g) { return v < g.offset; });
                        const ReflowGlyph &g = *(it - 1);
                        return {g.newRow, std::min(g.newColumn + (p - g.offset), columns - 1)};
                    }
                    if (cursor && p == total && total > 0 && endColumn == columns) {
                        placed[0].wrapPending = true;
                        return {endRow, columns - 1};
                    }
                    const int c = endColumn + (p - total);
                    const std::size_t r = endRow + std::size_t(c / columns);
                    while (produced <= r) {
                        wrapCurrent();
                        newRow();
                    }
                    return {r, c % columns};
                };
                for (; next < order.size() && placed[order[next]].line < first + b; ++next) {
                    Point &p = placed[order[next]];
                    const std::size_t i = std::size_t(p.line - first);
                    const auto [r, c] = place(rowBase[i - a] + std::max(0, p.column), order[next] == 0);
                    p.line = first + r;
                    p.column = c;
                    if (order[next] == 0)
                        cursorNew = r;
                }
                if (a <= screenTop && screenTop < b)
                    topNew = place(rowBase[screenTop - a], false).first;
            }
            if (a < contentEnd && contentEnd <= b)
                contentNew = produced;
            if (write) {
                for (std::size_t i = a; i < b; ++i)
                    spare.push_back(std::move(m_ring[index(i)]));
            }
            a = b;
        }
    };

    std::vector<Point> counted(points.begin(), points.end());
    layOut(counted);
    cursorNew = std::max(cursorNew, topNew);
    contentNew = std::max(contentNew, cursorNew + 1);

    // The screen keeps its height. Text that no longer fits pushes the top
    // into the history (never past the cursor); text that shrank pulls the
    // history back as far as the blank rows under it were before.
    const auto rows = std::size_t(m_rows);
    std::size_t top = 0;
    if (contentNew - topNew > rows)
        top = std::min(contentNew - rows, cursorNew);
    else
        top = std::min(topNew, contentNew + blankBelow > rows ? contentNew + blankBelow - rows : 0);
    const std::size_t total = top + rows;
    const std::size_t capacity = rows + std::size_t(m_historyCapacity);
    const std::size_t drop = total > capacity ? total - capacity : 0;

    write = true;
    skip = drop;
    out.reserve(capacity);
    layOut(points);
    while (out.size() < total - drop)
        newRow();
    out.resize(total - drop);
    for (std::size_t i = 0; i < top - drop; ++i) {
        Row &r = out[i];
        if (r.has(LineFlag::Wrapped))
            continue;
        const int keep = r.trimmedLength();
        if (keep < int(r.cells.size()))
            r.cells.resize(std::size_t(keep));
    }

    spare.clear();
    out.resize(capacity);
    m_ring = std::move(out);
    m_start = 0;
    m_count = total - drop;
    m_firstLine += drop;
    m_droppedSinceTake += drop;
    m_columns = columns;
}

} // namespace ovix::engine
