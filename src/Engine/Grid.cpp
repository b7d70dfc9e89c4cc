#include "Engine/Grid.h"

#include <algorithm>
#include <cstring>

namespace ovix::engine {

Grid::Grid(int rows, int columns, int historyLines)
    : m_rows(std::max(1, rows)), m_columns(std::max(1, columns)), m_historyCapacity(std::max(0, historyLines))
{
    m_ring.resize(std::size_t(m_rows + m_historyCapacity));
    m_count = std::size_t(m_rows);
    for (int r = 0; r < m_rows; ++r)
        fillRow(screenRow(r), m_columns, Cell{});
}

void Grid::fillRow(Row &row, int columns, const Cell &blank)
{
    // Copied from a row of blanks kept per thread: a memory copy, where a
    // fill stores a twelve-byte cell at a time. Every scrolled line comes
    // through here.
    thread_local std::vector<Cell> blanks;
    const auto count = std::size_t(columns);
    if (blanks.size() < count || (count > 0 && std::memcmp(blanks.data(), &blank, sizeof(Cell)) != 0))
        blanks.assign(std::max(count, blanks.size()), blank);
    row.cells.assign(blanks.begin(), blanks.begin() + std::ptrdiff_t(count));
    row.combining.clear();
    row.links.clear();
    row.underlineColors.clear();
    row.flags = 0;
}

const Row *Grid::line(std::uint64_t line) const
{
    if (line < m_firstLine || line >= m_firstLine + m_count)
        return nullptr;
    return &m_ring[index(std::size_t(line - m_firstLine))];
}

void Grid::pushScreenTopToHistory(const Cell &blank)
{
    // The screen's top row becomes history: its trailing blanks are dropped,
    // but its storage stays, so that the row is filled again without an
    // allocation when the full ring hands it back for a new line. A wrapped
    // row keeps its blanks: they are part of the line it continues.
    Row &top = screenRow(0);
    const int keep = top.trimmedLength();
    if (keep < int(top.cells.size()) && !top.has(LineFlag::Wrapped))
        top.cells.resize(std::size_t(keep));
    if (m_count < m_ring.size()) {
        ++m_count;
    } else {
        m_start = (m_start + 1) % m_ring.size();
        ++m_firstLine;
        ++m_droppedSinceTake;
    }
    fillRow(screenRow(m_rows - 1), m_columns, blank);
}

int Grid::scrollUp(int top, int bottom, int count, const Cell &blank, bool keepHistory)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    count = std::clamp(count, 0, bottom - top);
    if (count == 0)
        return 0;
    if (top == 0 && keepHistory && m_historyCapacity > 0) {
        for (int i = 0; i < count; ++i) {
            pushScreenTopToHistory(blank);
            // Rows below the region were moved up with the screen: move them
            // back down under the new blank row.
            for (int r = m_rows - 1; r > bottom - 1; --r)
                std::swap(screenRow(r), screenRow(r - 1));
        }
        return count;
    }
    for (int r = top; r + count < bottom; ++r)
        std::swap(screenRow(r), screenRow(r + count));
    for (int r = bottom - count; r < bottom; ++r)
        fillRow(screenRow(r), m_columns, blank);
    return 0;
}

void Grid::scrollDown(int top, int bottom, int count, const Cell &blank)
{
    top = std::clamp(top, 0, m_rows);
    bottom = std::clamp(bottom, top, m_rows);
    count = std::clamp(count, 0, bottom - top);
    if (count == 0)
        return;
    for (int r = bottom - 1; r - count >= top; --r)
        std::swap(screenRow(r), screenRow(r - count));
    for (int r = top; r < top + count; ++r)
        fillRow(screenRow(r), m_columns, blank);
}

void Grid::rebuild(std::size_t capacity)
{
    std::vector<Row> ring(capacity);
    const std::size_t keep = std::min(m_count, capacity);
    const std::size_t skip = m_count - keep;
    for (std::size_t i = 0; i < keep; ++i)
        ring[i] = std::move(m_ring[index(skip + i)]);
    m_firstLine += skip;
    m_droppedSinceTake += skip;
    m_ring = std::move(ring);
    m_start = 0;
    m_count = keep;
}

std::vector<Row> Grid::takeSpareRing(std::size_t capacity, std::size_t headroom)
{
    std::vector<Row> ring = std::move(m_spareRing);
    ring.clear();
    if (ring.capacity() < capacity)
        ring.reserve(capacity + headroom);
    return ring;
}

void Grid::resize(int rows, int columns, const Cell &blank, int pushed, int pulled)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    if (rows == m_rows && columns == m_columns && pushed == 0 && pulled == 0)
        return;
    for (int i = 0; i < pushed; ++i)
        scrollUp(0, m_rows, 1, blank, true);

    const std::size_t history = std::size_t(historyCount());
    const std::size_t screenStart = history - std::size_t(std::clamp(pulled, 0, int(history)));
    const std::size_t total = screenStart + std::size_t(rows);
    const std::size_t capacity = std::size_t(rows + m_historyCapacity);
    const std::size_t drop = total > capacity ? total - capacity : 0;

    // Rows past the new screen's bottom are dropped: a smaller screen keeps
    // its top. The array and the rows' storage are reused: new rows take the
    // storage of the old ring's free places, and what no row takes stays in
    // the new ring's free places.
    std::vector<Row> ring = takeSpareRing(capacity, std::size_t(rows));
    ring.resize(capacity);
    const std::size_t oldSize = m_ring.size();
    std::size_t spare = m_count;
    for (std::size_t i = drop; i < total; ++i) {
        Row &to = ring[i - drop];
        if (i < m_count) {
            to = std::move(m_ring[index(i)]);
        } else {
            if (spare < oldSize)
                to = std::move(m_ring[index(spare++)]);
            fillRow(to, columns, blank);
        }
    }
    std::size_t place = total - drop;
    for (std::size_t i = 0; i < drop && place < capacity; ++i)
        ring[place++] = std::move(m_ring[index(i)]);
    for (; spare < oldSize && place < capacity; ++spare)
        ring[place++] = std::move(m_ring[index(spare)]);
    std::swap(m_ring, ring);
    ring.clear();
    m_spareRing = std::move(ring);
    m_start = 0;
    m_count = total - drop;
    m_firstLine += drop;
    m_droppedSinceTake += drop;
    m_rows = rows;
    m_columns = columns;
    for (int r = 0; r < m_rows; ++r) {
        Row &row = screenRow(r);
        if (int(row.cells.size()) != columns) {
            // Half of a wide character cannot stay on its own.
            const bool cutsWide = int(row.cells.size()) > columns && row.cells[std::size_t(columns - 1)].width == 2;
            row.cells.resize(std::size_t(columns), blank);
            const int kept = cutsWide ? columns - 1 : columns;
            if (cutsWide)
                row.cells.back() = blank;
            std::erase_if(row.combining, [kept](const CombiningEntry &e) { return e.column >= kept; });
            std::erase_if(row.links, [columns](const LinkSpan &s) { return s.column >= columns; });
        }
    }
}

void Grid::setHistoryCapacity(int lines)
{
    m_historyCapacity = std::max(0, lines);
    rebuild(std::size_t(m_rows + m_historyCapacity));
}

void Grid::clearHistory()
{
    const std::size_t history = std::size_t(historyCount());
    m_start = index(history);
    m_count -= history;
    m_firstLine += history;
    m_droppedSinceTake += history;
}

} // namespace ovix::engine
