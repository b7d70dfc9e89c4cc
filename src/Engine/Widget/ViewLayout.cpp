/*
 * Turns a span of held lines, a row count and a set of folds into positions, where each fold
 * collapses to a single position. The constructor sorts, clips and merges the folds, counts the
 * positions and picks the top one. Every query then walks the sorted folds to map between lines,
 * positions and rows. Each query depends on `m_folds` staying ascending and disjoint.
 */
#include "Engine/Widget/ViewLayout.h"

#include <algorithm>

namespace ovix::engine {

ViewLayout::ViewLayout(std::uint64_t firstLine, std::uint64_t endLine, int rows,
                       std::optional<std::uint64_t> scrolledTop, std::vector<LineFold> folds)
    : m_first(firstLine), m_end(std::max(firstLine, endLine)), m_rows(std::max(0, rows))
{
    // Sorting by `first` lets the loop merge each fold with only the last one kept.
    std::sort(folds.begin(), folds.end(), [](const LineFold &a, const LineFold &b) { return a.first < b.first; });
    for (LineFold fold : folds) {
        // Folds wholly before `m_first` or at or after `m_end` are dropped, as is every fold when
        // no lines are held.
        if (m_end == m_first || fold.last < m_first || fold.first >= m_end)
            continue;
        fold.first = std::max(fold.first, m_first);
        fold.last = std::min(fold.last, m_end - 1);
        if (fold.last < fold.first)
            continue;
        // Only overlapping folds merge; a fold starting just after the previous one's `last` stays
        // separate.
        if (!m_folds.empty() && fold.first <= m_folds.back().last) {
            m_folds.back().last = std::max(m_folds.back().last, fold.last);
            continue;
        }
        m_folds.push_back(fold);
    }
    m_positions = m_end - m_first;
    for (const LineFold &fold : m_folds)
        m_positions -= fold.last - fold.first;
    // An asked top is clamped so the view never scrolls past the end; none means the last page.
    m_top = scrolledTop ? std::min(positionOf(*scrolledTop), lastTopPosition()) : lastTopPosition();
}

std::uint64_t ViewLayout::topLine() const
{
    const std::optional<Place> top = at(m_top);
    // With no positions, `at` gives none and the top falls back to `m_first`.
    return top ? top->line : m_first;
}

std::optional<std::uint64_t> ViewLayout::lastShownLine() const
{
    if (m_positions == 0)
        return std::nullopt;
    // The last visible position is `min(top + rows, positions) - 1`, so a short last page stops at
    // the final line.
    const std::optional<Place> last = at(std::min(m_top + std::uint64_t(m_rows), m_positions) - 1);
    if (!last)
        return std::nullopt;
    // A fold on the last row reports its last line, since the whole fold is shown there.
    const LineFold *fold = last->folded ? foldOf(last->line) : nullptr;
    return fold ? fold->last : last->line;
}

std::uint64_t ViewLayout::positionOf(std::uint64_t line) const
{
    // Clamping maps `m_end` to `m_positions`, one past the last position.
    line = std::clamp(line, m_first, m_end);
    std::uint64_t position = line - m_first;
    for (const LineFold &fold : m_folds) {
        if (fold.first >= line)
            break;
        if (fold.last < line) {
            position -= fold.last - fold.first;
            continue;
        }
        // Inside the fold: on its row.
        position -= line - fold.first;
        break;
    }
    return position;
}

std::optional<ViewLayout::Place> ViewLayout::at(std::uint64_t position) const
{
    if (position >= m_positions)
        return std::nullopt;
    std::uint64_t line = m_first;
    for (const LineFold &fold : m_folds) {
        const std::uint64_t plain = fold.first - line;
        if (position < plain)
            return Place{line + position, false};
        position -= plain;
        if (position == 0)
            return Place{fold.first, true};
        position -= 1;
        line = fold.last + 1;
    }
    return Place{line + position, false};
}

std::optional<ViewLayout::Place> ViewLayout::rowAt(int row) const
{
    if (row < 0 || row >= m_rows)
        return std::nullopt;
    return at(m_top + std::uint64_t(row));
}

std::optional<int> ViewLayout::rowOf(std::uint64_t line) const
{
    // Without this check, `positionOf` would clamp an outside line onto an edge row.
    if (line < m_first || line >= m_end)
        return std::nullopt;
    const std::uint64_t position = positionOf(line);
    if (position < m_top || position >= m_top + std::uint64_t(m_rows))
        return std::nullopt;
    return int(position - m_top);
}

const LineFold *ViewLayout::foldOf(std::uint64_t line) const
{
    // `upper_bound` finds the first fold starting after `line`; only the fold before it can hold
    // the line.
    const auto it = std::upper_bound(m_folds.begin(), m_folds.end(), line,
                                     [](std::uint64_t l, const LineFold &fold) { return l < fold.first; });
    if (it == m_folds.begin())
        return nullptr;
    const LineFold &fold = *std::prev(it);
    return line <= fold.last ? &fold : nullptr;
}

bool ViewLayout::foldsAny(std::uint64_t first, std::uint64_t last) const
{
    // The first fold ending at or after `first`.
    const auto it = std::lower_bound(m_folds.begin(), m_folds.end(), first,
                                     [](const LineFold &fold, std::uint64_t l) { return fold.last < l; });
    // A later fold starts after this one ends, so this is the only fold that can reach back to
    // `last`.
    return it != m_folds.end() && it->first <= last;
}

} // namespace ovix::engine
