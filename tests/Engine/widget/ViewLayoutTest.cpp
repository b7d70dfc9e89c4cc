#include "Engine/Widget/ViewLayout.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace ovix::engine::test {
namespace {

// What each row of the view shows: a line's number, a fold in brackets
// (its first line), "-" below the last line.
QString rowsOf(const ViewLayout &layout)
{
    QStringList rows;
    for (int row = 0; row < layout.rows(); ++row) {
        const std::optional<ViewLayout::Place> place = layout.rowAt(row);
        if (!place)
            rows << QStringLiteral("-");
        else if (place->folded)
            rows << QStringLiteral("[%1]").arg(place->line);
        else
            rows << QString::number(place->line);
    }
    return rows.join(u' ');
}

// Lines 100..129 held, ten rows on view: a fold takes one row, the view
// never shows past the last line, and a view scrolled back keeps its top line.
TEST(ViewLayout, FoldsTakeOneRowAndTheEndStaysOnTheLastRow)
{
    struct Case {
        const char *name;
        std::vector<LineFold> folds;
        std::optional<std::uint64_t> scrolledTop;
        const char *rows;
        std::uint64_t lastTop; // the scroll range
    };
    const Case cases[] = {
        {"no folds, following", {}, std::nullopt, "120 121 122 123 124 125 126 127 128 129", 20},
        {"a fold above the view, following", {{110, 119}}, std::nullopt, "120 121 122 123 124 125 126 127 128 129",
         11},
        {"scrolled above a fold", {{110, 119}}, 105, "105 106 107 108 109 [110] 120 121 122 123", 11},
        {"scrolled into a fold: its row on top", {{110, 119}}, 115, "[110] 120 121 122 123 124 125 126 127 128", 11},
        {"scrolled past the end: the last rows", {{110, 119}}, 125, "120 121 122 123 124 125 126 127 128 129", 11},
        {"folds leaving fewer lines than rows", {{101, 128}}, std::nullopt, "100 [101] 129 - - - - - - -", 0},
        {"folds clipped to the held lines and merged",
         {{125, 140}, {90, 102}, {101, 104}},
         std::nullopt,
         "116 117 118 119 120 121 122 123 124 [125]",
         12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ViewLayout layout(100, 130, 10, c.scrolledTop, c.folds);
        EXPECT_EQ(rowsOf(layout), QString::fromLatin1(c.rows));
        EXPECT_EQ(layout.lastTopPosition(), c.lastTop);
    }
}

TEST(ViewLayout, AFoldedLineIsShownOnItsFoldsRow)
{
    const ViewLayout layout(100, 130, 10, 105, {{110, 119}});
    EXPECT_EQ(layout.rowOf(110), 5);
    EXPECT_EQ(layout.rowOf(115), 5);
    EXPECT_EQ(layout.rowOf(119), 5);
    EXPECT_EQ(layout.rowOf(120), 6);
    EXPECT_EQ(layout.rowOf(104), std::nullopt);
    EXPECT_EQ(layout.rowOf(124), std::nullopt);
    EXPECT_EQ(layout.lastShownLine(), 123u);
    EXPECT_TRUE(layout.foldsAny(108, 110));
    EXPECT_FALSE(layout.foldsAny(120, 129));
    // A fold on the last row counts whole.
    EXPECT_EQ(ViewLayout(100, 130, 10, 100, {{109, 125}}).lastShownLine(), 125u);
}

} // namespace
} // namespace ovix::engine::test
