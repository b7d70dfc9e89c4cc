// What the terminal state does with the controls libvterm's screen layer
// cannot judge (it lacks them or gets them wrong), as tables: the screen
// each input leaves, and the replies the program gets.

#include "Engine/Emulator.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace ovix::test {
namespace {

using engine::Emulator;
using engine::ScreenReader;

class Replies : public engine::EmulatorObserver
{
public:
    QByteArray bytes;
    std::vector<std::pair<int, QByteArray>> oscs;
    void reply(const QByteArray &r) override { bytes += r; }
    void otherOsc(int code, const QByteArray &payload) override { oscs.emplace_back(code, payload); }
};

struct ScreenCase {
    const char *name;
    const char *bytes;
    const char *firstRows; // the first two rows' text, joined by a line feed
    int cursorRow;
    int cursorColumn;
    bool cursorVisible = true;
};

std::ostream &operator<<(std::ostream &os, const ScreenCase &c) { return os << c.name; }

class TerminalScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TerminalScreen, LeavesTheExpectedScreen)
{
    const ScreenCase &c = GetParam();
    Emulator e(4, 10, 10);
    e.feed(QByteArray(c.bytes));
    e.read([&](const ScreenReader &r) {
        const std::uint64_t top = r.screenTopLine();
        EXPECT_EQ(r.text({top, 0}, {top + 2, 0}), QString::fromUtf8(c.firstRows) + '\n');
        EXPECT_EQ(r.cursor().row, c.cursorRow);
        EXPECT_EQ(r.cursor().column, c.cursorColumn);
        EXPECT_EQ(r.cursor().visible, c.cursorVisible);
        return 0;
    });
}

const ScreenCase kScreenCases[] = {
    {"dec_special_graphics", "\x1b(0lqk\x1b(Bq", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90q\n", 0, 4},
    {"shift_out_to_g1", "\x1b)0\x0eq\x0fq", "\xe2\x94\x80q\n", 0, 2},
    {"single_shift_to_g2", "\x1b*0\x1bNqq", "\xe2\x94\x80q\n", 0, 2},
    {"british_pound", "\x1b(A#\x1b(B#", "\xc2\xa3#\n", 0, 2},
    // CSI s and u save and restore the cursor as ESC 7 and ESC 8 do.
    {"csi_s_and_u", "\x1b[2;3H\x1b[s\x1b[4;4H\x1b[uX", "\n  X", 1, 3},
    // Before any save, restoring gives the home position and a visible cursor.
    {"restore_before_any_save", "\x1b[3;3H\x1b[?25h\x1b" "8X", "X\n", 0, 1},
    {"left_right_margins", "\x1b[?69h\x1b[3;6s\x1b[1;3Habcdef\x1b[1;3H\x1b[2P", "  cd  ef\n", 0, 2},
    {"repeat", "ab\x1b[3b", "abbbb\n", 0, 5},
    {"insert_mode", "abc\x1b[4h\x1b[1;1HX", "Xabc\n", 0, 1},
    {"newline_mode", "\x1b[20hab\nX", "ab\nX", 1, 1},
    {"c1_in_utf8_is_dropped", "a\xc2\x9b" "1mb", "a1mb\n", 0, 4},
    {"lone_combining_mark_takes_no_column", "\r\xcc\x81", "\xcc\x81\n", 0, 0},
    {"mark_joins_the_glyph_behind_the_cursor", "ab\x1b[1;3H\xcc\x81", "ab\xcc\x81\n", 0, 2},
    {"wide_character_wraps_without_autowrap", "\x1b[?7l\x1b[1;10H\xe6\x97\xa5", "\n\xe6\x97\xa5", 1, 2},
    // A run of ASCII over wide characters: one inside the run is overwritten
    // whole; one cut at either end leaves its other half blank.
    {"ascii_over_a_whole_wide_character", "a\xe6\x97\xa5" "b\rwxyz", "wxyz\n", 0, 4},
    {"ascii_from_a_wide_characters_right_half", "\xe6\x97\xa5" "b\x1b[1;2Hxy", " xy\n", 0, 3},
    {"ascii_up_to_a_wide_characters_left_half", "ab\xe6\x97\xa5" "c\rxyz", "xyz c\n", 0, 3},
    {"soft_reset_keeps_the_screen", "ab\x1b[?25l\x1b[4h\x1b[!pX", "abX\n", 0, 3},
    {"full_reset_clears_and_homes", "ab\x1b[?1049hcd\x1b" "c", "\n", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Controls, TerminalScreen, ::testing::ValuesIn(kScreenCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ReplyCase {
    const char *name;
    const char *bytes;
    const char *reply;
};

std::ostream &operator<<(std::ostream &os, const ReplyCase &c) { return os << c.name; }

class TerminalReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(TerminalReplies, AnswerTheQuery)
{
    Emulator e(4, 10, 10);
    Replies replies;
    e.setObserver(&replies);
    e.feed(QByteArray(GetParam().bytes));
    EXPECT_EQ(replies.bytes, QByteArray(GetParam().reply));
}

const ReplyCase kReplyCases[] = {
    {"primary_device_attributes", "\x1b[c", "\x1b[?1;2c"},
    {"secondary_device_attributes", "\x1b[>c", "\x1b[>0;100;0c"},
    {"status", "\x1b[5n", "\x1b[0n"},
    {"cursor_position", "\x1b[2;3H\x1b[6n\x1b[?6n", "\x1b[2;3R\x1b[?2;3R"},
    {"dec_mode_set_and_reset", "\x1b[?2004h\x1b[?2004$p\x1b[?1$p", "\x1b[?2004;1$y\x1b[?1;2$y"},
    {"dec_mode_unknown", "\x1b[?9999$p", "\x1b[?9999;0$y"},
    {"ansi_mode", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
    {"mouse_mode", "\x1b[?1002h\x1b[?1002$p\x1b[?1000$p", "\x1b[?1002;1$y\x1b[?1000;2$y"},
    {"decrqss_sgr", "\x1b[1;31m\x1bP$qm\x1b\\", "\x1bP1$r0;1;38:5:1m\x1b\\"},
    {"decrqss_margins", "\x1b[2;3r\x1bP$qr\x1b\\", "\x1bP1$r2;3r\x1b\\"},
    {"decrqss_unknown", "\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
};

INSTANTIATE_TEST_SUITE_P(Queries, TerminalReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Shell reports (OSC 777) come out of the same single pass as everything
// else, whole, in stream order, however the bytes were split.
TEST(TerminalState, ShellReportsArriveWholeFromTheSamePass)
{
    const QByteArray bytes = "a\x1b]777;ovix;prompt;0\x07" "b\x1b]777;ovix;cwd;/tmp/x y\x1b\\";
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        Emulator e(4, 10, 10);
        Replies replies;
        e.setObserver(&replies);
        e.feed(bytes.left(cut));
        e.feed(bytes.mid(cut));
        const std::vector<std::pair<int, QByteArray>> expected = {{777, "ovix;prompt;0"}, {777, "ovix;cwd;/tmp/x y"}};
        ASSERT_EQ(replies.oscs, expected) << "cut at " << cut;
    }
}

} // namespace
} // namespace ovix::test
