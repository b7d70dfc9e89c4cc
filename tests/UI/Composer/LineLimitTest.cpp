// Text on a few lines of a given width: its own line feeds first, then long
// lines broken at words or anywhere, the last line cut with an ellipsis.

#include "UI/Composer/LineLimit.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QtMath>

#include <gtest/gtest.h>

namespace ovix {
namespace {

TEST(LineLimit, LineFeedsWrappingAndTheEllipsis)
{
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(mono);
    // Ten characters wide however the font rounds its advances: slight
    // hinting leaves them fractional, which whole-pixel metrics cut short.
    const int tenColumns = qCeil(QFontMetricsF(mono).horizontalAdvance(QStringLiteral("0123456789")));
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        QString text;
        int limit;
        QStringList expected;
    };
    const Case cases[] = {
        {"fits", QStringLiteral("ls -la"), 3, {QStringLiteral("ls -la")}},
        {"own line feeds, all shown", QStringLiteral("um\ndois\ntrês"), 3,
         {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")}},
        {"own line feeds, cut", QStringLiteral("um\ndois\ntrês\nquatro"), 3,
         {QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três") + ellipsis}},
        {"a blank line stays", QStringLiteral("um\n\ndois"), 3, {QStringLiteral("um"), QString(), QStringLiteral("dois")}},
        {"a blank line at the cut", QStringLiteral("um\n\ndois"), 2, {QStringLiteral("um"), ellipsis}},
        {"words wrap", QStringLiteral("abc defgh ijk"), 3, {QStringLiteral("abc defgh"), QStringLiteral("ijk")}},
        {"a long word breaks anywhere", QStringLiteral("0123456789abcdefghij"), 3,
         {QStringLiteral("0123456789"), QStringLiteral("abcdefghij")}},
        {"wrapping is cut too", QStringLiteral("0123456789abcdefghij0123456789"), 2,
         {QStringLiteral("0123456789"), QStringLiteral("abcdefghi") + ellipsis}},
    };
    for (const Case &c : cases) {
        const QStringList lines = limitedLines(c.text, mono, tenColumns, c.limit);
        EXPECT_EQ(lines, c.expected) << c.name << ": " << lines.join(u'|').toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), tenColumns) << c.name;
    }
}

} // namespace
} // namespace ovix
