/*
 * Tests that changing an Emulator's width rewraps its rows. Each test feeds bytes, calls resize,
 * then reads the result only through read(), whose lambda gets a ScreenReader and whose value read
 * hands back. The helpers turn rows, the cursor and the character under it into strings and pairs,
 * so that a table of cases can be checked with plain equality. Further tests check that a round of
 * widths gives back the same text, colours and cursor, that semantic marks move with their lines,
 * that a history limit drops the oldest rows, and that the alternate screen is cut rather than
 * rewrapped.
 */
#include "Engine/Emulator.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

using namespace ovix::engine;

namespace {

// Every kept row from the oldest to the last one with text or the cursor,
// joined by '|'; a row that wraps onto the next ends in '>'.
QString allRows(const Emulator &e, bool withColours = false)
{
    // The end is at least one past the cursor's line and grows to the last line with trimmedLength
    // above zero, so blank rows below both are left out. For example, "abcd\r\nefgh\r\n" at width
    // 8 gives "abcd|efgh|": the empty third row is kept only because the cursor sits on it.
    return e.read([withColours](const ScreenReader &r) {
        QStringList rows;
        const std::uint64_t cursorLine = r.screenTopLine() + std::uint64_t(r.cursor().row);
        std::uint64_t end = cursorLine + 1;
        for (std::uint64_t l = r.firstLine(); l < r.endLine(); ++l)
            if (r.trimmedLength(l) > 0)
                end = std::max(end, l + 1);
        for (std::uint64_t l = r.firstLine(); l < end; ++l)
        {
            const Row &row = *r.line(l);
            // The '>' tells a soft wrap from a hard line break, so "abcd>|efgh" is one logical
            // line and "abcd|efgh" is two.
            QString text = r.text({l, 0}, {l, r.columns()}) + (row.has(LineFlag::Wrapped) ? ">" : "");
            // Each cell up to the trimmed length adds its raw fgBits and width, so a comparison
            // also catches lost colours and broken wide/continuation pairs, not only changed text.
            if (withColours)
                for (int c = 0; c < row.trimmedLength(); ++c) {
                    const Cell &cell = row.cells[std::size_t(c)];
                    text += QStringLiteral(" %1/%2").arg(cell.fgBits).arg(cell.width);
                }
            rows << text;
        }
        return rows.join('|');
    });
}

// The row counts from the top of the visible screen, not from the oldest kept line.
std::pair<int, int> cursorOf(const Emulator &e)
{
    return e.read([](const ScreenReader &r) { return std::make_pair(r.cursor().row, r.cursor().column); });
}

// The character under the cursor, or what it waits after.
QString underCursor(const Emulator &e)
{
    // The cursor's absolute line is screenTopLine plus its screen row; the text read is the one
    // column starting at the cursor's column.
    return e.read([](const ScreenReader &r) {
        const std::uint64_t l = r.screenTopLine() + std::uint64_t(r.cursor().row);
        return r.text({l, r.cursor().column}, {l, r.cursor().column + 1});
    });
}

// One reflow case: text is fed at width, the screen is resized to newWidth, and rows and the
// cursor are then expected as given.
struct ReflowCase {
    const char *name;
    const char *text;
    int width;
    int newWidth;
    const char *rows;
    int cursorRow;
    int cursorColumn;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const ReflowCase &c) { return os << c.name; }

class Reflow : public ::testing::TestWithParam<ReflowCase> {};

// Five rows and a history of 100 stay fixed, so each difference comes only from the change of
// width.
TEST_P(Reflow, RewrapsRowsAndKeepsTheCursorOnItsText)
{
    const ReflowCase &c = GetParam();
    Emulator e(5, c.width, 100);
    e.feed(QByteArray(c.text));
    e.resize(5, c.newWidth);
    EXPECT_EQ(allRows(e).toStdString(), c.rows);
    EXPECT_EQ(cursorOf(e), std::make_pair(c.cursorRow, c.cursorColumn));
}

// Worked case: in "hello world\x1b[3D" at width 20 the cursor stops on the 'r' at column 8. At
// width 5 the line splits into "hello", " worl" and "d", and the 'r' becomes column 3 of row 1. A
// cursor waiting after a full row of 6 becomes column 6 once the screen is 8 wide.
const ReflowCase kReflowCases[] = {
    {"narrowing_splits_a_line", "abcdefgh", 10, 4, "abcd>|efgh", 1, 3},
    {"widening_joins_wrapped_rows", "abcdefghij", 4, 6, "abcdef>|ghij", 1, 4},
    {"a_line_filling_the_new_width_keeps_the_cursor_waiting", "abcdefghij", 4, 10, "abcdefghij", 0, 9},
    {"hard_line_breaks_are_never_joined", "abcde\r\nfg", 5, 10, "abcde|fg", 1, 2},
    {"a_full_row_ended_by_a_line_feed_stays_apart", "abcd\r\nefgh\r\n", 4, 8, "abcd|efgh|", 2, 0},
    {"the_cursor_stays_on_its_character", "hello world\x1b[3D", 20, 5, "hello>| worl>|d", 1, 3},
    {"a_waiting_cursor_moves_past_its_character", "abcdef", 6, 8, "abcdef", 0, 6},
    {"a_waiting_cursor_stays_waiting_at_the_new_edge", "abcdef", 6, 3, "abc>|def", 1, 2},
    {"a_wide_character_that_does_not_fit_moves_whole",
     "abc\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", 10, 4, "abc>|\xe4\xb8\xad\xe6\x96\x87>|\xe5\xad\x97", 2, 2},
    {"the_gap_before_a_pushed_wide_character_closes", "ab\xe4\xb8\xad\xe6\x96\x87", 5, 10,
     "ab\xe4\xb8\xad\xe6\x96\x87", 0, 6},
    {"a_narrower_screen_pushes_the_top_into_the_history", "1234567890\r\nabcdefghij\r\nkl\r\nxyz", 10, 5,
     "12345>|67890|abcde>|fghij|kl|xyz", 4, 3},
    {"a_line_longer_than_the_screen_scrolls_into_the_history", "123456789012", 12, 2, "12>|34>|56>|78>|90>|12",
     4, 1},
    {"blank_rows_under_the_cursor_give_way", "abcdefgh\r\n", 8, 2, "ab>|cd>|ef>|gh|", 4, 0},
    {"one_column", "ab\r\nc", 5, 1, "a>|b|c", 2, 0},
    {"a_double_width_row_keeps_its_place", "ab\x1b#6\r\ncdefgh", 4, 2, "ab|cd>|ef>|gh", 3, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Reflow, ::testing::ValuesIn(kReflowCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A shell's worth of output, with history, colours, wide and combining
// characters, and a cursor moved back onto its line.
const char *const kSession =
    "first line, long enough to wrap more than once at a narrow width\r\n"
    "short\r\n"
    "\x1b[31mred text that runs on and on past the edge\x1b[m\r\n"
    "\r\n"
    "\xe4\xb8\xad\xe6\x96\x87 wide \xe5\xad\x97\xe7\xac\xa6 and e\xcc\x81 marked, then more words to wrap\r\n"
    "0123456789012345678901234567890123456789\r\n"
    "last line\r\n"
    "$ a command being typed\x1b[5D";

// The session's cursor ends on the 't' of "typed": the line is 23 characters long, and 5 columns
// left of 23 is column 18.
TEST(ReflowRoundTrip, NarrowingAndWideningGivesBackTheSameLines)
{
    Emulator e(6, 30, 1000);
    e.feed(QByteArray(kSession));
    const QString rows = allRows(e, true);
    const auto cursor = cursorOf(e);
    const QString under = underCursor(e);
    ASSERT_EQ(under, "t");
    // Joining wrapped rows gives the logical lines whatever the width, so the text must not change
    // across resizes.
    const auto joined = [](const Emulator &em) {
        return em.read([](const ScreenReader &r) {
            return r.textJoiningWraps({r.firstLine(), 0}, {r.endLine(), 0}).trimmed();
        });
    };
    const QString text = joined(e);

    // Each resize starts from the previous reflowed state, not from the original. Widths of 1 and
    // 2 go narrower than a wide character, and 45 goes wider than any line.
    for (const int width : {7, 1, 2, 13, 45, 4}) {
        SCOPED_TRACE(width);
        e.resize(6, width);
        EXPECT_EQ(joined(e).toStdString(), text.toStdString());
        EXPECT_EQ(underCursor(e), under);
        // 33 red characters are expected, the red line's letters without its spaces; every one
        // must keep its colour through every width.
        e.read([](const ScreenReader &r) {
            int red = 0;
            for (std::uint64_t l = r.firstLine(); l < r.endLine(); ++l)
                for (const Cell &c : r.line(l)->cells)
                    red += c.fg() == Color::indexed(1) && c.ch != ' ' && c.ch != 0;
            EXPECT_EQ(red, int(QString("redtextthatrunsonandonpasttheedge").size())) << "cells keep their colours";
            return 0;
        });
    }
    // Back at the first width, rows with colours and the cursor must match the baseline exactly,
    // so six reflows lost nothing.
    e.resize(6, 30);
    EXPECT_EQ(allRows(e, true).toStdString(), rows.toStdString());
    EXPECT_EQ(cursorOf(e), cursor);

    // Typing goes on where it left off.
    e.feed("X");
    // 'X' replaced the 't' at column 18, so the cursor kept both its line and its column.
    e.read([](const ScreenReader &r) {
        const std::uint64_t l = r.screenTopLine() + std::uint64_t(r.cursor().row);
        EXPECT_EQ(r.text({l, 0}, {l, r.columns()}), "$ a command being Xyped");
        return 0;
    });
}

// Marks stay on the characters they were put at, and the prompt's line
// reads the same from them.
TEST(ReflowMarks, MarksMoveWithTheirLines)
{
    // OSC 133 A, B, C and D set marks at the prompt, the command, the output and the end. Six
    // marks result, and the last B sits where the cursor waits after "$ ".
    Emulator e(4, 40, 100);
    e.feed("\x1b]133;A\x07$ \x1b]133;B\x07" "echo a long argument that wraps\r\n\x1b]133;C\x07"
           "a long argument that wraps\r\n\x1b]133;D;0\x07\x1b]133;A\x07$ \x1b]133;B\x07");
    const auto textAtMarks = [&] {
        return e.read([](const ScreenReader &r) {
            QStringList out;
            for (const SemanticMark &m : r.marks())
                out << r.textJoiningWraps({m.line, m.column}, {r.endLine(), 0}).section('\n', 0, 0);
            return out;
        });
    };
    const QStringList before = textAtMarks();
    ASSERT_EQ(before, QStringList({"$ echo a long argument that wraps", "echo a long argument that wraps",
                                   "a long argument that wraps", "$", "$", ""}));
    // After each width the marks must stay in line order, and the last one must still be at the
    // cursor.
    for (const int width : {9, 3, 40, 17}) {
        SCOPED_TRACE(width);
        e.resize(4, width);
        EXPECT_EQ(textAtMarks(), before);
        e.read([](const ScreenReader &r) {
            const auto &marks = r.marks();
            EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end(),
                                       [](const SemanticMark &a, const SemanticMark &b) { return a.line < b.line; }));
            const SemanticMark &last = marks.back();
            EXPECT_EQ(last.line, r.screenTopLine() + std::uint64_t(r.cursor().row));
            EXPECT_EQ(last.column, r.cursor().column) << "the command starts at the cursor";
            return 0;
        });
    }
}

// Narrowing makes more rows than the history holds: the oldest drop off the
// top, line numbers go on from there, and marks leave with their lines.
TEST(ReflowHistory, LinesBeyondTheLimitDropOffTheTop)
{
    Emulator e(2, 10, 3);
    e.feed("\x1b]133;A\x07" "aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc\r\n\x1b]133;A\x07" "dd");
    ASSERT_EQ(e.read([](const ScreenReader &r) { return r.firstLine(); }), 0u);
    e.resize(2, 5);
    e.read([](const ScreenReader &r) {
        EXPECT_EQ(r.screenTopLine() - r.firstLine(), 3u);
        EXPECT_EQ(r.firstLine(), 2u) << "seven rows kept as five: the two oldest dropped";
        EXPECT_EQ(r.text({r.firstLine(), 0}, {r.endLine(), 0}), "bbbbb\nbbbbb\nccccc\nccccc\ndd\n");
        EXPECT_EQ(r.expiredMarkGroup(), 1u);
        EXPECT_EQ(r.marks().size(), 1u);
        EXPECT_EQ(r.marks()[0].line, r.screenTopLine() + 1);
        return 0;
    });
}

// Full-screen programs draw their own layout: the alternate screen is cut or
// padded, never re-wrapped, while the normal screen under it is reflowed.
TEST(ReflowAlternate, TheAlternateScreenIsNotReflowed)
{
    // The normal screen holds "0123456789$ " wrapped at 5, with the cursor after "$ ". The
    // alternate screen's "abcdefghij" stays as two 5-column rows when widened and is cut to
    // "abc"/"fgh" at width 3. After leaving at width 15, the normal line is joined again, with the
    // cursor at column 12, right after "$ ".
    Emulator e(4, 5, 100);
    e.feed("0123456789$ \x1b[?1049h\x1b[Habcdefghij");
    e.resize(4, 10);
    EXPECT_EQ(allRows(e), "abcde>|fghij");
    e.resize(4, 3);
    EXPECT_EQ(allRows(e), "abc>|fgh");
    e.resize(4, 15);
    e.feed("\x1b[?1049l");
    EXPECT_EQ(allRows(e), "0123456789$");
    EXPECT_EQ(cursorOf(e), std::make_pair(0, 12)) << "back after the prompt";
}

} // namespace
