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
    // Text wraps at the right margin to the left one; DCH moves only what
    // lies inside the margins.
    {"left_right_margins", "\x1b[?69h\x1b[3;6s\x1b[1;3Habcdef\x1b[1;3H\x1b[2P", "  cd\n  ef", 0, 2},
    {"decaln_homes_and_drops_margins", "\x1b[2;3r\x1b[?6h\x1b[2;2H\x1b#8\x1b[2Ax", "xEEEEEEEEE\nEEEEEEEEEE", 0, 1},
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
    // Mode 47 switches screens, keeping the cursor, clearing neither.
    // Backspace from a pending wrap with reverse wraparound stays on the
    // last column and drops the wrap.
    {"reverse_wrap_backspace_from_pending_wrap", "\x1b[?45h0123456789\bX", "012345678X\n", 0, 9},
    {"mode_47_leaves_the_normal_screen_alone", "X\x1b[?47hALT\x1b[?47l", "X\n", 0, 4},
    {"mode_47_keeps_the_alternate_screen", "\x1b[?47hA\x1b[?47l\x1b[?47h", "A\n", 0, 1},
    {"mode_47_leaves_1049_without_restoring", "a\x1b[?1049hb\x1b[?47lc\x1b[?1049ld", "adc\n", 0, 2},
    {"mode_1049_inside_47_restores_the_normal_save", "a\x1b[?47hb\x1b[?1049hc\x1b[?1049ld\x1b[?47l", "d\n", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Controls, TerminalScreen, ::testing::ValuesIn(kScreenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Cursor motion against the margins, on a 4x10 screen, as xterm moves:
// relative moves stop at the margin the cursor starts inside of, else at
// the screen's edge; CR, BS and tabs likewise. (libvterm 0.1.4 clamps to
// the screen outside origin mode, so these are not oracle cases.)
struct MotionCase {
    const char *name;
    const char *bytes;
    int row;
    int column;
};

std::ostream &operator<<(std::ostream &os, const MotionCase &c) { return os << c.name; }

class TerminalMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(TerminalMotion, StopsWhereXtermStops)
{
    Emulator e(4, 10, 10);
    e.feed(QByteArray(GetParam().bytes));
    const auto cursor = e.read([](const ScreenReader &r) { return r.cursor(); });
    EXPECT_EQ(cursor.row, GetParam().row);
    EXPECT_EQ(cursor.column, GetParam().column);
}

#define LRM "\x1b[?69h\x1b[3;6s" // columns 3 to 6
const MotionCase kMotionCases[] = {
    {"cud_inside_region_stops_at_bottom_margin", "\x1b[2;3r\x1b[2;1H\x1b[99B", 2, 0},
    {"cud_below_region_goes_to_screen_bottom", "\x1b[1;2r\x1b[3;1H\x1b[99B", 3, 0},
    {"cud_above_region_stops_at_its_bottom", "\x1b[2;3r\x1b[1;1H\x1b[99B", 2, 0},
    {"cuu_inside_region_stops_at_top_margin", "\x1b[2;4r\x1b[4;1H\x1b[99A", 1, 0},
    {"cuu_above_region_goes_to_screen_top", "\x1b[3;4r\x1b[2;1H\x1b[99A", 0, 0},
    {"cnl_stops_at_bottom_margin", "\x1b[1;3r\x1b[1;5H\x1b[9E", 2, 0},
    {"cpl_stops_at_top_margin", "\x1b[2;4r\x1b[4;5H\x1b[9F", 1, 0},
    {"vpr_stops_at_bottom_margin", "\x1b[1;2r\x1b[1;1H\x1b[9e", 1, 0},
    {"lf_below_region_stays_on_last_row", "\x1b[1;2r\x1b[4;1H\n", 3, 0},
    {"crossed_margins_are_ignored", "\x1b[2;3r\x1b[3;2r\x1b[3;1H\x1b[9B", 2, 0},
    {"cr_goes_to_left_margin", LRM "\x1b[1;5H\r", 0, 2},
    {"cr_left_of_margin_goes_to_column_one", LRM "\x1b[1;2H\r", 0, 0},
    {"cub_stops_at_left_margin", LRM "\x1b[1;5H\x1b[9D", 0, 2},
    {"bs_stops_at_left_margin", LRM "\x1b[1;3H\b", 0, 2},
    {"cuf_stops_at_right_margin", LRM "\x1b[1;4H\x1b[9C", 0, 5},
    {"cuf_right_of_margin_goes_to_screen_edge", LRM "\x1b[1;8H\x1b[9C", 0, 9},
    {"cht_stops_at_right_margin", LRM "\x1b[1;3H\x1b[3I", 0, 5},
    {"cbt_goes_past_the_left_margin", LRM "\x1b[1;6H\x1b[3Z", 0, 0},
    {"cbt_from_left_of_the_margin", LRM "\x1b[1;2H\x1b[Z", 0, 0},
    {"nel_right_of_margin_goes_to_left_margin", LRM "\x1b[1;8H\x1b" "E", 1, 2},
    {"ind_at_bottom_margin_outside_columns_stays", LRM "\x1b[2;3r\x1b[3;8H\x1b" "D", 2, 7},
    {"ri_at_top_margin_outside_columns_stays", LRM "\x1b[2;3r\x1b[2;8H\x1b" "M", 1, 7},
    {"ind_below_the_region_on_the_last_row_stays", "\x1b[2;3r\x1b[4;5H\x1b" "D", 3, 4},
    {"decbi_inside_margins_steps_back", LRM "\x1b[2;5H\x1b" "6", 1, 3},
    {"decbi_at_column_one_stays", "\x1b[2;1H\x1b" "6", 1, 0},
    {"decfi_right_of_margin_steps_forward", LRM "\x1b[2;8H\x1b" "9", 1, 8},
    {"decfi_at_the_last_column_stays", "\x1b[2;10H\x1b" "9", 1, 9},
    {"cnl_goes_to_left_margin", LRM "\x1b[1;5H\x1b[E", 1, 2},
    {"nel_goes_to_left_margin", LRM "\x1b[1;5H\x1b" "E", 1, 2},
    {"decslrm_crossed_is_ignored", LRM "\x1b[6;3s\x1b[1;4H\x1b[9C", 0, 5},
    {"origin_cup_is_relative_to_margins", LRM "\x1b[2;3r\x1b[?6h\x1b[1;1H", 1, 2},
    {"origin_cha_is_relative_to_left_margin", LRM "\x1b[?6h\x1b[2G", 0, 3},
    {"origin_vpa_stops_at_bottom_margin", "\x1b[2;3r\x1b[?6h\x1b[9d", 2, 0},
    {"origin_hpa_stops_at_right_margin", LRM "\x1b[?6h\x1b[9`", 0, 5},
    {"huge_margins_fit_the_screen", "\x1b[2;999999r\x1b[9;1H\x1b[99A\x1b[99B", 3, 0},
};

// Reverse wraparound (mode 45, with autowrap): moving back past the left
// edge goes on from the end of the row above, counted over the whole
// screen; from the top margin's first column it goes to the bottom
// margin's end. Positions as xterm reports them.
#define RW "\x1b[?45h"
const MotionCase kReverseWrapCases[] = {
    {"bs_without_the_mode_stays", "\x1b[2;1H\b", 1, 0},
    {"bs_goes_to_the_row_above", RW "\x1b[2;1H\b", 0, 9},
    {"bs_from_home_goes_to_the_bottom", RW "\x1b[1;1H\b", 3, 9},
    {"bs_needs_autowrap", RW "\x1b[?7l\x1b[2;1H\b", 1, 0},
    {"mode_1045_alone_does_not_wrap", "\x1b[?1045h\x1b[2;1H\b", 1, 0},
    {"cub_counts_across_rows", RW "\x1b[3;5H\x1b[17D", 0, 7},
    {"cub_goes_round_from_top_to_bottom", RW "\x1b[3;5H\x1b[25D", 3, 9},
    {"cub_from_home_stops_at_the_bottom_end", RW "\x1b[1;1H\x1b[5D", 3, 9},
    {"pending_wrap_takes_one_step", RW "0123456789\x1b[2D", 0, 8},
    {"top_margin_goes_to_bottom_margin", RW "\x1b[2;3r\x1b[2;1H\b", 2, 9},
    {"inside_region_goes_up", RW "\x1b[2;3r\x1b[3;1H\b", 1, 9},
    {"cub_crosses_the_top_margin", RW "\x1b[2;3r\x1b[3;5H\x1b[17D", 0, 7},
    {"below_region_counts_the_screen", RW "\x1b[2;3r\x1b[4;1H\x1b[25D", 0, 5},
    {"left_right_margins_bound_the_rows", RW LRM "\x1b[2;3H\x1b[3D", 0, 3},
    {"left_of_the_margin_stops_at_column_one", RW LRM "\x1b[2;2H\b", 1, 0},
    {"top_left_margin_corner_goes_to_bottom_right_margin", RW LRM "\x1b[1;3H\b", 3, 5},
    {"reset_turns_it_off", RW "\x1b[!p\x1b[2;1H\b", 1, 0},
};
#undef RW

INSTANTIATE_TEST_SUITE_P(ReverseWrap, TerminalMotion, ::testing::ValuesIn(kReverseWrapCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Margins, TerminalMotion, ::testing::ValuesIn(kMotionCases),
                         [](const auto &info) { return std::string(info.param.name); });

#undef LRM

// Inside left and right margins: scrolling moves only the rectangle, text
// wraps at the right margin, ICH, DCH and IL act only inside. The rows'
// text on a 4x10 screen, joined by line feeds.
struct RectCase {
    const char *name;
    const char *bytes;
    const char *rows;
};

std::ostream &operator<<(std::ostream &os, const RectCase &c) { return os << c.name; }

class TerminalRectangle : public ::testing::TestWithParam<RectCase> {};

TEST_P(TerminalRectangle, TouchesOnlyTheMargins)
{
    Emulator e(4, 10, 10);
    e.feed(QByteArray("0123456789\r\nabcdefghij\r\nABCDEFGHIJ\r\nklmnopqrst\x1b[?69h\x1b[3;6s\x1b[2;4r"));
    e.feed(QByteArray(GetParam().bytes));
    const QString text = e.read([](const ScreenReader &r) {
        return r.text({r.screenTopLine(), 0}, {r.endLine(), 0});
    });
    EXPECT_EQ(text, QString::fromUtf8(GetParam().rows) + '\n');
}

const RectCase kRectCases[] = {
    {"lf_at_bottom_margin_scrolls_the_rectangle", "\x1b[4;4H\n",
     "0123456789\nabCDEFghij\nABmnopGHIJ\nkl    qrst"},
    {"ri_at_top_margin_scrolls_the_rectangle", "\x1b[2;4H\x1bM",
     "0123456789\nab    ghij\nABcdefGHIJ\nklCDEFqrst"},
    {"lf_outside_left_right_margins_does_not_scroll", "\x1b[4;8H\n",
     "0123456789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst"},
    {"su_scrolls_the_rectangle", "\x1b[S",
     "0123456789\nabCDEFghij\nABmnopGHIJ\nkl    qrst"},
    {"ich_inside_margins", "\x1b[2;4H\x1b[2@",
     "0123456789\nabc  dghij\nABCDEFGHIJ\nklmnopqrst"},
    {"ich_outside_margins_does_nothing", "\x1b[2;8H\x1b[2@",
     "0123456789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst"},
    {"dch_above_the_region_inside_margins", "\x1b[1;3H\x1b[P",
     "01345 6789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst"},
    {"il_moves_the_rectangle_down", "\x1b[3;3H\x1b[L",
     "0123456789\nabcdefghij\nAB    GHIJ\nklCDEFqrst"},
    {"autowrap_at_right_margin", "\x1b[2;5HXYZ",
     "0123456789\nabcdXYghij\nABZDEFGHIJ\nklmnopqrst"},
    {"ech_is_not_held_by_margins", "\x1b[2;5H\x1b[4X",
     "0123456789\nabcd    ij\nABCDEFGHIJ\nklmnopqrst"},
    // DECBI and DECFI at the margins shift the rectangle sideways.
    {"decbi_at_left_margin_shifts_right", "\x1b[2;3H\x1b" "6",
     "0123456789\nab cdeghij\nAB CDEGHIJ\nkl mnoqrst"},
    {"decfi_at_right_margin_shifts_left", "\x1b[2;6H\x1b" "9",
     "0123456789\nabdef ghij\nABDEF GHIJ\nklnop qrst"},
    {"decbi_above_the_region_does_nothing", "\x1b[1;3H\x1b" "6",
     "0123456789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst"},
    {"decfi_right_of_margin_moves_only", "\x1b[2;8H\x1b" "9",
     "0123456789\nabcdefghij\nABCDEFGHIJ\nklmnopqrst"},
};

INSTANTIATE_TEST_SUITE_P(Margins, TerminalRectangle, ::testing::ValuesIn(kRectCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each screen keeps its own saved cursor; the one mode 1049 saves is the
// normal screen's. Soft and full resets forget the saves.
TEST(TerminalState, EachScreenKeepsItsOwnSavedCursor)
{
    const struct {
        const char *name;
        const char *bytes;
        int row;
        int column;
    } cases[] = {
        {"alternate_save_does_not_touch_normal", "\x1b[2;2H\x1b[?1049h\x1b[4;4H\x1b" "7\x1b[?1049l", 1, 1},
        {"normal_save_survives_a_visit", "\x1b[3;3H\x1b" "7\x1b[?1047h\x1b[1;5H\x1b" "7\x1b[?1047l\x1b" "8", 2, 2},
        {"alternate_restores_its_own", "\x1b[3;3H\x1b" "7\x1b[?1047h\x1b[1;5H\x1b[s\x1b[4;1H\x1b[u", 0, 4},
        {"alternate_before_any_save_restores_home", "\x1b[3;3H\x1b" "7\x1b[?1047h\x1b[4;4H\x1b" "8", 0, 0},
        {"soft_reset_forgets_the_save", "\x1b[3;3H\x1b" "7\x1b[!p\x1b[4;4H\x1b" "8", 0, 0},
        {"full_reset_forgets_the_save", "\x1b[3;3H\x1b" "7\x1b" "c\x1b[4;4H\x1b" "8", 0, 0},
    };
    for (const auto &c : cases) {
        Emulator e(4, 10, 10);
        e.feed(QByteArray(c.bytes));
        const auto cursor = e.read([](const ScreenReader &r) { return r.cursor(); });
        EXPECT_EQ(cursor.row, c.row) << c.name;
        EXPECT_EQ(cursor.column, c.column) << c.name;
    }
}

// A soft reset gives the default pen back to the next restore.
TEST(TerminalState, SoftResetRestoresTheDefaultPen)
{
    Emulator e(4, 10, 10);
    e.feed(QByteArray("\x1b[1;31m\x1b" "7\x1b[!p\x1b[32m\x1b" "8x"));
    const bool plain = e.read([](const ScreenReader &r) {
        const engine::Cell &c = r.screenRow(0)->cells[0];
        return !c.bold && c.fg() == engine::Cell().fg();
    });
    EXPECT_TRUE(plain);
}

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
    {"cursor_position_in_origin_mode", "\x1b[2;4r\x1b[?69h\x1b[3;8s\x1b[?6h\x1b[2;3H\x1b[6n\x1b[?6n",
     "\x1b[2;3R\x1b[?2;3R"},
    {"cursor_position_after_origin_mode", "\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[?6l\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
    {"dec_mode_set_and_reset", "\x1b[?2004h\x1b[?2004$p\x1b[?1$p", "\x1b[?2004;1$y\x1b[?1;2$y"},
    {"dec_mode_unknown", "\x1b[?9999$p", "\x1b[?9999;0$y"},
    {"ansi_mode", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
    {"mouse_mode", "\x1b[?1002h\x1b[?1002$p\x1b[?1000$p", "\x1b[?1002;1$y\x1b[?1000;2$y"},
    {"decrqss_sgr", "\x1b[1;31m\x1bP$qm\x1b\\", "\x1bP1$r0;1;38:5:1m\x1b\\"},
    {"decrqss_margins", "\x1b[2;3r\x1bP$qr\x1b\\", "\x1bP1$r2;3r\x1b\\"},
    {"decrqss_unknown", "\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
    {"text_area_in_characters", "\x1b[18t", "\x1b[8;4;10t"},
    {"screen_in_characters", "\x1b[19t", "\x1b[9;4;10t"},
    {"pixel_sizes_unknown_stay_unanswered", "\x1b[14t\x1b[15t\x1b[16t", ""},
    // Titles are not echoed back, and the window is not moved or resized.
    {"title_reports_stay_unanswered", "\x1b]2;x\x07\x1b[20t\x1b[21t\x1b[8;50;50t\x1b[3;9;9t\x1b[999999t", ""},
    {"ansi_mode_keyboard_action_reset", "\x1b[2h\x1b[2$p", "\x1b[2;2$y"},
    {"ansi_modes_xterm_keeps_reset",
     "\x1b[1$p\x1b[5$p\x1b[7$p\x1b[10$p\x1b[11$p\x1b[13$p\x1b[14$p\x1b[15$p\x1b[16$p\x1b[17$p\x1b[18$p\x1b[19$p",
     "\x1b[1;4$y\x1b[5;4$y\x1b[7;4$y\x1b[10;4$y\x1b[11;4$y\x1b[13;4$y\x1b[14;4$y\x1b[15;4$y\x1b[16;4$y"
     "\x1b[17;4$y\x1b[18;4$y\x1b[19;4$y"},
    {"ansi_send_receive_and_control_display", "\x1b[12$p\x1b[3$p", "\x1b[12;1$y\x1b[3;2$y"},
    {"dec_modes_reset_by_default",
     "\x1b[?4$p\x1b[?18$p\x1b[?19$p\x1b[?42$p\x1b[?45$p\x1b[?47$p\x1b[?66$p\x1b[?67$p\x1b[?1045$p\x1b[?1048$p",
     "\x1b[?4;2$y\x1b[?18;2$y\x1b[?19;2$y\x1b[?42;2$y\x1b[?45;2$y\x1b[?47;2$y\x1b[?66;2$y\x1b[?67;2$y"
     "\x1b[?1045;2$y\x1b[?1048;1$y"},
    {"dec_modes_once_set", "\x1b[?45h\x1b[?1045h\x1b[?47h\x1b=\x1b[?45$p\x1b[?1045$p\x1b[?47$p\x1b[?1049$p\x1b[?66$p",
     "\x1b[?45;1$y\x1b[?1045;1$y\x1b[?47;1$y\x1b[?1049;1$y\x1b[?66;1$y"},
    {"keypad_mode_66_is_escape_equals", "\x1b[?66h\x1b>\x1b[?66$p\x1b[?66h\x1b[?66$p", "\x1b[?66;2$y\x1b[?66;1$y"},
    // A terminal with no printer, locator, macros or sessions.
    {"dec_status_reports",
     "\x1b[?15n\x1b[?25n\x1b[?26n\x1b[?55n\x1b[?56n\x1b[?62n\x1b[?63;7n\x1b[?75n\x1b[?85n\x1b[?99n",
     "\x1b[?13n\x1b[?20n\x1b[?27;1;0;0n\x1b[?50n\x1b[?57;0n\x1b[0000*{\x1bP7!~0000\x1b\\\x1b[?70n\x1b[?83n"},
    {"decid_answers_as_da1", "\x1bZ", "\x1b[?1;2c"},
    {"decrqss_levels_and_page",
     "\x1bP$q\"p\x1b\\\x1bP$qt\x1b\\\x1bP$q*|\x1b\\\x1bP$q$|\x1b\\\x1bP$q$}\x1b\\\x1bP$q$~\x1b\\",
     "\x1bP1$r61\"p\x1b\\\x1bP1$r4t\x1b\\\x1bP1$r4*|\x1b\\\x1bP1$r10$|\x1b\\\x1bP1$r0$}\x1b\\"
     "\x1bP1$r0$~\x1b\\"},
    {"decrqss_cursor_style_and_protection", "\x1b[5 q\x1b[1\"q\x1bP$q q\x1b\\\x1bP$q\"q\x1b\\",
     "\x1bP1$r5 q\x1b\\\x1bP1$r1\"q\x1b\\"},
    {"decrqss_overlong_or_doubled_is_invalid", "\x1bP$qmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\x1b\\\x1bP$q  q\x1b\\",
     "\x1bP0$r\x1b\\\x1bP0$r\x1b\\"},
    // XTSAVE and XTRESTORE: saved values come back; unknown modes and
    // modes never saved are left as they are.
    {"xtsave_and_xtrestore",
     "\x1b[?45;2004;9999s\x1b[?45h\x1b[?2004h\x1b[?7l\x1b[?45;2004;7;9999r\x1b[?45$p\x1b[?2004$p\x1b[?7$p",
     "\x1b[?45;2$y\x1b[?2004;2$y\x1b[?7;2$y"},
    {"xtrestore_leaves_another_mouse_mode_on", "\x1b[?1000s\x1b[?1002h\x1b[?1000r\x1b[?1002$p", "\x1b[?1002;1$y"},
    {"xtrestore_of_the_alternate_screen", "\x1b[?1049sA\x1b[?1049h\x1b[?1049r\x1b[?1049$p\x1b[6n",
     "\x1b[?1049;2$y\x1b[1;2R"},
    {"dec_modes_fixed_or_implemented",
     "\x1b[?3$p\x1b[?6$p\x1b[?69$p\x1b[?1049$p\x1b[?1006$p\x1b[?12$p",
     "\x1b[?3;4$y\x1b[?6;2$y\x1b[?69;2$y\x1b[?1049;2$y\x1b[?1006;2$y\x1b[?12;1$y"},
};

INSTANTIATE_TEST_SUITE_P(Queries, TerminalReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Colour sequences on the standard theme (palette entry 1 cd3131, 3 e5e510,
// 4 2472c8; foreground and caret d4d4d4, background 1e1e1e). Replies end
// the way the query did; what does not parse is skipped without a reply.
#define BEL "\x07"
#define ST "\x1b\\"
const ReplyCase kColorCases[] = {
    {"palette_entry_of_the_theme", "\x1b]4;1;?" BEL, "\x1b]4;1;rgb:cdcd/3131/3131" BEL},
    {"palette_pairs_set_and_asked_in_turn", "\x1b]4;1;rgb:12/34/56;2;#abc" ST "\x1b]4;1;?;2;?" ST,
     "\x1b]4;1;rgb:1212/3434/5656" ST "\x1b]4;2;rgb:a0a0/b0b0/c0c0" ST},
    {"rgb_channels_scale_and_sharp_digits_are_high_bits",
     "\x1b]4;3;rgb:f/8/0;4;rgb:ffff/8000/0;5;#123456789abc;6;#fff000000" BEL "\x1b]4;3;?;4;?;5;?;6;?" BEL,
     "\x1b]4;3;rgb:ffff/8888/0000" BEL "\x1b]4;4;rgb:ffff/8080/0000" BEL "\x1b]4;5;rgb:1212/5656/9a9a" BEL
     "\x1b]4;6;rgb:ffff/0000/0000" BEL},
    {"bad_pairs_are_skipped",
     "\x1b]4;256;?;1;rgb:1/2;2;#12345;3;nosuchcolour;x;?;4;?;5" BEL "\x1b]4;1;?" BEL "\x1b]4;99999999999;?" BEL,
     "\x1b]4;4;rgb:2424/7272/c8c8" BEL "\x1b]4;1;rgb:cdcd/3131/3131" BEL},
    {"reset_some_then_all_entries",
     "\x1b]4;1;#000;2;#000;3;#000" BEL "\x1b]104;1;2" BEL "\x1b]4;1;?;3;?" BEL "\x1b]104" BEL "\x1b]4;3;?" BEL,
     "\x1b]4;1;rgb:cdcd/3131/3131" BEL "\x1b]4;3;rgb:0000/0000/0000" BEL "\x1b]4;3;rgb:e5e5/e5e5/1010" BEL},
    {"default_colours_of_the_theme", "\x1b]10;?" BEL "\x1b]11;?" ST "\x1b]12;?" BEL,
     "\x1b]10;rgb:d4d4/d4d4/d4d4" BEL "\x1b]11;rgb:1e1e/1e1e/1e1e" ST "\x1b]12;rgb:d4d4/d4d4/d4d4" BEL},
    {"background_asked_right_after_it_was_set", "\x1b]11;#102030" BEL "\x1b]11;?" BEL,
     "\x1b]11;rgb:1010/2020/3030" BEL},
    {"several_questions_answer_the_next_colours", "\x1b]10;#111;?;?" BEL "\x1b]10;?;?;?;?" BEL,
     "\x1b]11;rgb:1e1e/1e1e/1e1e" BEL "\x1b]12;rgb:d4d4/d4d4/d4d4" BEL "\x1b]10;rgb:1010/1010/1010" BEL
     "\x1b]11;rgb:1e1e/1e1e/1e1e" BEL "\x1b]12;rgb:d4d4/d4d4/d4d4" BEL},
    {"bad_default_colour_is_ignored", "\x1b]11;rgb:zz/00/00" BEL "\x1b]11;" BEL "\x1b]11;?" BEL,
     "\x1b]11;rgb:1e1e/1e1e/1e1e" BEL},
    {"resets_of_the_default_colours",
     "\x1b]10;#111" BEL "\x1b]11;#222" BEL "\x1b]12;#333" BEL "\x1b]110" BEL "\x1b]111" ST "\x1b]10;?;?;?" BEL,
     "\x1b]10;rgb:d4d4/d4d4/d4d4" BEL "\x1b]11;rgb:1e1e/1e1e/1e1e" BEL "\x1b]12;rgb:3030/3030/3030" BEL},
    // X11 names in any case, with or without spaces, gray or grey, numbered
    // shades; names no table holds are skipped.
    {"x11_colour_names",
     "\x1b]4;1;SlateBlue3;2;light blue;3;gray50;4;LIGHTBLUE;5;Snow4;6;grey100;7;navy blue" BEL
     "\x1b]4;1;?;2;?;3;?;4;?;5;?;6;?;7;?" BEL,
     "\x1b]4;1;rgb:6969/5959/cdcd" BEL "\x1b]4;2;rgb:adad/d8d8/e6e6" BEL "\x1b]4;3;rgb:7f7f/7f7f/7f7f" BEL
     "\x1b]4;4;rgb:adad/d8d8/e6e6" BEL "\x1b]4;5;rgb:8b8b/8989/8989" BEL "\x1b]4;6;rgb:ffff/ffff/ffff" BEL
     "\x1b]4;7;rgb:0000/0000/8080" BEL},
    {"unknown_names_are_skipped",
     "\x1b]4;1;nosuch;2;grey101;3;snow5;4;red0;5;grey05;6;grey-1;1;?;2;?;3;?;4;?;5;?;6;?" BEL,
     "\x1b]4;1;rgb:cdcd/3131/3131" BEL "\x1b]4;2;rgb:0d0d/bcbc/7979" BEL "\x1b]4;3;rgb:e5e5/e5e5/1010" BEL
     "\x1b]4;4;rgb:2424/7272/c8c8" BEL "\x1b]4;5;rgb:bcbc/3f3f/bcbc" BEL "\x1b]4;6;rgb:1111/a8a8/cdcd" BEL},
    {"name_for_the_background", "\x1b]11;Black" BEL "\x1b]11;?" BEL, "\x1b]11;rgb:0000/0000/0000" BEL},
    {"rgbi_intensities", "\x1b]4;1;rgbi:1/0.5/0;2;rgbi:2/0/0;3;rgbi:-1/0/0;4;rgbi:1e0/0/0" BEL
     "\x1b]4;1;?;2;?;3;?;4;?" BEL,
     "\x1b]4;1;rgb:ffff/8080/0000" BEL "\x1b]4;2;rgb:0d0d/bcbc/7979" BEL "\x1b]4;3;rgb:e5e5/e5e5/1010" BEL
     "\x1b]4;4;rgb:2424/7272/c8c8" BEL},
    // OSC 5: the special colours answer the foreground until set; 105 resets.
    {"special_colours",
     "\x1b]5;0;?" ST "\x1b]5;0;red;4;#123456;5;?" BEL "\x1b]5;0;?;4;?" BEL "\x1b]105;0" BEL "\x1b]5;0;?;4;?" BEL
     "\x1b]105" BEL "\x1b]5;4;?" BEL,
     "\x1b]5;0;rgb:d4d4/d4d4/d4d4" ST "\x1b]5;0;rgb:ffff/0000/0000" BEL "\x1b]5;4;rgb:1212/3434/5656" BEL
     "\x1b]5;0;rgb:d4d4/d4d4/d4d4" BEL "\x1b]5;4;rgb:1212/3434/5656" BEL "\x1b]5;4;rgb:d4d4/d4d4/d4d4" BEL},
    {"full_reset_restores_the_theme", "\x1b]4;1;#000" BEL "\x1b]11;#000" BEL "\x1b" "c\x1b]4;1;?" BEL "\x1b]11;?" BEL,
     "\x1b]4;1;rgb:cdcd/3131/3131" BEL "\x1b]11;rgb:1e1e/1e1e/1e1e" BEL},
};
#undef BEL
#undef ST

INSTANTIATE_TEST_SUITE_P(Colors, TerminalReplies, ::testing::ValuesIn(kColorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A new theme is what queries answer, and it drops the program's colours.
TEST(TerminalState, ThemeChangeDropsTheProgramsColours)
{
    Emulator e(4, 10, 10);
    Replies replies;
    e.setObserver(&replies);
    e.feed(QByteArray("\x1b]4;1;#000\x07\x1b]11;#000\x07"));
    engine::ThemeColors theme;
    theme.table[1] = 0x010203;
    theme.background = 0x040506;
    e.setThemeColors(theme);
    EXPECT_FALSE(e.read([](const ScreenReader &r) { return r.colorOverrides().table[1].has_value(); }));
    e.feed(QByteArray("\x1b]4;1;?\x07\x1b]11;?\x07"));
    EXPECT_EQ(replies.bytes, QByteArray("\x1b]4;1;rgb:0101/0202/0303\x07\x1b]11;rgb:0404/0505/0606\x07"));
}

// A one-row screen holds no scroll region: CSI r asks for one of a single
// line, which is ignored like crossed margins, so the cursor stays.
TEST(TerminalState, OneRowScreenIgnoresTheRegionReset)
{
    Emulator e(1, 10, 10);
    e.feed(QByteArray("\x1b[1;5H\x1b[r"));
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.cursor().column; }), 4);
}

TEST(TerminalState, SizeReportsInPixelsOnceTheCellIsKnown)
{
    Emulator e(4, 10, 10);
    Replies replies;
    e.setObserver(&replies);
    e.setCellPixelSize(9, 18);
    e.setScreenPixelSize(1920, 1080);
    e.feed(QByteArray("\x1b[14t\x1b[15t\x1b[16t"));
    EXPECT_EQ(replies.bytes, QByteArray("\x1b[4;72;90t\x1b[5;1080;1920t\x1b[6;18;9t"));
}

// CSI 22 t and 23 t keep titles on a stack bounded in depth: thousands of
// pushes keep only the newest, and popping past the bottom changes nothing.
TEST(TerminalState, TitleStackIsBounded)
{
    Emulator e(4, 10, 10);
    e.feed(QByteArray("\x1b]2;first\x07\x1b[22t\x1b]2;second\x07\x1b[23t"));
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.title(); }), QStringLiteral("first"));
    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += "\x1b]2;t" + QByteArray::number(i) + "\x07\x1b[22t";
    e.feed(many);
    QByteArray pops;
    for (int i = 0; i < 5000; ++i)
        pops += "\x1b[23t";
    e.feed(pops);
    // The oldest kept is the tenth from the end.
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.title(); }), QStringLiteral("t4990"));
}

// XTSAVE keeps one value a mode: thousands of saves, of known modes and
// of unknown ones, hold no more than the last, which XTRESTORE gives back.
TEST(TerminalState, SavedModesAreBounded)
{
    Emulator e(4, 10, 10);
    Replies replies;
    e.setObserver(&replies);
    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += (i % 2 ? "\x1b[?45h" : "\x1b[?45l") + QByteArray("\x1b[?45;") + QByteArray::number(10000 + i) + 's';
    e.feed(many);
    e.feed(QByteArray("\x1b[?45l\x1b[?45r\x1b[?45$p"));
    EXPECT_EQ(replies.bytes, QByteArray("\x1b[?45;1$y"));
}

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
