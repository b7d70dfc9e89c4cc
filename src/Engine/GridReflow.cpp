#include "Engine/Grid.h"

#include <algorithm>
#include <numeric>

namespace ovix::engine {

namespace {

constexpr std::uint8_t kLineSizeFlags = std::uint8_t(LineFlag::DoubleWidth)
                                        | std::uint8_t(LineFlag::DoubleHeightTop)
                                        | std::uint8_t(LineFlag::DoubleHeightBottom);

// The old columns a character takes: two for a wide one with its second half.
int glyphSpan(const Row &row, int column)
{
    const auto n = std::size_t(column);
    return n + 1 < row.cells.size() && row.cells[n].width == 2 && row.cells[n + 1].width == 0 ? 2 : 1;
}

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

// Gives `row` at least `cells` cells. Storage too small for them grows to
// a whole row at once, so that it never grows again at this width.
void growRow(Row &row, int cells, int columns)
{
    if (int(row.cells.size()) >= cells)
        return;
    if (int(row.cells.capacity()) < cells)
        row.cells.reserve(std::size_t(std::max(cells, columns)));
    row.cells.resize(std::size_t(cells));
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
    // The ring's free places, then the rows already re-wrapped, give their
    // storage to the rows being built.
    std::size_t freeNext = count;
    std::size_t reuseNext = 0;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Rows produced up to `skip` drop off the top, and rows past `keepEnd`
    // fall under the screen's bottom: neither is built.
    std::size_t skip = 0;
    std::size_t keepEnd = 0;
    std::size_t historyEnd = 0; // rows before it go into the history: no more cells than they hold
    bool write = false;
    Row *current = nullptr;
    // Storage for a row of `need` cells: the next in line, unless it is too
    // small, or holds a whole row that a shorter one does not need; then
    // one of the few after it that suits better changes places with it.
    // Storage grown once so keeps serving the long rows, and a reflow back
    // and forth settles to growing none.
    const auto takeStorage = [&](int need) {
        std::size_t *next = &freeNext;
        std::size_t end = m_ring.size();
        if (freeNext >= m_ring.size()) {
            next = &reuseNext;
            end = consumed;
        }
        if (*next >= end) {
            if (m_spareRows.empty()) {
                out.emplace_back();
            } else {
                out.push_back(std::move(m_spareRows.back()));
                m_spareRows.pop_back();
            }
            return;
        }
        Row &first = m_ring[index(*next)];
        const int held = int(first.cells.capacity());
        if (held < need || (held >= columns && need < columns)) {
            constexpr std::size_t kLookAhead = 32;
            const std::size_t last = std::min(end, *next + kLookAhead);
            for (std::size_t j = *next + 1; j < last; ++j) {
                Row &other = m_ring[index(j)];
                const int fits = int(other.cells.capacity());
                if (fits >= need && (held < need || fits < columns)) {
                    std::swap(first, other);
                    break;
                }
            }
        }
        out.push_back(std::move(m_ring[index((*next)++)]));
    };
    // `need`: the cells the row is expected to hold.
    const auto newRow = [&](int need) {
        ++produced;
        current = nullptr;
        if (write && produced > skip && produced <= keepEnd) {
            takeStorage(produced <= historyEnd ? need : columns);
            current = &out.back();
            if (produced <= historyEnd) {
                // The storage is kept as it is: a history row grows only
                // when its own text needs more cells than the storage holds.
                current->cells.clear();
                current->combining.clear();
                current->links.clear();
                current->underlineColors.clear();
                current->flags = 0;
            } else {
                fillRow(*current, columns, Cell{});
            }
        }
    };
    // A wrapped row holds all its columns, blanks included.
    const auto wrapCurrent = [&] {
        if (current) {
            current->set(LineFlag::Wrapped, true);
            growRow(*current, columns, columns);
        }
    };

    std::vector<int> rowBase;
    std::vector<int> rowLength;
    std::vector<std::pair<int, std::size_t>> linePoints; // place in the line, index into the points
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
                if (write && produced > skip && produced <= keepEnd) {
                    // The row changes places with storage taken for it,
                    // which the ring then lends on.
                    takeStorage(0);
                    std::swap(out.back(), m_ring[index(a)]);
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
                // Where each row's characters start in the line, in old
                // columns. A wrapped row whose last cell stayed empty because
                // a wide character did not fit there gives that cell up.
                rowBase.assign(b - a + 1, 0);
                rowLength.assign(b - a, 0);
                for (std::size_t i = a; i < b; ++i) {
                    const Row &r = at(i);
                    const int stored = int(r.cells.size());
                    int length = r.trimmedLength();
                    if (i + 1 < b) {
                        length = std::max(length, oldColumns);
                        const Row &below = at(i + 1);
                        const bool widePushed = !below.cells.empty() && below.cells[0].width == 2;
                        const bool lastEmpty = length > stored
                                               || (r.cells[std::size_t(length - 1)].ch == 0
                                                   && r.cells[std::size_t(length - 1)].width == 1);
                        if (widePushed && lastEmpty && length == oldColumns)
                            --length;
                    }
                    int c = 0;
                    while (c < length)
                        c += glyphSpan(r, c);
                    rowLength[i - a] = length;
                    rowBase[i - a + 1] = rowBase[i - a] + c;
                }
                const int total = rowBase[b - a];

                // The line's points, in the order of their places.
                linePoints.clear();
                for (; next < order.size() && placed[order[next]].line < first + b; ++next) {
                    const Point &p = placed[order[next]];
                    linePoints.push_back({rowBase[std::size_t(p.line - first) - a] + std::max(0, p.column), order[next]});
                }
                std::sort(linePoints.begin(), linePoints.end());
                const auto record = [&](std::size_t which, std::size_t r, int c) {
                    placed[which].line = first + r;
                    placed[which].column = c;
                    if (which == 0)
                        cursorNew = r;
                };
                const bool holdsTop = a <= screenTop && screenTop < b;
                const int topOffset = holdsTop ? rowBase[screenTop - a] : 0;
                bool topPlaced = false;

                // Lay the characters out on rows of the new width.
                newRow(std::min(total, columns));
                int col = 0;
                int offset = 0;
                std::size_t lp = 0;
                for (std::size_t i = a; i < b; ++i) {
                    const Row &r = at(i);
                    const int stored = int(r.cells.size());
                    const int length = rowLength[i - a];
                    // Nothing kept beside the cells: runs of narrow
                    // characters are copied whole.
                    const bool plain = r.combining.empty() && r.underlineColors.empty() && r.links.empty();
                    for (int c = 0; c < length;) {
                        if (plain) {
                            const int end = std::min({length, stored, c + (columns - col)});
                            int n = 0;
                            while (c + n < end && r.cells[std::size_t(c + n)].width == 1)
                                ++n;
                            if (n > 0) {
                                if (current) {
                                    growRow(*current, col + n, columns);
                                    std::copy_n(r.cells.begin() + c, n, current->cells.begin() + col);
                                }
                                for (; lp < linePoints.size() && linePoints[lp].first < offset + n; ++lp)
                                    record(linePoints[lp].second, produced - 1, col + (linePoints[lp].first - offset));
                                if (holdsTop && !topPlaced && topOffset < offset + n) {
                                    topNew = produced - 1;
                                    topPlaced = true;
                                }
                                offset += n;
                                c += n;
                                col += n;
                                continue;
                            }
                        }
                        const int span = glyphSpan(r, c);
                        // An orphaned second half stays a blank.
                        const bool present = c < stored && r.cells[std::size_t(c)].width != 0;
                        const bool wide = present && r.cells[std::size_t(c)].width == 2;
                        const int width = wide && columns >= 2 ? 2 : 1;
                        if (col + width > columns) {
                            wrapCurrent();
                            newRow(std::min(total - offset, columns));
                            col = 0;
                        }
                        if (current && present) {
                            Row &to = *current;
                            growRow(to, col + width, columns);
                            to.cells[std::size_t(col)] = r.cells[std::size_t(c)];
                            copyCellExtras(r, c, to, col);
                            if (width == 2) {
                                if (span == 2) {
                                    to.cells[std::size_t(col + 1)] = r.cells[std::size_t(c + 1)];
                                    copyCellExtras(r, c + 1, to, col + 1);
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
                        for (; lp < linePoints.size() && linePoints[lp].first < offset + span; ++lp)
                            record(linePoints[lp].second, produced - 1,
                                   std::min(col + (linePoints[lp].first - offset), columns - 1));
                        if (holdsTop && !topPlaced && topOffset < offset + span) {
                            topNew = produced - 1;
                            topPlaced = true;
                        }
                        offset += span;
                        c += span;
                        col += width;
                    }
                }
                const std::size_t endRow = produced - 1;
                const int endColumn = col;

                // A place past the text keeps its distance from the text's
                // end; the rows it needs continue the line. The cursor right
                // after a full row stays on its last column, waiting to wrap.
                const auto placePast = [&](int p, bool cursor) -> std::pair<std::size_t, int> {
                    if (cursor && p == total && total > 0 && endColumn == columns) {
                        placed[0].wrapPending = true;
                        return {endRow, columns - 1};
                    }
                    const int c = endColumn + (p - total);
                    const std::size_t r = endRow + std::size_t(c / columns);
                    while (produced <= r) {
                        wrapCurrent();
                        newRow(columns);
                    }
                    return {r, c % columns};
                };
                for (; lp < linePoints.size(); ++lp) {
                    const auto [r, c] = placePast(linePoints[lp].first, linePoints[lp].second == 0);
                    record(linePoints[lp].second, r, c);
                }
                if (holdsTop && !topPlaced)
                    topNew = placePast(topOffset, false).first;
            }
            if (a < contentEnd && contentEnd <= b)
                contentNew = produced;
            if (write)
                consumed = b;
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
    keepEnd = total;
    historyEnd = top;
    out = takeSpareRing(capacity, rows);

    layOut(points);
    while (out.size() < total - drop)
        newRow(columns);
    out.resize(total - drop);
    for (std::size_t i = 0; i < top - drop; ++i) {
        Row &r = out[i];
        if (r.has(LineFlag::Wrapped))
            continue;
        const int keep = r.trimmedLength();
        if (keep < int(r.cells.size()))
            r.cells.resize(std::size_t(keep));
    }

    // Rows left over keep their storage in the ring's free places.
    while (out.size() < capacity && freeNext < m_ring.size())
        out.push_back(std::move(m_ring[index(freeNext++)]));
    while (out.size() < capacity && reuseNext < consumed)
        out.push_back(std::move(m_ring[index(reuseNext++)]));
    // A line being re-wrapped cannot lend its own rows: storage it needed
    // beyond what the ring had free was made anew, and as much is now left
    // over. A few such rows are kept for the next reflow.
    const std::size_t spareLimit = std::max<std::size_t>(64, rows);
    while (m_spareRows.size() < spareLimit && freeNext < m_ring.size())
        m_spareRows.push_back(std::move(m_ring[index(freeNext++)]));
    while (m_spareRows.size() < spareLimit && reuseNext < consumed)
        m_spareRows.push_back(std::move(m_ring[index(reuseNext++)]));
    out.resize(capacity);
    std::swap(m_ring, out);
    out.clear();
    m_spareRing = std::move(out);
    m_start = 0;
    m_count = total - drop;
    m_firstLine += drop;
    m_droppedSinceTake += drop;
    m_columns = columns;
}

} // namespace ovix::engine
