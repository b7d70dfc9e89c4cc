#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix::engine {

// Lines folded away: `first` through `last` share one row of the view, the
// row of `first`, which is painted empty (the view's owner draws over it).
struct LineFold {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    friend bool operator==(const LineFold &, const LineFold &) = default;
};

// Where the held lines sit once folds are taken out of them. Positions count
// the rows of that sequence from the oldest line held: a line is one
// position, a whole fold one. The view shows `rows` positions from the top
// one: the last ones while it follows the output, else those from the line
// it was scrolled to, never past the end.
class ViewLayout
{
public:
    struct Place {
        std::uint64_t line = 0; // for a fold, its first line
        bool folded = false;
        friend bool operator==(const Place &, const Place &) = default;
    };

    ViewLayout() = default;
    // `folds` in any order; they are clipped to the held lines and those
    // that overlap are merged. `scrolledTop`: the line asked for at the top,
    // none to follow the output.
    ViewLayout(std::uint64_t firstLine, std::uint64_t endLine, int rows, std::optional<std::uint64_t> scrolledTop,
               std::vector<LineFold> folds);

    std::uint64_t firstLine() const { return m_first; }
    std::uint64_t endLine() const { return m_end; }
    int rows() const { return m_rows; }
    const std::vector<LineFold> &folds() const { return m_folds; }

    std::uint64_t positions() const { return m_positions; }
    std::uint64_t topPosition() const { return m_top; }
    // The top position that shows the last line on the last row.
    std::uint64_t lastTopPosition() const
    {
        return m_positions > std::uint64_t(m_rows) ? m_positions - std::uint64_t(m_rows) : 0;
    }
    std::uint64_t topLine() const;
    // The last line on the view; a fold there counts whole. None without lines.
    std::optional<std::uint64_t> lastShownLine() const;

    // The position of a line; a folded line shares its fold's.
    std::uint64_t positionOf(std::uint64_t line) const;
    // What stands at a position; none past the end.
    std::optional<Place> at(std::uint64_t position) const;
    // What a row of the view shows; none below the last line.
    std::optional<Place> rowAt(int row) const;
    // The row of the view showing a line (a folded one: its fold's row).
    std::optional<int> rowOf(std::uint64_t line) const;
    // The fold holding a line, if any.
    const LineFold *foldOf(std::uint64_t line) const;
    // Whether some line from `first` to `last` is folded.
    bool foldsAny(std::uint64_t first, std::uint64_t last) const;

    friend bool operator==(const ViewLayout &, const ViewLayout &) = default;

private:
    std::uint64_t m_first = 0;
    std::uint64_t m_end = 0;
    int m_rows = 0;
    std::vector<LineFold> m_folds; // ascending, disjoint, within the held lines
    std::uint64_t m_positions = 0;
    std::uint64_t m_top = 0;
};

} // namespace ovix::engine
