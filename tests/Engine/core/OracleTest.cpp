// Our grid against libvterm's own screen layer: the same bytes fed to both
// must leave the same cells, cursor, buffer and history.

#include "Engine/Emulator.h"
#include "Engine/core/RandomEscapes.h"
#include "Engine/core/ScreenOracle.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ovix::test {
namespace {

using engine::Emulator;

// The bytes just before `end`, printable, so a failure shows what was fed.
std::string tail(const std::string &stream, std::size_t end)
{
    const std::size_t begin = end > 60 ? end - 60 : 0;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(stream[i]);
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Feeds both in the given chunk sizes (cycled) and compares after every
// chunk; returns the first difference with where it happened.
std::optional<std::string> feedAndCompare(const std::string &name, const std::string &stream, std::size_t from,
                                          std::size_t to, const std::vector<std::size_t> &chunks,
                                          ScreenOracle &oracle, Emulator &ours)
{
    std::size_t pos = from;
    for (std::size_t i = 0; pos < to; ++i) {
        const std::size_t n = std::min(chunks[i % chunks.size()], to - pos);
        ours.feed(stream.data() + pos, n);
        oracle.feed(stream.data() + pos, n);
        pos += n;
        if (oracle.holdsBytes())
            continue;
        if (auto d = firstDifference(oracle, ours)) {
            std::ostringstream s;
            s << "stream " << name << ", after byte " << pos << " (last bytes: \"" << tail(stream, pos)
              << "\"): " << *d;
            return s.str();
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> randomChunks(std::uint64_t seed, int largest)
{
    SeededRandom rnd(seed * 7919 + 13);
    std::vector<std::size_t> chunks;
    for (int i = 0; i < 64; ++i)
        chunks.push_back(std::size_t(rnd.between(1, largest)));
    return chunks;
}

// ---- Small streams, each aimed at one behaviour ----

struct NamedStream {
    const char *name;
    const char *bytes;
};

std::ostream &operator<<(std::ostream &os, const NamedStream &s) { return os << s.name; }

class OracleNamedStreams : public ::testing::TestWithParam<NamedStream> {};

TEST_P(OracleNamedStreams, MatchesLibvterm)
{
    const std::string stream = GetParam().bytes;
    ScreenOracle oracle(24, 80);
    Emulator ours(24, 80);
    // Whole, then byte by byte: a sequence cut anywhere must parse the same.
    if (auto d = feedAndCompare(GetParam().name, stream, 0, stream.size(), {stream.size() + 1}, oracle, ours))
        FAIL() << *d;
    ScreenOracle oracleBytes(24, 80);
    Emulator oursBytes(24, 80);
    if (auto d = feedAndCompare(GetParam().name, stream, 0, stream.size(), {1}, oracleBytes, oursBytes))
        FAIL() << "(byte by byte) " << *d;
}

const NamedStream kNamedStreams[] = {
    {"plain_and_wrap", "hello\r\nworld\r\n"
                       "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234"},
    {"pending_wrap_then_cr", "\x1b[1;75Habcdef\rX"},
    {"sgr_attributes", "\x1b[1mB\x1b[3mI\x1b[4mU\x1b[4:2mD\x1b[4:3mC\x1b[5mK\x1b[7mR\x1b[9mS\x1b[0mplain"
                       "\x1b[1;21mdouble\x1b[22;23;24;25;27;29moff"},
    // What libvterm does not keep (faint, overline, the colon forms of the
    // underline colour, dotted and dashed) must leave the rest of the pen as it would.
    {"sgr_beside_libvterms", "\x1b[1;2;3mA\x1b[53;4:4;31mB\x1b[22;55;4:5mC\x1b[58:5:3;7mD\x1b[58:2::1:2:3;9mE"
                             "\x1b[59;2;24mF\x1b[2mG\x1b[0mplain"},
    {"sgr_colours", "\x1b[31mr\x1b[42mg\x1b[93mb\x1b[104mB\x1b[38;5;200mx\x1b[48;5;17my"
                    "\x1b[38;2;1;2;3mz\x1b[48;2;250;128;0mw\x1b[39mq\x1b[49mp"},
    {"erase_keeps_background", "\x1b[44mabc\x1b[K\r\n\x1b[45m\x1b[2J\x1b[5;5Hx\x1b[1K\x1b[0m\x1b[3X"},
    {"wide_and_combining", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e e\xcc\x81 a\xcc\x88\xcc\xa3 "
                           "\xf0\x9f\x98\x80\xe6\x97\xa5\xcc\x81"},
    {"many_combining_marks", "x\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87 y"},
    {"wide_at_last_column", "\x1b[1;80H\xe6\x97\xa5" "after"},
    {"overwrite_wide_halves", "\xe6\x97\xa5\xe6\x9c\xac\x1b[1;2Hx\x1b[2;1H\xe6\x97\xa5\x1b[2;1Hy"},
    {"insert_delete_chars", "abcdefghij\x1b[1;3H\x1b[2@\x1b[1;6H\x1b[3P\r\n\xe6\x97\xa5\xe6\x9c\xac\x1b[2;2H\x1b[P"},
    {"insert_delete_lines", "1\r\n2\r\n3\r\n4\r\n5\x1b[2;1H\x1b[2L\x1b[4;1H\x1b[1M"},
    {"scroll_region", "\x1b[5;10r\x1b[10;1H" "a\n" "b\n" "c\n\x1b[5;1H\x1bM\x1bM\x1b[2S\x1b[3T\x1b[r"},
    {"scroll_up_into_history", "\x1b[41mline1\r\n\x1b[0m\x1b[24;1H\n\n\n" "after\x1b[3S"},
    {"origin_mode", "\x1b[5;15r\x1b[?6h\x1b[1;1HO\x1b[20;1HP\x1b[?6l\x1b[1;1HQ\x1b[r"},
    {"autowrap_off", "\x1b[?7l\x1b[1;78Habcdefgh\x1b[?7h\r\n"},
    {"tabs", "a\tb\tc\x1b[3g\x1b[1;5H\x1bH\r\tX\x1b[2I\x1b[Z\x1b[0gY"},
    {"save_restore_cursor", "\x1b[31m\x1b[5;5H\x1b" "7\x1b[0m\x1b[1;1Hx\x1b" "8y\x1b[10;10H\x1b[s\x1b[1;1H\x1b[uz"},
    {"index_reverse_index_next_line", "\x1b[24;1Ha\x1b" "Db\x1b[1;1H\x1bMc\x1b" "Ed"},
    // From home: libvterm's DECALN leaves the cursor where it was, xterm's
    // homes it (TerminalStateTest).
    {"decaln", "\x1b[31m\x1b#8\x1b[3;3Hy"},
    {"cursor_hidden", "\x1b[?25lhidden"},
    {"ends_on_alternate_screen", "normal text\x1b[?1049h\x1b[32malt\x1b[10;10Hscreen"},
    {"alternate_and_back", "normal\r\n\x1b[?1049h\x1b[2J\x1b[5;5Halt\x1b[?1049lback"},
    {"mode_1047", "n\x1b[?1047ha1047\x1b[?1047lM\x1b[?1047h"},
    {"scroll_on_alternate_screen", "\x1b[?1049h\x1b[24;1Ha\nb\nc\nd\x1b[2S"},
    {"csi_cut_short_by_utf8", "a\x1b[\xc3\xbc" "b\x1b[1\xe6\x97\xa5" "c"},
    {"out_of_range_parameters", "\x1b[999;999Hx\x1b[999Ay\x1b[0;0Hz\x1b[999@\x1b[999P\x1b[999L\x1b[999M\x1b[999X"},
};

INSTANTIATE_TEST_SUITE_P(Streams, OracleNamedStreams, ::testing::ValuesIn(kNamedStreams),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Real programs' output, recorded once ----

class OracleCorpus : public ::testing::TestWithParam<const char *> {};

TEST_P(OracleCorpus, MatchesLibvtermThroughout)
{
    const std::string path = std::string(OVIX_TEST_DATA_DIR) + "/Engine/corpus/" + GetParam() + ".bin";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(stream.empty());

    ScreenOracle oracle(24, 80);
    Emulator ours(24, 80);
    if (auto d = feedAndCompare(GetParam(), stream, 0, stream.size(), randomChunks(1, 700), oracle, ours))
        FAIL() << *d;
}

INSTANTIATE_TEST_SUITE_P(Recorded, OracleCorpus, ::testing::Values("ls", "vim", "vim_numbers", "less", "top", "diff"),
                         [](const auto &info) { return std::string(info.param); });

// Every cell's character and colours, row by row.
std::string screenPicture(const Emulator &e)
{
    return e.read([](const engine::ScreenReader &r) {
        std::ostringstream s;
        for (int row = 0; row < r.rows(); ++row) {
            const std::uint64_t line = r.screenTopLine() + std::uint64_t(row);
            s << r.text({line, 0}, {line, r.columns()}).toStdString() << " |";
            for (const engine::Cell &cell : r.screenRow(row)->cells)
                s << ' ' << cell.fg().raw() << '/' << cell.bg().raw() << (cell.bold ? "b" : "");
            s << '\n';
        }
        return s.str();
    });
}

// vim redraws only the cells it believes changed, the digits of a line
// number among them: a screen that went wrong stays wrong until Ctrl+L
// redraws it whole. At the end of the recording (lines typed below the last
// one and above another, a line deleted and put back, line numbers on),
// Ctrl+L must change nothing.
TEST(OracleCorpusRedraw, VimsFullRedrawChangesNothing)
{
    const std::string path = std::string(OVIX_TEST_DATA_DIR) + "/Engine/corpus/vim_numbers.bin";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t clear = stream.rfind("\x1b[H\x1b[2J");
    ASSERT_NE(clear, std::string::npos);
    ASSERT_GT(clear, stream.size() / 2) << "the recording ends with Ctrl+L's redraw";
    const std::size_t shown = stream.find("\x1b[?25h", clear);
    ASSERT_NE(shown, std::string::npos);

    Emulator ours(24, 80);
    const auto chunks = randomChunks(3, 300);
    for (std::size_t at = 0, i = 0; at < clear; ++i) {
        const std::size_t take = std::min(chunks[i % chunks.size()], clear - at);
        ours.feed(stream.data() + at, take);
        at += take;
    }
    const std::string before = screenPicture(ours);
    ours.feed(stream.data() + clear, shown - clear);
    EXPECT_EQ(screenPicture(ours), before);
}

// ---- Seeded random streams ----

constexpr std::size_t kRandomStreamBytes = 20 * 1024;

class OracleRandom : public ::testing::TestWithParam<int> {};

TEST_P(OracleRandom, MatchesLibvtermThroughout)
{
    const auto seed = std::uint64_t(GetParam());
    const std::string stream = randomEscapeStream(seed, kRandomStreamBytes);
    ScreenOracle oracle(24, 80);
    Emulator ours(24, 80);
    const std::string name = "random seed " + std::to_string(seed);
    if (auto d = feedAndCompare(name, stream, 0, stream.size(), randomChunks(seed, 1500), oracle, ours))
        FAIL() << *d;
}

INSTANTIATE_TEST_SUITE_P(Seeds, OracleRandom, ::testing::Range(1, 21));

// ---- Resizing in the middle of a stream ----

struct ResizeCase {
    int seed;
    int rows;
    int columns;
};

std::ostream &operator<<(std::ostream &os, const ResizeCase &c)
{
    return os << "seed " << c.seed << " to " << c.rows << "x" << c.columns;
}

class OracleResize : public ::testing::TestWithParam<ResizeCase> {};

// The whole text, history and screen, wrapped rows joined, each line's
// trailing blanks dropped.
QString allText(const Emulator &e)
{
    const QString text = e.read([](const engine::ScreenReader &r) {
        return r.textJoiningWraps({r.firstLine(), 0}, {r.endLine(), 0});
    });
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines.join(QLatin1Char('\n'));
}

TEST_P(OracleResize, MatchesLibvtermAfterResize)
{
    const auto [seed, rows, columns] = GetParam();
    const std::string stream = randomEscapeStream(std::uint64_t(seed) + 1000, kRandomStreamBytes, std::min(rows, 24));
    const std::string name = "random seed " + std::to_string(seed + 1000);
    ScreenOracle oracle(24, 80);
    Emulator ours(24, 80);
    const auto chunks = randomChunks(std::uint64_t(seed), 1500);

    // Resize between two sequences, as a terminal sees it between writes,
    // from the middle on at the first moment libvterm itself survives. Not
    // on the alternate screen: there libvterm 0.1.4 cuts the normal screen
    // off at the bottom instead of pushing its lines into the history
    // (AlternateHeightChanges holds that case).
    const auto canResize = [&] { return oracle.survivesResizeTo(rows) && !oracle.alternateScreen(); };
    std::size_t at = 0;
    std::size_t next = std::min(stream.find('\x1b', stream.size() / 2), stream.size());
    do {
        if (auto d = feedAndCompare(name, stream, at, next, chunks, oracle, ours))
            FAIL() << "(before resizing) " << *d;
        at = next;
        next = std::min(stream.find('\x1b', at + 1), stream.size());
    } while (!canResize() && at < stream.size());
    ASSERT_TRUE(canResize()) << "no moment in stream " << name << " to resize at";

    // Both differences here are libvterm 0.1.4's: it fills the cells a resize
    // adds with the current pen, and keeps a scroll region that no longer
    // fits (its next scroll then runs a memmove of negative length). So the
    // pen is reset before and the region after; ours is tested on both
    // without this help in FeedRobustnessTest.
    const char *resetPen = "\x1b[m";
    ours.feed(resetPen, 3);
    oracle.feed(resetPen, 3);
    const QString textBefore = allText(ours);
    ours.resize(rows, columns);
    oracle.resize(rows, columns);
    oracle.keepSavedCursorOnScreen();
    if (columns == 80) {
        if (auto d = firstDifference(oracle, ours))
            FAIL() << "stream " << name << ", right after resizing to " << rows << "x" << columns << " at byte "
                   << at << ": " << *d;
    } else {
        // An expected difference: libvterm 0.1.4 cuts every row at the new
        // width, ours re-wraps the lines. Ours keeps all the text when it
        // widens; narrowing drops only what leaves the history or falls
        // under a cursor kept on the screen, never a piece inside. Both then
        // go on from a cleared screen and history, the cursor saved at home.
        const QString textAfter = allText(ours);
        if (columns > 80)
            EXPECT_EQ(textAfter, textBefore) << "stream " << name;
        else
            EXPECT_TRUE(textBefore.contains(textAfter)) << "stream " << name << ": " << textAfter.toStdString();
        const std::string clear = "\x1b[H\x1b[2J\x1b[3J\x1b" "7";
        ours.feed(clear.data(), clear.size());
        oracle.feed(clear.data(), clear.size());
        oracle.clearScrollback();
        if (auto d = firstDifference(oracle, ours))
            FAIL() << "stream " << name << ", cleared after resizing to " << rows << "x" << columns << ": " << *d;
    }
    const VTermPos cursor = oracle.cursor();
    const std::string resetRegion =
        "\x1b[r\x1b[" + std::to_string(cursor.row + 1) + ';' + std::to_string(cursor.col + 1) + 'H';
    ours.feed(resetRegion.data(), resetRegion.size());
    oracle.feed(resetRegion.data(), resetRegion.size());
    if (auto d = feedAndCompare(name, stream, at, stream.size(), chunks, oracle, ours))
        FAIL() << "(after resizing to " << rows << "x" << columns << " at byte " << at << ") " << *d;
}

std::vector<ResizeCase> resizeCases()
{
    // Not one column: there libvterm's screen layer writes a wide character's
    // second half outside its buffer (ours is covered in FeedRobustnessTest).
    static constexpr int kSizes[][2] = {{10, 80}, {40, 80}, {24, 40}, {24, 132}, {12, 100}, {50, 30}, {1, 2}};
    std::vector<ResizeCase> cases;
    int seed = 1;
    for (const auto &size : kSizes)
        for (int i = 0; i < 3; ++i)
            cases.push_back({seed++, size[0], size[1]});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, OracleResize, ::testing::ValuesIn(resizeCases()),
                         [](const auto &info) {
                             return "seed" + std::to_string(info.param.seed) + "_" + std::to_string(info.param.rows)
                                    + "x" + std::to_string(info.param.columns);
                         });

// ---- An editor with a line-number column ----

struct EditorCase {
    int seed;
    int rows;
    int columns;
    bool normalScreen;
    // 0: no resize; else the size the window takes half way, after which
    // the editor draws everything again for it, as on SIGWINCH.
    int newRows = 0;
    int newColumns = 0;
};

std::ostream &operator<<(std::ostream &os, const EditorCase &c)
{
    os << "seed " << c.seed << ' ' << c.rows << "x" << c.columns << (c.normalScreen ? " normal" : " alternate");
    if (c.newRows)
        os << " to " << c.newRows << "x" << c.newColumns;
    return os;
}

class OracleEditor : public ::testing::TestWithParam<EditorCase> {};

// Chunks down to single bytes, so that every sequence is cut somewhere.
std::vector<std::size_t> smallChunks(std::uint64_t seed)
{
    SeededRandom rnd(seed * 104729 + 7);
    std::vector<std::size_t> chunks;
    for (int i = 0; i < 64; ++i)
        chunks.push_back(std::size_t(rnd.chance(50) ? rnd.between(1, 8) : rnd.between(9, 900)));
    return chunks;
}

TEST_P(OracleEditor, MatchesLibvtermThroughout)
{
    const EditorCase &c = GetParam();
    const std::string stream = randomEditorStream(std::uint64_t(c.seed), kRandomStreamBytes, c.rows, c.columns,
                                                  c.normalScreen);
    const std::string name = "editor seed " + std::to_string(c.seed);
    ScreenOracle oracle(c.rows, c.columns);
    Emulator ours(c.rows, c.columns);
    const auto chunks = smallChunks(std::uint64_t(c.seed));
    if (!c.newRows) {
        if (auto d = feedAndCompare(name, stream, 0, stream.size(), chunks, oracle, ours))
            FAIL() << *d;
        return;
    }

    // Resized from the middle on, at any byte, even inside a sequence, as
    // a window resized while output arrives is, where libvterm survives it
    // (see OracleResize); output for the old size goes on arriving after
    // it, as it does until the editor has seen the signal.
    std::size_t at = 0;
    std::size_t next = stream.size() / 2 + std::size_t(c.seed * 37 % 101);
    const auto canResize = [&] { return oracle.survivesResizeTo(c.newRows) && !oracle.holdsBytes(); };
    do {
        if (auto d = feedAndCompare(name, stream, at, next, chunks, oracle, ours))
            FAIL() << "(before resizing) " << *d;
        at = next;
        next = std::min(at + 1, stream.size());
    } while (!canResize() && at < stream.size());
    ASSERT_TRUE(canResize()) << "no moment in stream " << name << " to resize at";
    // libvterm 0.1.4 fills the cells a resize adds with the current pen (see
    // OracleResize): resized with the default one.
    ours.feed("\x1b[m", 3);
    oracle.feed("\x1b[m", 3);
    ours.resize(c.newRows, c.newColumns);
    oracle.resize(c.newRows, c.newColumns);
    oracle.keepSavedCursorOnScreen();
    if (auto d = firstDifference(oracle, ours))
        FAIL() << "stream " << name << ", right after resizing at byte " << at << ": " << *d;
    // The old size's output goes on until the next place where the editor
    // resets its region, then the editor draws everything for the new size.
    const std::size_t stale = std::min(stream.find("\x1b[r", at), stream.size());
    if (auto d = feedAndCompare(name, stream, at, stale == stream.size() ? stale : stale + 3, chunks, oracle, ours))
        FAIL() << "(after resizing, old size's output) " << *d;
    const std::string redrawn =
        randomEditorStream(std::uint64_t(c.seed) + 500, kRandomStreamBytes / 2, c.newRows, c.newColumns, true);
    if (auto d = feedAndCompare(name + " redrawn", redrawn, 0, redrawn.size(), chunks, oracle, ours))
        FAIL() << "(after resizing, redrawn) " << *d;
}

std::vector<EditorCase> editorCases()
{
    static constexpr int kSizes[][2] = {{24, 80}, {10, 40}, {45, 132}, {5, 20}, {37, 101}};
    std::vector<EditorCase> cases;
    int seed = 1;
    for (const auto &size : kSizes)
        for (int i = 0; i < 4; ++i, ++seed)
            cases.push_back({seed, size[0], size[1], i == 3});
    // Resized while the editor runs: taller, shorter, wider, narrower.
    static constexpr int kResizes[][4] = {{24, 80, 40, 80}, {24, 80, 12, 80}, {24, 80, 24, 120},
                                          {24, 80, 24, 50}, {30, 90, 20, 60}, {20, 60, 35, 100}};
    for (const auto &r : kResizes) {
        cases.push_back({seed++, r[0], r[1], false, r[2], r[3]});
        if (r[1] == r[3])
            cases.push_back({seed++, r[0], r[1], true, r[2], r[3]});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, OracleEditor, ::testing::ValuesIn(editorCases()),
                         [](const auto &info) {
                             const EditorCase &c = info.param;
                             std::string name = "seed" + std::to_string(c.seed) + "_" + std::to_string(c.rows) + "x"
                                                + std::to_string(c.columns)
                                                + (c.normalScreen ? "_normal" : "_alternate");
                             if (c.newRows)
                                 name += "_to_" + std::to_string(c.newRows) + "x" + std::to_string(c.newColumns);
                             return name;
                         });

// ---- Shrinking and regrowing the height, on both buffers ----

// A shell's screen as a program starts: output, a prompt with its marks, the
// command line, and the cursor on the row below it. 10 rows of 40 columns.
constexpr int kShellRows = 10;
constexpr int kShellColumns = 40;
const std::string kShellScreen = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n"
                                 "\x1b]133;A\x07$ \x1b]133;B\x07vim\r\n\x1b]133;C\x07";
const char *const kShellLines[] = {"one", "two", "three", "four", "five", "six", "$ vim"};

// Each mark still on the line it was put on: the prompt's two on "$ vim"
// (line 6), the output's on the row below it (line 7).
void expectMarksOnTheirLines(const Emulator &ours, std::size_t expected)
{
    ours.read([&](const engine::ScreenReader &r) {
        EXPECT_EQ(r.marks().size(), expected);
        for (const engine::SemanticMark &mark : r.marks()) {
            const bool output = mark.kind == engine::MarkKind::OutputStart;
            EXPECT_EQ(mark.line, output ? 7u : 6u);
            EXPECT_EQ(r.text({mark.line, 0}, {mark.line, kShellColumns}), QString::fromLatin1(output ? "" : "$ vim"));
        }
        return 0;
    });
}

class OracleHeightChanges : public ::testing::TestWithParam<std::vector<int>> {};

// On the normal screen libvterm does what xterm does: the rows that no longer
// fit go into the history, counted from the bottom and keeping the cursor's
// row, and come back when the screen grows.
TEST_P(OracleHeightChanges, NormalScreenMatchesLibvterm)
{
    ScreenOracle oracle(kShellRows, kShellColumns);
    Emulator ours(kShellRows, kShellColumns);
    ASSERT_FALSE(feedAndCompare("shell screen", kShellScreen, 0, kShellScreen.size(), {kShellScreen.size()}, oracle,
                                ours));
    for (const int rows : GetParam()) {
        SCOPED_TRACE(rows);
        ASSERT_TRUE(oracle.survivesResizeTo(rows));
        ours.resize(rows, kShellColumns);
        oracle.resize(rows, kShellColumns);
        if (auto d = firstDifference(oracle, ours))
            FAIL() << "after resizing to " << rows << " rows: " << *d;
        expectMarksOnTheirLines(ours, 3);
    }
    const std::string next = "$ next\r\n";
    if (auto d = feedAndCompare("next prompt", next, 0, next.size(), {next.size()}, oracle, ours))
        FAIL() << *d;
}

INSTANTIATE_TEST_SUITE_P(Heights, OracleHeightChanges,
                         ::testing::Values(std::vector<int>{4}, std::vector<int>{4, 10}, std::vector<int>{2, 12, 10},
                                           std::vector<int>{6, 3, 8}));

// The same on the alternate screen, as when the window shrinks under vim:
// the normal screen's rows that no longer fit go into the history too, and
// its cursor (saved when the program started) moves with them, so that on
// leaving the program the prompt goes on below the command line.
//
// Here libvterm 0.1.4 is known to differ from xterm: it resizes the normal
// screen as it resizes the alternate one, cutting off its bottom rows, and
// leaves the saved cursor where it was, even below a screen that shrank (it
// then writes outside its buffer). So the alternate screen is compared with
// libvterm, and the normal screen, once back, with what xterm shows.
struct AlternateHeightCase {
    const char *name;
    const char *before; // fed between the shell screen and entering the program
    std::vector<int> heights;
    std::uint64_t history; // lines in the history once back
    std::uint64_t cursorLine;
    std::size_t marks;
};

std::ostream &operator<<(std::ostream &os, const AlternateHeightCase &c) { return os << c.name; }

class AlternateHeightChanges : public ::testing::TestWithParam<AlternateHeightCase> {};

TEST_P(AlternateHeightChanges, KeepTheNormalScreenAndItsCursor)
{
    const AlternateHeightCase &c = GetParam();
    ScreenOracle oracle(kShellRows, kShellColumns);
    Emulator ours(kShellRows, kShellColumns);
    const std::string program = kShellScreen + c.before + "\x1b[?1049h\x1b[H\x1b[2J~\r\n~\r\n~ vim";
    ASSERT_FALSE(feedAndCompare(c.name, program, 0, program.size(), {program.size()}, oracle, ours));
    for (const int rows : c.heights) {
        ours.resize(rows, kShellColumns);
        oracle.resize(rows, kShellColumns);
        if (auto d = firstDifference(oracle, ours))
            FAIL() << "alternate screen after resizing to " << rows << " rows: " << *d;
    }

    ours.feed(QByteArray("\x1b[?1049l"));
    ours.read([&](const engine::ScreenReader &r) {
        EXPECT_FALSE(r.isAlternateScreen());
        EXPECT_EQ(r.firstLine(), 0u);
        EXPECT_EQ(r.screenTopLine(), c.history);
        EXPECT_EQ(r.screenTopLine() + std::uint64_t(r.cursor().row), c.cursorLine);
        EXPECT_EQ(r.cursor().column, 0);
        for (std::uint64_t line = 0; line < std::min<std::uint64_t>(c.cursorLine, std::size(kShellLines)); ++line)
            EXPECT_EQ(r.text({line, 0}, {line, kShellColumns}), QString::fromLatin1(kShellLines[line])) << "line " << line;
        return 0;
    });
    expectMarksOnTheirLines(ours, c.marks);

    // The next prompt goes on at the cursor's line, under the lines kept.
    ours.feed(QByteArray("$ next"));
    ours.read([&](const engine::ScreenReader &r) {
        EXPECT_EQ(r.text({c.cursorLine, 0}, {c.cursorLine, kShellColumns}), QStringLiteral("$ next"));
        const std::uint64_t above = c.cursorLine - 1;
        EXPECT_EQ(r.text({above, 0}, {above, kShellColumns}), QString::fromLatin1(kShellLines[above]));
        return 0;
    });
}

const AlternateHeightCase kAlternateHeightCases[] = {
    {"shrink", "", {4}, 4, 7, 3},
    {"shrink_and_regrow", "", {4, 10}, 0, 7, 3},
    {"shrink_twice_then_regrow_part", "", {6, 3, 8}, 0, 7, 3},
    {"regrow_beyond_the_history", "", {4, 12}, 0, 7, 3},
    // The cursor kept at the top gives up the rows below it: their marks go.
    {"cursor_near_the_top", "\x1b[3;1H", {4}, 2, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Heights, AlternateHeightChanges, ::testing::ValuesIn(kAlternateHeightCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ovix::test
