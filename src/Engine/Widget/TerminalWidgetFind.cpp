// Find: the bar, the search over history and screen, the highlights.
//
// Matches are counted from the newest one up ("1 de 5" is the one nearest
// the prompt) and "next" goes toward older output: a terminal is searched
// backwards from what just happened.
#include "Engine/Widget/TerminalWidget.h"

#include "Engine/Widget/FindBar.h"

#include <QScrollBar>

#include <algorithm>

namespace ovix::engine {

void TerminalWidget::showFindBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(this);
        connect(m_findBar, &FindBar::queryChanged, this, &TerminalWidget::findText);
        connect(m_findBar, &FindBar::nextRequested, this, &TerminalWidget::findNext);
        connect(m_findBar, &FindBar::previousRequested, this, &TerminalWidget::findPrevious);
        connect(m_findBar, &FindBar::closeRequested, this, &TerminalWidget::hideFindBar);
    }
    m_findBar->setQuery(m_findQuery);
    m_findBar->setSummary(findCurrentIndex(), findMatchCount());
    positionFindBar();
    m_findBar->show();
    m_findBar->raise();
    m_findBar->focusQuery();
}

void TerminalWidget::hideFindBar()
{
    if (!m_findBar || m_findBar->isHidden())
        return;
    m_findBar->hide();
    m_matches.clear();
    m_currentMatch = -1;
    setFocus(Qt::OtherFocusReason);
    refresh();
}

bool TerminalWidget::isFindBarVisible() const
{
    return m_findBar && m_findBar->isVisible();
}

void TerminalWidget::positionFindBar()
{
    if (!m_findBar)
        return;
    constexpr int kMargin = 8;
    m_findBar->adjustSize();
    const int right = m_surface ? m_surface->geometry().right() : width();
    m_findBar->move(std::max(0, right - m_findBar->width() - kMargin), kMargin);
}

void TerminalWidget::findText(const QString &query)
{
    m_findQuery = query;
    if (m_findBar && m_findBar->query() != query)
        m_findBar->setQuery(query);
    runSearch(false);
    showCurrentMatch();
}

void TerminalWidget::findNext()
{
    const SearchRefresh refreshed = runSearch(true);
    const int count = int(m_matches.size());
    if (count > 0 && refreshed != SearchRefresh::Fresh)
        m_currentMatch = (m_currentMatch - 1 + count) % count;
    showCurrentMatch();
}

void TerminalWidget::findPrevious()
{
    const SearchRefresh refreshed = runSearch(true);
    const int count = int(m_matches.size());
    if (count > 0 && refreshed == SearchRefresh::Same)
        m_currentMatch = (m_currentMatch + 1) % count;
    else if (count > 0)
        m_currentMatch %= count;
    showCurrentMatch();
}

int TerminalWidget::findCurrentIndex() const
{
    if (m_currentMatch < 0 || m_currentMatch >= int(m_matches.size()))
        return 0;
    return int(m_matches.size()) - m_currentMatch;
}

void TerminalWidget::resetFindScope()
{
    // A scoped search's listener hears it end (an empty query), then goes.
    if (auto summary = std::exchange(m_findSummary, nullptr))
        summary(QString(), 0, 0);
    m_findRange = nullptr;
    runSearch(false);
    showCurrentMatch();
}

void TerminalWidget::setFindRowRangeProvider(
    std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>()> provider)
{
    m_findRange = std::move(provider);
}

void TerminalWidget::setFindSummaryCallback(std::function<void(const QString &query, int index, int total)> callback)
{
    m_findSummary = std::move(callback);
}

// Searches again (output may have arrived since). With `keepCurrent` the
// current match stays on the same text when it is still there (Same), or
// sits just newer than where it was (Moved; may be one past the end).
TerminalWidget::SearchRefresh TerminalWidget::runSearch(bool keepCurrent)
{
    std::optional<TextPos> current;
    if (keepCurrent && m_currentMatch >= 0 && m_currentMatch < int(m_matches.size()))
        current = m_matches[std::size_t(m_currentMatch)].start;

    const std::optional<std::pair<std::uint64_t, std::uint64_t>> range =
        m_findRange ? m_findRange() : std::nullopt;
    m_matches = m_emulator->read([&](const ScreenReader &s) {
        if (s.endLine() == 0)
            return std::vector<TextRange>{};
        const std::uint64_t from = range ? range->first : s.firstLine();
        const std::uint64_t to = range ? range->second : s.endLine() - 1;
        std::vector<TextRange> found = findMatches(s, m_findQuery, from, to);
        // Text folded away is not there to find.
        const ViewLayout layout = layoutOf(s);
        if (!layout.folds().empty()) {
            std::erase_if(found, [&layout](const TextRange &m) {
                const std::uint64_t last = m.end.column > 0 ? m.end.line : m.end.line - 1;
                return layout.foldsAny(m.start.line, std::max(m.start.line, last));
            });
        }
        // Nor is the prompt an input bar stands in for.
        if (const std::optional<TextPos> hidden = hiddenFrom(s))
            std::erase_if(found, [&hidden](const TextRange &m) { return *hidden < m.end; });
        return found;
    });
    refresh();

    m_currentMatch = m_matches.empty() ? -1 : int(m_matches.size()) - 1;
    if (!current || m_matches.empty())
        return SearchRefresh::Fresh;
    const auto it = std::lower_bound(m_matches.begin(), m_matches.end(), *current,
                                     [](const TextRange &m, TextPos p) { return m.start < p; });
    m_currentMatch = int(it - m_matches.begin());
    return it != m_matches.end() && it->start == *current ? SearchRefresh::Same : SearchRefresh::Moved;
}

void TerminalWidget::showCurrentMatch()
{
    reportFindSummary();
    if (m_currentMatch < 0 || m_currentMatch >= int(m_matches.size()))
        return;
    const std::uint64_t line = m_matches[std::size_t(m_currentMatch)].start.line;
    const ViewLayout layout = viewLayout();
    if (layout.rowOf(line))
        return;
    // Bring it into view a third of the way down, so context above shows.
    const std::uint64_t position = layout.positionOf(line);
    const std::uint64_t above = std::uint64_t(layout.rows() / 3);
    scrollToPosition(layout, position > above ? position - above : 0);
}

void TerminalWidget::reportFindSummary()
{
    const int index = findCurrentIndex();
    const int total = findMatchCount();
    if (m_findBar)
        m_findBar->setSummary(index, total);
    if (m_findSummary)
        m_findSummary(m_findQuery, index, total);
}

std::vector<TextRange> TerminalWidget::matchesInView(std::uint64_t firstLine, std::uint64_t lastLine) const
{
    std::vector<TextRange> inView;
    const TextPos viewStart{firstLine, 0};
    // Matches do not overlap, so their ends are ordered like their starts.
    auto it = std::upper_bound(m_matches.begin(), m_matches.end(), viewStart,
                               [](TextPos p, const TextRange &m) { return p < m.end; });
    for (; it != m_matches.end() && it->start.line <= lastLine; ++it)
        inView.push_back(*it);
    return inView;
}

} // namespace ovix::engine
