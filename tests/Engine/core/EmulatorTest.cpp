/*
 * Tests of the Emulator engine. Bytes go in through feed, and results come back through
 * ScreenReader inside read callbacks, while Recorder keeps each observer callback as one line of
 * text. The split-invariance suite checks that every two-way split of a stream, and a feed of one
 * byte at a time, give the same snapshot as feeding the whole stream at once. The other tests
 * cover history numbering and storage reuse, slicing of long writes, semantic prompt marks, erase
 * rules, wrapping and logical lines, wide and combining cells, resize, input encoders, and the SGR
 * attributes the emulator keeps itself. Each test builds its own Emulator(rows, columns, history)
 * and sets its observer before feeding, so no callback is missed.
 */
#include "Engine/Emulator.h"
#include "Engine/EmulatorLogicalLines.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

using namespace ovix::engine;

namespace {

// Records every observer call as one line of text, in order.
class Recorder : public EmulatorObserver
{
public:
    // Tests compare this whole vector, so both the order and the count of callbacks matter.
    std::vector<QString> calls;
    void titleChanged(const QString &t) override { calls.push_back("title:" + t); }
    void iconTitleChanged(const QString &t) override { calls.push_back("icon:" + t); }
    void workingDirectoryReported(const QString &d) override { calls.push_back("cwd:" + d); }
    void bell() override { calls.push_back("bell"); }
    void clipboardWrite(const QByteArray &s, const QByteArray &d) override
    {
        // The selector is read as Latin-1 and the data as UTF-8. For example, the clipboard case
        // below records "clip:c=hi".
        calls.push_back("clip:" + QString::fromLatin1(s) + "=" + QString::fromUtf8(d));
    }
    void clipboardReadRequested(const QByteArray &s) override { calls.push_back("clipread:" + QString::fromLatin1(s)); }
    void semanticPrompt(const SemanticPromptEvent &e) override
    {
        // The kind is printed as its integer value, followed by the group. A reset yields
        // "prompt:2:0".
        calls.push_back(QStringLiteral("prompt:%1:%2").arg(int(e.kind)).arg(e.group));
    }
    void bufferActivated(bool alt) override { calls.push_back(alt ? "alt" : "normal"); }
    void mouseModeChanged(MouseMode m) override { calls.push_back(QStringLiteral("mouse:%1").arg(int(m))); }
    void otherOsc(int code, const QByteArray &p) override
    {
        calls.push_back(QStringLiteral("osc%1:").arg(code) + QString::fromUtf8(p));
    }
    void reply(const QByteArray &r) override
    {
        // Replies may come in several pieces; only their bytes in order matter.
        const QString text = QString::fromLatin1(r.toPercentEncoding());
        // Percent-encoding turns ESC and BEL into printable text, so a reply compares as a plain
        // string. Later pieces join the entry that is already open, so one "reply:" line holds all
        // replies that come in a row.
        if (!calls.empty() && calls.back().startsWith("reply:"))
            calls.back() += text;
        else
            calls.push_back("reply:" + text);
    }
};

// Reads from the screen's top line up to endLine, so history is left out and each line ends in a
// newline, e.g. "e\nf\n".
QString screenText(const Emulator &e)
{
    return e.read([](const ScreenReader &r) { return r.text({r.screenTopLine(), 0}, {r.endLine(), 0}); });
}

// Everything the split test compares. The defaulted == lets the byte-at-a-time run be checked in a
// single EXPECT.
struct Snapshot {
    QString screen;
    QString cells; // attributes and colours of every screen cell
    std::vector<SemanticMark> marks;
    std::vector<QString> calls;
    int cursorRow, cursorCol;
    CaretStyle style;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const Emulator &e, const Recorder &rec)
{
    Snapshot s;
    e.read([&](const ScreenReader &r) {
        // Starts at firstLine, so unlike screenText the history text is part of the comparison.
        s.screen = r.text({r.firstLine(), 0}, {r.endLine(), 0});
        for (int row = 0; row < r.rows(); ++row) {
            const Row &line = *r.screenRow(row);
            for (int column = 0; column < int(line.cells.size()); ++column) {
                const Cell &c = line.cells[std::size_t(column)];
                // Each cell becomes "ch.width.fg.bg.flags.underlineColour|", with the flags packed
                // into one number: bold and italic alone give 2|4 = 6.
                s.cells += QStringLiteral("%1.%2.%3.%4.%5.%6|")
                               .arg(c.ch)
                               .arg(c.width)
                               .arg(c.fg().raw())
                               .arg(c.bg().raw())
                               .arg(c.bold << 1 | c.italic << 2 | c.underline << 3 | c.reverse << 6 | c.faint << 7
                                    | c.overline << 8)
                               .arg(line.underlineColorAt(column).raw());
            }
        }
        s.marks = r.marks();
        const CursorState cur = r.cursor();
        s.cursorRow = cur.row;
        s.cursorCol = cur.column;
        s.style = cur.style;
        // The value is ignored; read hands back whatever its callback returns, as the other tests
        // rely on.
        return 0;
    });
    // Copied after the read, so one snapshot covers both screen state and the callbacks heard so
    // far.
    s.calls = rec.calls;
    return s;
}

// The name becomes the test's suffix through the instantiation lambda, so it must hold only
// letters, digits and underscores.
struct SplitCase {
    const char *name;
    QByteArray bytes;
};

class SplitInvariance : public ::testing::TestWithParam<SplitCase>
{
};

// Whatever the byte boundaries between writes, the result is the same.
TEST_P(SplitInvariance, EveryTwoWaySplitGivesTheWholeResult)
{
    const QByteArray bytes = GetParam().bytes;
    Emulator whole(6, 30, 100);
    Recorder wholeRec;
    whole.setObserver(&wholeRec);
    whole.feed(bytes);
    // The whole-stream feed is the reference for every split below.
    const Snapshot expected = snapshot(whole, wholeRec);

    // Cuts run from 1 to size-1, so both halves are non-empty: a 10-byte stream gives 9 separate
    // emulators.
    for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
        Emulator split(6, 30, 100);
        Recorder rec;
        split.setObserver(&rec);
        split.feed(bytes.left(cut));
        split.feed(bytes.mid(cut));
        const Snapshot got = snapshot(split, rec);
        // ASSERT stops at the first cut that differs, and the message names that cut.
        ASSERT_EQ(got.screen, expected.screen) << "cut at " << cut;
        ASSERT_EQ(got.cells, expected.cells) << "cut at " << cut;
        ASSERT_EQ(got.marks, expected.marks) << "cut at " << cut;
        ASSERT_EQ(got.calls, expected.calls) << "cut at " << cut;
        ASSERT_EQ(got.cursorRow, expected.cursorRow) << "cut at " << cut;
        ASSERT_EQ(got.cursorCol, expected.cursorCol) << "cut at " << cut;
        ASSERT_EQ(got.style, expected.style) << "cut at " << cut;
    }
    // One byte a write.
    Emulator bytewise(6, 30, 100);
    Recorder rec;
    bytewise.setObserver(&rec);
    // Every byte goes in a separate call, so every sequence and string is cut at each of its
    // positions.
    for (char c : bytes)
        bytewise.feed(&c, 1);
    EXPECT_EQ(snapshot(bytewise, rec), expected);
}

// The cases cover strings ended by BEL and by ESC backslash, DCS, multi-byte and combining UTF-8,
// strings cut short by ESC or CAN, a C0 byte inside a CSI, the alternate screen, and queries whose
// replies come back through the observer.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SplitInvariance,
    ::testing::Values(
        SplitCase{"csi", "ab\x1b[2;5Hx\x1b[1;31mred\x1b[0m\x1b[K\x1b[3Dz"},
        SplitCase{"sgr_rgb", "\x1b[38;2;10;20;30m\x1b[48;5;200mcol\x1b[4:3mcurly\x1b[m"},
        SplitCase{"sgr_ours", "\x1b[2;53;58;2;255;0;0;4:3mA\x1b[58:5:4;4:4mB\x1b[22;55;59;4:5mC\x1b[1;58:2::1:2:3mD\x1b[mE"},
        SplitCase{"osc_title_bel", "x\x1b]0;Título\x07y\x1b]2;only title\x1b\\z"},
        SplitCase{"osc_cwd", "\x1b]7;file://host/tmp/a%20b\x1b\\after"},
        SplitCase{"osc_link", "\x1b]8;;https://example.com\x1b\\link\x1b]8;;\x1b\\ plain"},
        SplitCase{"osc_clipboard", "\x1b]52;c;b2zDqQ==\x07\x1b]52;p;?\x07"},
        SplitCase{"osc_133", "\x1b]133;A\x07$ \x1b]133;B\x07ls\r\n\x1b]133;C\x07out\r\n\x1b]133;D;2\x07\x1b]133;A\x07$ "},
        SplitCase{"osc_133_kinds_and_erasing", "\x1b]133;A\x07$ \x1b]133;P;k=r\x07\r\n\x1b]133;P;k=s\x07> x\r\n"
                                               "\x1b]133;A;k=s\x07\x1b[1J\x1b[2J\x1b[3J\x1b[J"},
        SplitCase{"osc_other", "\x1b]1337;SetMark\x07\x1b]5522;type=read;Lg==\x1b\\"},
        SplitCase{"dcs_decrqss", "\x1b[1m\x1bP$qm\x1b\\done"},
        SplitCase{"utf8", "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80" "e\xcc\x81 \xe2\x94\x80"},
        SplitCase{"cursor_style", "\x1b[5 qa\x1b[0 qb\x1b[4 q"},
        SplitCase{"esc_in_string_aborts", "\x1b]0;lost\x1b[1mbold\x1b[m"},
        SplitCase{"can_aborts_string", "\x1b]0;lost\x18kept"},
        SplitCase{"c0_inside_csi", "ab\x1b[1\r;3Hx"},
        SplitCase{"alt_screen", "main\x1b[?1049halt\x1b[?1049lback"},
        SplitCase{"queries", "\x1b[c\x1b[6n\x1b]11;?\x07"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Emulator, ControlStringsReachTheObserverInStreamOrder)
{
    Emulator e(5, 20, 10);
    Recorder rec;
    e.setObserver(&rec);
    // The first BEL ends the title string and the second is a bell of its own. The clipboard
    // string with "###" yields no call, which is why one clip entry is expected.
    e.feed("\x1b]2;hello\x07\x07\x1b]7;file:///tmp\x1b\\\x1b]52;c;aGk=\x07\x1b]52;c;###\x07\x1b[?1000h\x1b[?1049h");
    const std::vector<QString> expected = {"title:hello", "bell", "cwd:file:///tmp", "clip:c=hi", "mouse:1", "alt"};
    EXPECT_EQ(rec.calls, expected);
    e.read([](const ScreenReader &r) {
        EXPECT_EQ(r.title(), "hello");
        EXPECT_TRUE(r.isAlternateScreen());
        EXPECT_EQ(r.mouseMode(), MouseMode::Click);
        return 0;
    });
}

TEST(Emulator, OverlongStringsAreDroppedWholeAndTheStreamGoesOn)
{
    Emulator e(3, 20, 10);
    Recorder rec;
    e.setObserver(&rec);
    // The payload is kMaxStringBytes + 10 bytes, which exceeds the limit. The title is dropped
    // whole rather than cut to a prefix, and "ok" after the BEL still prints.
    QByteArray huge = "\x1b]2;" + QByteArray(int(Emulator::kMaxStringBytes) + 10, 'x') + "\x07";
    e.feed(huge);
    e.feed("ok\x1b]2;short\x07");
    EXPECT_EQ(rec.calls, std::vector<QString>{"title:short"});
    EXPECT_TRUE(screenText(e).startsWith("ok"));
}

TEST(Emulator, RepliesComeBackThroughTheObserver)
{
    Emulator e(3, 20, 10);
    Recorder rec;
    e.setObserver(&rec);
    ThemeColors theme;
    theme.background = 0x102030;
    e.setThemeColors(theme);
    // After "ab" the cursor is at row 1, column 3 (1-based), hence "\x1b[1;3R". Background
    // 0x102030 is reported with each byte doubled to 16 bits: 10 becomes 1010. Both replies land
    // in one Recorder entry.
    e.feed("ab\x1b[6n\x1b]11;?\x07");
    ASSERT_EQ(rec.calls.size(), 1u);
    // mid(6) skips the "reply:" prefix before decoding.
    EXPECT_EQ(QByteArray::fromPercentEncoding(rec.calls[0].mid(6).toLatin1()),
              QByteArray("\x1b[1;3R\x1b]11;rgb:1010/2020/3030\x07"));
}

TEST(Emulator, HistoryKeepsLineNumbersWhileTheRingDropsTheOldest)
{
    // 3 rows, 10 columns, 5 lines of history.
    Emulator e(3, 10, 5);
    for (int i = 0; i < 20; ++i)
        e.feed(QByteArray("line") + QByteArray::number(i) + "\r\n");
    e.read([](const ScreenReader &r) {
        // 20 lines written plus the empty line under the cursor: lines 0..20.
        EXPECT_EQ(r.endLine(), 21u);
        EXPECT_EQ(r.screenTopLine(), 18u);
        EXPECT_EQ(r.firstLine(), 13u); // 5 history lines kept
        EXPECT_EQ(r.line(12), nullptr);
        EXPECT_EQ(r.text({13, 0}, {14, 0}), "line13\n");
        EXPECT_EQ(r.text({17, 2}, {19, 3}), "ne17\nline18\nlin");
        // "line15" is 6 cells long, and the row stores no trailing blanks after it.
        EXPECT_EQ(r.trimmedLength(15), 6);
        EXPECT_EQ(r.line(15)->cells.size(), 6u) << "trailing blanks are not stored in the history";
        EXPECT_EQ(r.trimmedLength(20), 0);
        return 0;
    });
}

// Once the ring is full, a line scrolled into the history takes over the
// storage of the oldest one: the rows keep their cell buffers, and no
// buffer is allocated per scrolled line.
TEST(Emulator, HistoryRowsReuseTheirStorageOnceTheRingIsFull)
{
    constexpr int kRows = 4;
    constexpr int kHistory = 50;
    Emulator e(kRows, 30, kHistory);
    // Collects the cell buffer of every line from firstLine to endLine, sorted, so the set of
    // buffers is compared regardless of which line now owns which.
    auto buffers = [&e] {
        return e.read([](const ScreenReader &r) {
            std::vector<const Cell *> out;
            for (std::uint64_t l = r.firstLine(); l < r.endLine(); ++l)
                out.push_back(r.line(l)->cells.data());
            std::sort(out.begin(), out.end());
            return out;
        });
    };
    auto writeLines = [&e](int from, int count) {
        for (int i = from; i < from + count; ++i)
            e.feed(QByteArray("line ") + QByteArray::number(i) + (i % 3 ? "" : " with a longer tail") + "\r\n");
    };
    // 54 lines plus the blank cursor line give endLine 55, screen top 51 and firstLine 1, i.e. 54
    // stored lines. The ring is now exactly full.
    writeLines(0, kHistory + kRows);
    const std::vector<const Cell *> before = buffers();
    ASSERT_EQ(before.size(), std::size_t(kHistory + kRows));
    // 150 more lines, numbered 54 to 203. Each must take over an old line's buffer.
    writeLines(kHistory + kRows, 3 * kHistory);
    EXPECT_EQ(buffers(), before);
    e.read([](const ScreenReader &r) {
        const std::uint64_t last = r.screenTopLine() - 1;
        EXPECT_EQ(r.text({last, 0}, {last + 1, 0}), QStringLiteral("line 200\n"));
        EXPECT_EQ(r.line(last)->cells.size(), 8u) << "trailing blanks are still not kept";
        return 0;
    });
}

// A long write is applied in slices, with the lock released between them:
// what the observer hears about in the first slice it can read while the
// rest is still to come.
TEST(Emulator, LongWritesAreAppliedInSlicesReadableBetween)
{
    // This observer calls read from inside bell, which works only if the bell comes while the
    // emulator is not holding its lock.
    class Reader : public EmulatorObserver
    {
    public:
        Emulator *emulator = nullptr;
        std::vector<std::uint64_t> linesAtBell;
        void bell() override
        {
            linesAtBell.push_back(emulator->read([](const ScreenReader &r) { return r.screenTopLine(); }));
        }
    } reader;
    Emulator e(4, 20, 100000);
    reader.emulator = &e;
    e.setObserver(&reader);
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += (i == 0 || i == 19999 ? "\x07" : "") + QByteArray("line\r\n");
    e.feed(bytes);
    ASSERT_EQ(reader.linesAtBell.size(), 2u);
    EXPECT_LT(reader.linesAtBell[0], 19000u) << "the first bell was told only after the whole write";
    EXPECT_GT(reader.linesAtBell[1], 19000u);
}

TEST(Emulator, MarksFollowTheirLinesAndLeaveWithThem)
{
    Emulator e(3, 20, 4);
    // A, B, C, D with exit code 0, then A again: five marks.
    e.feed("\x1b]133;A\x07$ \x1b]133;B\x07" "cmd\r\n\x1b]133;C\x07out\r\n\x1b]133;D;0\x07\x1b]133;A\x07$ ");
    std::vector<SemanticMark> before = e.read([](const ScreenReader &r) { return r.marks(); });
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(before[0].line, 0u);
    EXPECT_EQ(before[0].group, 1u);
    EXPECT_EQ(before[1].column, 2);
    EXPECT_EQ(before[2].line, 1u);
    EXPECT_EQ(before[3].exitCode, 0);
    EXPECT_EQ(before[4].group, 2u);
    EXPECT_EQ(before[4].line, 2u);

    // Scroll by 5 lines: lines 0..3 stay within 4 history lines + 3 screen rows.
    e.feed("\r\n\r\n\r\n\r\n\r\n");
    auto after = e.read([](const ScreenReader &r) { return std::make_pair(r.marks(), r.firstLine()); });
    EXPECT_EQ(after.second, 1u);
    ASSERT_EQ(after.first.size(), 3u) << "marks of line 0 were dropped with it";
    EXPECT_EQ(after.first[0].line, 1u);
    EXPECT_EQ(after.first[0].kind, MarkKind::OutputStart);

    Recorder rec;
    e.setObserver(&rec);
    // ESC c (reset) sends the observer a single prompt event and empties the mark list.
    e.feed("\x1b" "c");
    EXPECT_EQ(rec.calls, std::vector<QString>{"prompt:2:0"});
    EXPECT_TRUE(e.read([](const ScreenReader &r) { return r.marks().empty(); }));
}

// A fresh prompt starts its own line, so output that ended without a newline
// keeps its last line; any other prompt mark stays where the cursor is.
TEST(Emulator, AnInitialPromptStartsOnALineOfItsOwn)
{
    struct Case {
        const char *name;
        QByteArray before;
        const char *prompt;
        std::uint64_t line;
        int column;
        QString screen;
    };
    // Each case gives the line and column where the one mark lands, and the trimmed screen text.
    const std::vector<Case> cases = {
        {"after a newline", "out\r\n", "\x1b]133;A\x07", 1, 0, "out\n$"},
        {"output without a newline", "xxxxx", "\x1b]133;A\x07", 1, 0, "xxxxx\n$"},
        {"a line filled to its end", "0123456789", "\x1b]133;A\x07", 1, 0, "0123456789\n$"},
        {"an initial kind written out", "xx", "\x1b]133;A;k=i\x07", 1, 0, "xx\n$"},
        {"a secondary prompt", "xx", "\x1b]133;A;k=s\x07", 0, 2, "xx$"},
        {"a right prompt", "xx", "\x1b]133;P;k=r\x07", 0, 2, "xx$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Emulator e(4, 10, 10);
        // A "$" is written after the prompt so the screen shows where the prompt began.
        e.feed(c.before + c.prompt + "$");
        const std::vector<SemanticMark> marks = e.read([](const ScreenReader &r) { return r.marks(); });
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].line, c.line);
        EXPECT_EQ(marks[0].column, c.column);
        EXPECT_EQ(screenText(e).trimmed(), c.screen);
    }
}

// Only an initial prompt start opens a group; the kind of every prompt
// start stays on its mark.
TEST(Emulator, PromptKindsStayOnTheirMarks)
{
    Emulator e(6, 20, 10);
    Recorder rec;
    e.setObserver(&rec);
    e.feed("\x1b]133;A\x07$ \x1b]133;P;k=r\x07\x1b]133;B\x07" "for x in 1\r\n"
           "\x1b]133;P;k=s\x07> do\r\n\x1b]133;A;k=s\x07> done\r\n\x1b]133;P;k=c\x07\x1b]133;A;k=i\x07$ ");
    // Seven marks are stored but the observer hears only two events, for the initial prompt starts
    // that open groups 1 and 2.
    EXPECT_EQ(rec.calls, (std::vector<QString>{"prompt:0:1", "prompt:0:2"}));
    struct Expected {
        std::uint64_t line;
        MarkKind kind;
        PromptKind prompt;
        std::uint64_t group;
    };
    // Every mark up to the k=i prompt start carries group 1. The right, secondary and continuation
    // starts open no group.
    const std::vector<Expected> expected = {
        {0, MarkKind::PromptStart, PromptKind::Initial, 1},      {0, MarkKind::PromptStart, PromptKind::Right, 1},
        {0, MarkKind::CommandStart, PromptKind::Initial, 1},     {1, MarkKind::PromptStart, PromptKind::Secondary, 1},
        {2, MarkKind::PromptStart, PromptKind::Secondary, 1},    {3, MarkKind::PromptStart, PromptKind::Continuation, 1},
        {3, MarkKind::PromptStart, PromptKind::Initial, 2},
    };
    const std::vector<SemanticMark> marks = e.read([](const ScreenReader &r) { return r.marks(); });
    ASSERT_EQ(marks.size(), expected.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].line, expected[i].line);
        EXPECT_EQ(marks[i].kind, expected[i].kind);
        EXPECT_EQ(marks[i].promptKind, expected[i].prompt);
        EXPECT_EQ(marks[i].group, expected[i].group);
    }
}

// Erasing the display erases the marks of the rows it clears whole; the
// history's clearing those of the history. Erasing the whole screen leaves
// a mark where it began, so that older blocks end above it. The alternate
// screen's erasing leaves the normal screen's marks alone.
TEST(Emulator, ErasingRowsErasesTheirMarks)
{
    // One mark at the start of each of lines 0..7 (4 rows on screen, lines 0..3
    // in the history), then the cursor on screen row 1 (line 5), column 2.
    const QByteArray marked = [] {
        QByteArray bytes;
        for (int i = 0; i < 8; ++i)
            bytes += "\x1b]133;C\x07line\r\n";
        return bytes.chopped(2) + "\x1b[2;3H";
    }();
    struct Case {
        const char *name;
        QByteArray erase;
        std::vector<std::uint64_t> kept;
        std::vector<std::uint64_t> cleared;
    };
    const Case cases[] = {
        {"ED 2: the screen", "\x1b[2J", {0, 1, 2, 3}, {4}},
        {"ED 3: the history", "\x1b[3J", {4, 5, 6, 7}, {}},
        {"clear: both", "\x1b[H\x1b[2J\x1b[3J", {}, {4}},
        {"ED 0: rows below the cursor's", "\x1b[J", {0, 1, 2, 3, 4, 5}, {}},
        {"ED 0 with its parameter", "\x1b[0J", {0, 1, 2, 3, 4, 5}, {}},
        {"ED 1: rows above the cursor's", "\x1b[1J", {0, 1, 2, 3, 5, 6, 7}, {}},
        {"selective erase keeps them", "\x1b[?2J", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"erasing a line keeps them", "\x1b[2K", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"on the alternate screen", "\x1b[?1049h\x1b[2J\x1b[3J\x1b[?1049l", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Emulator e(4, 20, 10);
        e.feed(marked);
        ASSERT_EQ(e.read([](const ScreenReader &r) { return r.screenTopLine(); }), 4u);
        e.feed(c.erase);
        std::vector<std::uint64_t> kept;
        std::vector<std::uint64_t> cleared;
        for (const SemanticMark &mark : e.read([](const ScreenReader &r) { return r.marks(); }))
            (mark.kind == MarkKind::Cleared ? cleared : kept).push_back(mark.line);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(cleared, c.cleared);
    }
}

TEST(Emulator, AutomaticWrapIsToldApartFromNewLines)
{
    Emulator e(4, 5, 10);
    // With 5 columns, "abcdefg" wraps after "e". "hijkl" fills its row exactly and is then ended
    // by CRLF.
    e.feed("abcdefg\r\nhijkl\r\nxy");
    e.read([](const ScreenReader &r) {
        EXPECT_TRUE(r.line(0)->has(LineFlag::Wrapped));
        EXPECT_FALSE(r.line(1)->has(LineFlag::Wrapped));
        EXPECT_FALSE(r.line(2)->has(LineFlag::Wrapped)) << "a full row ended by CR LF did not wrap";
        EXPECT_EQ(r.textJoiningWraps({0, 0}, {3, 2}), "abcdefg\nhijkl\nxy");
        EXPECT_EQ(r.text({0, 0}, {3, 2}), "abcde\nfg\nhijkl\nxy");
        return 0;
    });
}

// An erase that reaches a wrapped row's end ends its line there (xterm's
// rule): bash rewrites a command that fills its row to the last column by
// moving back, erasing and writing the last character again, and the
// output below is then a line of its own.
TEST(Emulator, ErasingTheEndOfAWrappedRowEndsItsLine)
{
    struct Case {
        const char *name;
        const char *feed;
        bool wrapped;
    };
    // ECH from column 3 with 9 reaches the row's end and ends the line. With 2 from column 1 it
    // stops short, so the wrap stays.
    const Case cases[] = {
        {"as printed", "", true},
        {"EL 0 at the last column", "\x1b[1;5H\x1b[Ke", false},
        {"EL 0 in the middle", "\x1b[1;2H\x1b[K", false},
        {"EL 1", "\x1b[1;3H\x1b[1K", true},
        {"ECH to the end", "\x1b[1;3H\x1b[9X", false},
        {"ECH short of the end", "\x1b[1;1H\x1b[2X", true},
        {"selective EL 0", "\x1b[1;3H\x1b[?K", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Emulator e(4, 5, 10);
        // "$ abcd " is 7 characters on 5 columns: row 0 "$ abc" wraps into row 1, and CR then
        // writes "x" at row 1's start. Each case then edits row 0, and the cursor moves to row 3
        // before the check.
        e.feed("$ abcd \rx");
        e.feed(c.feed);
        e.feed("\x1b[3;1H");
        e.read([&c](const ScreenReader &r) {
            EXPECT_EQ(r.line(0)->has(LineFlag::Wrapped), c.wrapped);
            EXPECT_EQ(r.textJoiningWraps({0, 0}, {1, 5}).contains(u'\n'), !c.wrapped);
            return 0;
        });
    }
}

// A line of 100,000 characters wrapped 1,000 times: from any of its rows
// its first and last are found, within the reach asked for, and read back
// whole; the lines around it stay apart.
TEST(Emulator, ALogicalLineIsFoundFromAnyOfItsRows)
{
    // 100000 characters on 100 columns fill exactly 1000 rows.
    Emulator e(20, 100, 2000);
    const QByteArray line(100000, 'x');
    e.feed("before\r\n" + line + "\r\nafter");
    e.read([&line](const ScreenReader &r) {
        // endLine - 1 is the line holding "after", and the 1000 rows above it hold the long line.
        const std::uint64_t first = r.endLine() - 1 - 1000; // "before" is the row above
        const std::uint64_t last = first + 999;
        ASSERT_EQ(r.textJoiningWraps({first - 1, 0}, {first - 1, r.columns()}), "before");
        for (const std::uint64_t row : {first, first + 499, last}) {
            EXPECT_EQ(logicalLineStart(r, row, 1000), first);
            EXPECT_EQ(logicalLineEnd(r, row, 1000), last);
        }
        // A reach of 10 limits the walk to 10 rows each way, so the search stops at first + 489
        // and first + 509.
        EXPECT_EQ(logicalLineStart(r, first + 499, 10), first + 489);
        EXPECT_EQ(logicalLineEnd(r, first + 499, 10), first + 509);
        // Lines next to the long one are not wrapped into it, so each is its own start and end.
        EXPECT_EQ(logicalLineStart(r, first - 1, 1000), first - 1);
        EXPECT_EQ(logicalLineEnd(r, last + 1, 1000), last + 1);
        EXPECT_EQ(r.textJoiningWraps({first, 0}, {last, r.columns()}), QString::fromLatin1(line));
    });
}

TEST(Emulator, WideAndCombiningCharactersKeepTheirCells)
{
    Emulator e(2, 10, 10);
    // The wide character takes cells 0 and 1, with width 0 marking the right half. The "e" at cell
    // 2 carries the combining acute in the row's combining table.
    e.feed("\xe4\xb8\xad" "e\xcc\x81x");
    e.read([](const ScreenReader &r) {
        const Row &row = *r.screenRow(0);
        EXPECT_EQ(row.cells[0].ch, 0x4e2du);
        EXPECT_EQ(row.cells[0].width, 2u);
        EXPECT_EQ(row.cells[1].width, 0u);
        EXPECT_EQ(row.cells[2].ch, U'e');
        const CombiningEntry *marks = row.combiningAt(2);
        EXPECT_TRUE(marks && marks->marks[0] == 0x301u);
        EXPECT_EQ(r.text({0, 0}, {0, 10}), QString::fromUtf8("\xe4\xb8\xad" "e\xcc\x81x"));
        return 0;
    });
}

// Deleting the first column of a wide character leaves its right half at the
// row's start, showing a blank: the text keeps that column, as re-wrapping
// to another width keeps it.
TEST(Emulator, ARightHalfCutFromItsCharacterReadsAsABlank)
{
    Emulator e(2, 10, 10);
    // CR then DCH at column 0 removes the left half, and "x" shifts to column 1.
    e.feed("\xe4\xb8\xad" "x\r\x1b[P");
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.text({0, 0}, {0, 10}); }), " x");
    // Re-wrapping to 5 columns keeps the blank column ahead of "x".
    e.resize(2, 5);
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.text({0, 0}, {0, 5}); }), " x");
}

TEST(Emulator, ClearHistoryAndViewport)
{
    Emulator e(2, 10, 50);
    for (int i = 0; i < 10; ++i)
        e.feed("x\r\n");
    e.scrollViewportTo(3);
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.viewportTopLine(); }), 3u);
    e.feed("more\r\n");
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.viewportTopLine(); }), 3u) << "the view stays on its lines";
    // ED 3 empties the history, so firstLine meets the screen top and the view goes back to
    // following output.
    e.feed("\x1b[3J");
    e.read([](const ScreenReader &r) {
        EXPECT_EQ(r.firstLine(), r.screenTopLine());
        EXPECT_TRUE(r.isFollowingOutput());
        return 0;
    });
}

TEST(Emulator, HostCaretStyleIsTheDefaultForDecscusrZero)
{
    Emulator e(2, 10, 10);
    e.setHostCaretStyle(CaretStyle::SteadyBar);
    // DECSCUSR 3 sets a blinking underline, whatever the host style.
    e.feed("\x1b[3 q");
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.cursor().style; }), CaretStyle::BlinkingUnderline);
    // Parameter 0 falls back to the host's style set above, not to a fixed default.
    e.feed("\x1b[0 q");
    EXPECT_EQ(e.read([](const ScreenReader &r) { return r.cursor().style; }), CaretStyle::SteadyBar);
}

TEST(Emulator, InputModesAndEncoders)
{
    Emulator e(2, 10, 10);
    // Before any mode is set, the modes equal a default InputModes and a paste passes through
    // unchanged.
    EXPECT_EQ(e.inputModes(), InputModes{});
    EXPECT_EQ(e.encodePaste("hi"), "hi");
    // Sets bracketed paste (2004), application cursor keys (1), focus reporting (1004) and
    // button-drag mouse tracking (1002).
    e.feed("\x1b[?2004h\x1b[?1h\x1b[?1004h\x1b[?1002h");
    const InputModes modes = e.inputModes();
    EXPECT_TRUE(modes.bracketedPaste);
    EXPECT_TRUE(modes.applicationCursorKeys);
    EXPECT_TRUE(modes.focusReporting);
    EXPECT_EQ(modes.mouse, MouseMode::Drag);
    EXPECT_EQ(e.encodePaste("hi"), "\x1b[200~hi\x1b[201~");
    // In application cursor mode, Up is sent in its SS3 form.
    EXPECT_EQ(e.encodeKey(VTERM_KEY_UP, VTERM_MOD_NONE), "\x1bOA");
    EXPECT_EQ(e.encodeChar('c', VTERM_MOD_CTRL), "\x03");
    EXPECT_EQ(e.encodeFocus(true), "\x1b[I");
}

TEST(Emulator, ResizePullsHistoryBackAndPushesItOut)
{
    Emulator e(4, 10, 20);
    // Six lines on 4 rows put "a" and "b" in the history.
    e.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf");
    // Growing to 6 rows brings "a" and "b" back onto the screen.
    e.resize(6, 10);
    EXPECT_EQ(screenText(e), "a\nb\nc\nd\ne\nf\n");
    // Shrinking to 2 rows pushes "a" to "d" into the history and leaves the cursor on "f" at row
    // 1.
    e.resize(2, 10);
    e.read([](const ScreenReader &r) {
        EXPECT_EQ(r.text({r.screenTopLine(), 0}, {r.endLine(), 0}), "e\nf\n");
        EXPECT_EQ(r.cursor().row, 1);
        EXPECT_EQ(r.text({r.firstLine(), 0}, {r.screenTopLine(), 0}), "a\nb\nc\nd\n");
        return 0;
    });
}

} // namespace

namespace {

// The attributes libvterm 0.1.4 does not keep, read by the emulator itself.
struct SgrCase {
    // Defaults mean off and default colour, so each case names only what its sequence should set.
    const char *name;
    QByteArray sgr;
    bool bold = false;
    bool faint = false;
    bool overline = false;
    Underline underline = Underline::None;
    Color underlineColor{};
    Color fg{};
    bool blink = false;
};

// Lets gtest print a failing case by its name.
std::ostream &operator<<(std::ostream &os, const SgrCase &c) { return os << c.name; }

class SgrAttributes : public ::testing::TestWithParam<SgrCase>
{
};

TEST_P(SgrAttributes, TheCellKeepsWhatTheSequenceSet)
{
    const SgrCase &c = GetParam();
    // History 0: only the screen row is read.
    Emulator e(3, 10, 0);
    e.feed(c.sgr + "X");
    e.read([&](const ScreenReader &r) {
        const Row &row = *r.screenRow(0);
        const Cell &cell = row.cells[0];
        EXPECT_EQ(cell.ch, std::uint32_t('X'));
        EXPECT_EQ(bool(cell.bold), c.bold);
        EXPECT_EQ(bool(cell.faint), c.faint);
        EXPECT_EQ(bool(cell.overline), c.overline);
        EXPECT_EQ(Underline(cell.underline), c.underline);
        EXPECT_EQ(row.underlineColorAt(0), c.underlineColor);
        // The flag must match whether a non-default underline colour was set, so a cell without a
        // colour has no entry set for it.
        EXPECT_EQ(bool(cell.underlineColored), !c.underlineColor.isDefault());
        EXPECT_EQ(cell.fg(), c.fg);
        // Every case but the last expects blink off. For example, the 5 in "58;5;196" must be
        // taken as a colour argument, not as SGR 5.
        EXPECT_EQ(bool(cell.blink), c.blink) << "no argument is read as an attribute";
        return 0;
    });
}

// Several cases check that colour arguments are not taken as attributes: the 2 in "38;5;2" is not
// faint, and "58;2;0;0;0" keeps bold.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SgrAttributes,
    ::testing::Values(
        SgrCase{.name = "faint", .sgr = "\x1b[2m", .faint = true},
        SgrCase{.name = "bold_and_faint", .sgr = "\x1b[1;2m", .bold = true, .faint = true},
        SgrCase{.name = "normal_intensity_ends_both", .sgr = "\x1b[1;2m\x1b[22m"},
        SgrCase{.name = "reset_ends_faint", .sgr = "\x1b[2m\x1b[m"},
        SgrCase{.name = "overline", .sgr = "\x1b[53m", .overline = true},
        SgrCase{.name = "overline_off", .sgr = "\x1b[53m\x1b[55m"},
        SgrCase{.name = "double", .sgr = "\x1b[4:2m", .underline = Underline::Double},
        SgrCase{.name = "double_21", .sgr = "\x1b[21m", .underline = Underline::Double},
        SgrCase{.name = "curly", .sgr = "\x1b[4:3m", .underline = Underline::Curly},
        SgrCase{.name = "dotted", .sgr = "\x1b[4:4m", .underline = Underline::Dotted},
        SgrCase{.name = "dashed", .sgr = "\x1b[4:5m", .underline = Underline::Dashed},
        SgrCase{.name = "plain_after_dotted", .sgr = "\x1b[4:4m\x1b[4m", .underline = Underline::Single},
        SgrCase{.name = "underline_off", .sgr = "\x1b[4:3m\x1b[24m"},
        SgrCase{.name = "colour_indexed", .sgr = "\x1b[4;58;5;196m", .underline = Underline::Single,
                .underlineColor = Color::indexed(196)},
        SgrCase{.name = "colour_rgb_zeros_reset_nothing", .sgr = "\x1b[1m\x1b[58;2;0;0;0m", .bold = true,
                .underlineColor = Color::rgb(0, 0, 0)},
        SgrCase{.name = "colour_colon_rgb", .sgr = "\x1b[58:2::10:20:30m", .underlineColor = Color::rgb(10, 20, 30)},
        SgrCase{.name = "colour_colon_rgb_without_space", .sgr = "\x1b[58:2:10:20:30m",
                .underlineColor = Color::rgb(10, 20, 30)},
        SgrCase{.name = "colour_colon_indexed", .sgr = "\x1b[58:5:3m", .underlineColor = Color::indexed(3)},
        SgrCase{.name = "colour_default", .sgr = "\x1b[58;5;1m\x1b[59m"},
        SgrCase{.name = "colour_reset", .sgr = "\x1b[58;5;1m\x1b[0m"},
        SgrCase{.name = "mixed_with_libvterms", .sgr = "\x1b[31;2;4:4;58;5;2;1m", .bold = true, .faint = true,
                .underline = Underline::Dotted, .underlineColor = Color::indexed(2), .fg = Color::indexed(1)},
        SgrCase{.name = "foreground_argument_is_no_faint", .sgr = "\x1b[38;5;2m", .fg = Color::indexed(2)},
        SgrCase{.name = "blink_still_read", .sgr = "\x1b[5;53m", .overline = true, .blink = true}),
    [](const auto &info) { return std::string(info.param.name); });

// An underline colour lives in the row's table: it moves with its cell and
// goes with it.
TEST(Emulator, UnderlineColoursFollowTheirCells)
{
    Emulator e(3, 10, 0);
    // Cells 0 and 1 get underline colour 1, while "c" at cell 2 has none. CUP home and ICH 2 then
    // shift all three right by two cells.
    e.feed("\x1b[4;58;5;1mAB\x1b[0mc\x1b[1;1H\x1b[2@");
    e.read([](const ScreenReader &r) {
        const Row &row = *r.screenRow(0);
        EXPECT_EQ(row.underlineColorAt(0), Color());
        EXPECT_EQ(row.underlineColorAt(2), Color::indexed(1));
        EXPECT_EQ(row.underlineColorAt(3), Color::indexed(1));
        EXPECT_EQ(row.underlineColorAt(4), Color()) << "c has none";
        return 0;
    });
    // EL from column 3 (1-based) erases every coloured cell, so the row's colour table is left
    // empty.
    e.feed("\x1b[1;3H\x1b[K");
    e.read([](const ScreenReader &r) {
        EXPECT_TRUE(r.screenRow(0)->underlineColors.empty());
        return 0;
    });
}

} // namespace
