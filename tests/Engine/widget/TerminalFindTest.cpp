#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

// 30 lines on a 10-row screen: "needle" on every third line, so matches sit
// in the history and on the screen.
void feedLines(Terminal &t)
{
    for (int i = 0; i < 30; ++i)
        t->feed(QStringLiteral("line %1%2\r\n").arg(i).arg(i % 3 == 0 ? " NeEdLe" : "").toUtf8());
}

TEST(TerminalFind, CountsMatchesInHistoryAndScreen)
{
    Terminal t(40, 10);
    feedLines(t);
    std::vector<std::pair<int, int>> summaries;
    QStringList queries;
    t->setFindSummaryCallback([&](const QString &query, int index, int total) {
        queries.append(query);
        summaries.emplace_back(index, total);
    });

    t->findText(QStringLiteral("needle"));
    EXPECT_EQ(t->findMatchCount(), 10);
    ASSERT_FALSE(summaries.empty());
    EXPECT_EQ(summaries.back(), std::pair(1, 10)) << "the newest match first";

    // Only the lines the provider names are searched, until the scope is reset.
    t->setFindRowRangeProvider([] { return std::optional(std::pair<std::uint64_t, std::uint64_t>(0, 9)); });
    t->findText(QStringLiteral("needle"));
    EXPECT_EQ(t->findMatchCount(), 4);
    EXPECT_EQ(summaries.back(), std::pair(1, 4));
    t->findText(QStringLiteral("no such text"));
    EXPECT_EQ(summaries.back(), std::pair(0, 0));
    EXPECT_EQ(queries.back(), QStringLiteral("no such text"));

    // Resetting tells the listener of an empty query once, then drops it.
    const qsizetype heard = queries.size();
    t->findText(QStringLiteral("needle"));
    t->resetFindScope();
    EXPECT_EQ(t->findMatchCount(), 10);
    ASSERT_EQ(queries.size(), heard + 2);
    EXPECT_EQ(queries.back(), QString());
    t->findText(QStringLiteral("needle"));
    EXPECT_EQ(queries.size(), heard + 2);
}

TEST(TerminalFind, StepsThroughMatchesAndScrollsToThem)
{
    Terminal t(40, 10);
    feedLines(t);
    t->findText(QStringLiteral("needle"));
    t->findNext();
    EXPECT_EQ(t->findCurrentIndex(), 2);
    t->findPrevious();
    t->findPrevious();
    EXPECT_EQ(t->findCurrentIndex(), 10) << "wraps to the oldest";
    // The oldest match is on line 0, in the history: it is brought into view.
    const std::uint64_t top = t.viewportTop();
    EXPECT_EQ(top, 0u);
    t->findNext();
    EXPECT_EQ(t->findCurrentIndex(), 1) << "and back around to the newest";
}

TEST(TerminalFind, MatchesRunOnAcrossWrappedRows)
{
    Terminal t(10, 4);
    t->feed("abcdefgnee" "dle and more\r\n");
    t->findText(QStringLiteral("needle"));
    EXPECT_EQ(t->findMatchCount(), 1);
}

TEST(TerminalFind, BarShowsTheSummaryInPortuguese)
{
    Terminal t(60, 10);
    feedLines(t);
    t->showFindBar();
    auto *query = t->findChild<QLineEdit *>();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->placeholderText(), QStringLiteral("Buscar"));

    query->setText(QStringLiteral("needle"));
    EXPECT_EQ(t->findMatchCount(), 10);
    const auto labels = t->findChildren<QLabel *>();
    const auto hasText = [&](const QString &text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == text; });
    };
    EXPECT_TRUE(hasText(QStringLiteral("1 de 10")));
    query->setText(QStringLiteral("nothing here"));
    EXPECT_TRUE(hasText(QStringLiteral("Nenhum resultado")));

    t->hideFindBar();
    EXPECT_FALSE(t->isFindBarVisible());
}

} // namespace
} // namespace ovix::engine::test
