#pragma once

#include "Engine/Cell.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ovix::engine {

// One screen buffer and its history, as a ring of rows: scrolling a line into
// the history moves the ring's screen window by one row, and a full ring
// drops its oldest row by reusing it. Line numbers count from the start and
// never change while the line is kept.
class Grid
{
public:
    Grid(int rows, int columns, int historyLines);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int historyCapacity() const { return m_historyCapacity; }
    int historyCount() const { return int(m_count) - m_rows; }

    std::uint64_t firstLine() const { return m_firstLine; }
    std::uint64_t screenTopLine() const { return m_firstLine + std::uint64_t(historyCount()); }

    Row &screenRow(int row) { return m_ring[index(std::size_t(historyCount() + row))]; }
    const Row &screenRow(int row) const { return m_ring[index(std::size_t(historyCount() + row))]; }
    const Row *line(std::uint64_t line) const;

    // Scrolls rows [top, bottom) up by `count`: the lines that leave the top
    // go into the history when `keepHistory` holds, and blank rows filled
    // with `blank` come in at the bottom. Returns lines added to the history.
    int scrollUp(int top, int bottom, int count, const Cell &blank, bool keepHistory);
    void scrollDown(int top, int bottom, int count, const Cell &blank);

    // Resizes keeping the top-left content: `pushed` lines of the screen top
    // go into the history first, and `pulled` history lines come back onto
    // the screen when it grows.
    void resize(int rows, int columns, const Cell &blank, int pushed, int pulled);
    // A place in the text that a reflow carries along with its character.
    struct Point {
        std::uint64_t line = 0;
        int column = 0;
        // Set on the cursor when it ends right after the last column of its
        // row: it stays on that column, waiting to wrap.
        bool wrapPending = false;
    };
    // Re-wraps every line to `columns`, the screen keeping its height:
    // rows joined by automatic wrap become one line again and are cut anew,
    // so that nothing is lost and a wide character never splits. `points`
    // move with their characters; the first is the cursor, which stays on
    // the screen. Lines past the history's capacity drop off the top.
    void reflow(int columns, std::span<Point> points);
    void setHistoryCapacity(int lines);
    void clearHistory();

    // Lines dropped from the ring since the last call (oldest first).
    std::uint64_t takeDropped()
    {
        const auto d = m_droppedSinceTake;
        m_droppedSinceTake = 0;
        return d;
    }

    static void fillRow(Row &row, int columns, const Cell &blank);

private:
    // offset < ring size, so one subtraction wraps it.
    std::size_t index(std::size_t offset) const
    {
        const std::size_t i = m_start + offset;
        return i >= m_ring.size() ? i - m_ring.size() : i;
    }
    void pushScreenTopToHistory(const Cell &blank);
    void rebuild(std::size_t capacity);
    // The spare array, emptied, with room for `capacity` rows. One that must
    // grow takes `headroom` rows more, so that a window dragged taller a few
    // rows at a time does not build a new array at every step.
    std::vector<Row> takeSpareRing(std::size_t capacity, std::size_t headroom);

    int m_rows;
    int m_columns;
    int m_historyCapacity;
    std::vector<Row> m_ring;
    std::vector<Row> m_spareRing; // the ring's old array, kept for the next reflow or resize
    std::vector<Row> m_spareRows; // storage a reflow had left over, lent to the next one
    std::size_t m_start = 0;  // ring index of the oldest line
    std::size_t m_count = 0;  // lines kept: history plus screen
    std::uint64_t m_firstLine = 0;
    std::uint64_t m_droppedSinceTake = 0;
};

} // namespace ovix::engine
