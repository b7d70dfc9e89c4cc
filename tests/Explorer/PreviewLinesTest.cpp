/*
 * Checks that PreviewLines::of breaks only lines longer than kLimit, leaving text with no such
 * line identical, and that breaking loses nothing.
 */
#include "Explorer/PreviewLines.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace ovix {
namespace {

// For broken text, each original line is rebuilt by joining consecutive output pieces until it
// reaches the original length. Every piece must fit within kLimit and none may end on a high
// surrogate, so a surrogate pair at the cut is never split. The final count check rules out extra
// pieces.
TEST(PreviewLinesTest, LongLinesAreBrokenAndNothingIsLost)
{
    const QString limit(PreviewLines::kLimit, u'x');
    struct Case {
        const char *name;
        QString text;
        bool broken;
    };
    const Case cases[] = {
        {"short lines", QStringLiteral("a\nb\n\nc\n"), false},
        {"exactly the limit", limit + u'\n' + limit, false},
        {"one over", limit + u'y', true},
        {"a 1 MiB single line", QString(1048576, u'z'), true},
        {"long among short", QStringLiteral("um\n") + QString(2500, u'q') + QStringLiteral("\n\nfim\n"), true},
        {"a pair across the cut", QString(PreviewLines::kLimit - 1, u'x') + QString::fromUtf8("😀") + u'y', true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewLines lines = PreviewLines::of(c.text);
        EXPECT_EQ(lines.broken, c.broken);
        if (!c.broken) {
            EXPECT_EQ(lines.text, c.text);
            continue;
        }
        const QStringList shown = lines.text.split(u'\n');
        const QStringList original = c.text.split(u'\n');
        qsizetype at = 0;
        for (const QString &line : original) {
            // Each line is its pieces, in order, none over the limit and
            // none ending in half a pair.
            QString joined;
            // A do-while, so an empty original line still consumes its one empty piece.
            do {
                ASSERT_LT(at, shown.size());
                const QString &piece = shown.at(at++);
                EXPECT_LE(piece.size(), PreviewLines::kLimit);
                EXPECT_FALSE(!piece.isEmpty() && piece.back().isHighSurrogate());
                joined += piece;
            } while (joined.size() < line.size());
            EXPECT_EQ(joined, line);
        }
        EXPECT_EQ(at, shown.size());
    }
}

} // namespace
} // namespace ovix
