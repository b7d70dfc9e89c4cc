// Hostile and broken input over Emulator::feed: nothing may crash, hang or
// grow without bound, and the emulator must still work afterwards.

#include "Engine/Emulator.h"
#include "Engine/core/RandomEscapes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace ovix::test {
namespace {

using engine::Emulator;
using engine::ScreenReader;

// One thing done to the emulator: bytes to feed, or a new size.
struct Step {
    std::string bytes;
    int rows = 0;
    int columns = 0;
};

using Steps = std::vector<Step>;

void addChunked(Steps &steps, const std::string &bytes, SeededRandom &rnd, int largestChunk)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t n = std::min(std::size_t(rnd.between(1, largestChunk)), bytes.size() - pos);
        steps.push_back({bytes.substr(pos, n)});
        pos += n;
    }
}

std::string base64Payload(std::size_t bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s(bytes, 'A');
    for (std::size_t i = 0; i < bytes; ++i)
        s[i] = kAlphabet[(i * 131 + i / 7) % 64];
    return s;
}

Steps randomBytes(SeededRandom &rnd)
{
    std::string bytes(1 << 20, '\0');
    for (auto &b : bytes)
        b = char(rnd.below(256));
    Steps steps;
    addChunked(steps, bytes, rnd, 8192);
    return steps;
}

Steps unterminatedStrings(SeededRandom &rnd)
{
    Steps steps;
    // Each introducer opens a string that never ends; the next one's ESC is
    // the only thing that can cut it short.
    for (const char *opener : {"\x1b]0;", "\x1b]52;c;", "\x1b]133;A", "\x1bP1$r", "\x1b_G", "\x1b^", "\x1bX"}) {
        std::string s = opener;
        s += std::string(std::size_t(rnd.between(1, 3)) << 20, 'a');
        addChunked(steps, s, rnd, 65536);
    }
    steps.push_back({"\x1b]0;never ends and the stream stops here"});
    return steps;
}

Steps hugeOsc52(SeededRandom &rnd)
{
    Steps steps;
    addChunked(steps, "\x1b]52;c;" + base64Payload(10 << 20) + "\x07", rnd, 65536);
    return steps;
}

Steps invalidUtf8(SeededRandom &rnd)
{
    static const std::string kBroken[] = {
        "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80",
        "\xf8\x88\x80\x80\x80", "\xfc\x84\x80\x80\x80\x80", "\xfe", "\xff", "\x80", "\xbf", "\xe6\x97",
        "\xf0\x9f\x98", "\xcc", "\xe6\x97\xa5",
    };
    std::string s;
    while (s.size() < (256u << 10)) {
        if (rnd.chance(60))
            s += kBroken[rnd.below(std::size(kBroken))];
        else if (rnd.chance(50))
            s += char(rnd.between(0x20, 0x7e));
        else
            s += rnd.chance(50) ? "\r\n" : "\x1b[H";
    }
    Steps steps;
    addChunked(steps, s, rnd, 4096);
    return steps;
}

Steps hugeCsiParameters(SeededRandom &)
{
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += std::to_string(i % 300) + ';';
    std::string colons;
    for (int i = 0; i < 50000; ++i)
        colons += "38:2:";
    return {
        {"\x1b[" + many + "m"},
        {"\x1b[" + std::string(100000, '9') + "H"},
        {"\x1b[" + std::string(100000, '9') + ";" + std::string(100000, '9') + "r"},
        {"\x1b[?" + many + "h"},
        {"\x1b[?" + many + "l"},
        {"\x1b[" + colons + "m"},
        {"\x1b[" + std::string(50000, ';') + "m"},
        {"\x1b[4294967296@\x1b[4294967296L\x1b[4294967296S\x1b[-1;-1H\x1b[99999999999999999999X"},
    };
}

Steps resizesWhileFeeding(SeededRandom &rnd)
{
    static constexpr int kSizes[][2] = {{1, 1}, {1, 300}, {200, 1}, {3, 7}, {24, 80}, {150, 400}, {60, 20}};
    Steps steps;
    const std::string stream = randomEscapeStream(77, 512 << 10);
    for (std::size_t pos = 0; pos < stream.size();) {
        const std::size_t n = std::min(std::size_t(rnd.between(1, 6000)), stream.size() - pos);
        steps.push_back({stream.substr(pos, n)});
        pos += n;
        if (rnd.chance(30)) {
            const auto &size = kSizes[rnd.below(std::size(kSizes))];
            steps.push_back({{}, size[0], size[1]});
        }
    }
    return steps;
}

// libvterm 0.1.4 writes CSI parameters past its array of sixteen.
Steps seventeenCsiParameters(SeededRandom &)
{
    return {{"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m"}, {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H"},
            {"\x1b[;;;;;;;;;;:;;;;;1"}, {"\x1b[::::::::::::::::::m"}};
}

// A full screen with the cursor at the top, shrunk: libvterm's way pushes
// the lines above the new bottom into the history and moves the cursor up
// by as many, above the screen.
Steps shrinkFullScreenWithCursorAtTop(SeededRandom &)
{
    std::string full;
    for (int i = 0; i < 24; ++i)
        full += "line " + std::to_string(i) + (i < 23 ? "\r\n" : "");
    return {{full + "\x1b[H"}, {{}, 10, 80}, {"written at the top"}, {"\x1b#8"}, {{}, 3, 80}, {"again\n\n\n\n"}};
}

// A scroll region set for a taller screen, then scrolling after a shrink.
Steps scrollRegionBeyondShrunkScreen(SeededRandom &)
{
    return {{"\x1b[2J\x1b[18r"},  {{}, 10, 80}, {"\x1b[S\x1b[10;1H\n\n"},
            {"\x1b[?6h\x1b[5;18r"}, {{}, 8, 80},  {"\x1b[30;1H\n\n\x1bM\x1b[2T\x1b[L\x1b[M"}};
}

// The cursor saved on entering the alternate screen, below the screen that
// shrank meanwhile, is where the program goes on after leaving it.
Steps leaveAlternateAfterShrink(SeededRandom &)
{
    std::string full;
    for (int i = 0; i < 24; ++i)
        full += "line " + std::to_string(i) + (i < 23 ? "\r\n" : "");
    return {{full + "\x1b[?1049h\x1b[24;80H"}, {{}, 5, 40}, {"\x1b[?1049lback\r\n"},
            {"\x1b[20;1H\x1b" "7\x1b[?1047h"}, {{}, 3, 20}, {"\x1b[?1047l\x1b" "8x\x1b[?1048lyz"}};
}

// A wide character has no room on a one-column screen.
Steps wideCharactersOnOneColumn(SeededRandom &)
{
    const std::string wide = "\xe6\x97\xa5x\xf0\x9f\x98\x80\xe6\x9c\xac\xcc\x81\r\n";
    return {{{}, 24, 1}, {wide + wide}, {{}, 1, 1}, {wide + "\x1b[?7l" + wide + "\x1b[2@\x1b[P"}, {{}, 5, 2}, {wide}};
}

struct HostileCase {
    const char *name;
    std::function<Steps(SeededRandom &)> build;
};

std::ostream &operator<<(std::ostream &os, const HostileCase &c) { return os << c.name; }

class Recorder : public engine::EmulatorObserver
{
public:
    void titleChanged(const QString &title) override { lastTitle = title; }
    void clipboardWrite(const QByteArray &, const QByteArray &data) override
    {
        ++clipboardWrites;
        lastClipboard = data;
    }

    QString lastTitle;
    int clipboardWrites = 0;
    QByteArray lastClipboard;
};

long residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

class FeedRobustness : public ::testing::TestWithParam<HostileCase> {};

TEST_P(FeedRobustness, SurvivesAndStillWorks)
{
    SeededRandom rnd(0x0517);
    const Steps steps = GetParam().build(rnd);

    Emulator emulator(24, 80);
    Recorder recorder;
    emulator.setObserver(&recorder);

    // A full history first, so that what is measured is what the input adds.
    const std::string line(80, '#');
    for (int i = 0; i < Emulator::kDefaultScrollback + 100; ++i) {
        emulator.feed(line.data(), line.size());
        emulator.feed("\r\n", 2);
    }
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        if (step.rows > 0)
            emulator.resize(step.rows, step.columns);
        else
            emulator.feed(step.bytes.data(), step.bytes.size());
        // A cursor off the screen is where libvterm starts writing outside
        // its buffers, often without crashing at once.
        const auto [row, column, rows, columns] = emulator.read([](const ScreenReader &r) {
            return std::tuple(r.cursor().row, r.cursor().column, r.rows(), r.columns());
        });
        ASSERT_TRUE(row >= 0 && row < rows && column >= 0 && column < columns)
            << "after step " << i << (step.rows > 0 ? " (a resize)" : "") << ": cursor at row " << row
            << " column " << column << " of a " << rows << "x" << columns << " screen";
    }
    const long grown = residentBytes() - before;
    // Generous: only unbounded growth (a string kept whole, a history that
    // never drops lines) comes near this.
    EXPECT_LT(grown, 64L << 20) << "resident memory grew by " << (grown >> 20) << " MiB";

    // Whatever state the input left behind is ended (CAN cuts a string or
    // sequence short, ST ends one, RIS resets modes and charsets), then the
    // emulator must take a title and print text as usual.
    emulator.resize(24, 80);
    emulator.feed(QByteArray("\x18\x1b\\\x1b" "c\x1b]0;ok\x07" "still alive \xe6\x97\xa5!"));
    const auto [text, title] = emulator.read([](const ScreenReader &r) {
        const auto top = r.screenTopLine();
        return std::pair(r.text({top, 0}, {top, 80}), r.title());
    });
    EXPECT_EQ(text, QString::fromUtf8("still alive \xe6\x97\xa5!"));
    EXPECT_EQ(title, QStringLiteral("ok"));
    EXPECT_EQ(recorder.lastTitle, QStringLiteral("ok"));
}

const HostileCase kHostileCases[] = {
    {"random_bytes", randomBytes},
    {"unterminated_strings", unterminatedStrings},
    {"osc52_of_10_mib", hugeOsc52},
    {"invalid_utf8", invalidUtf8},
    {"huge_csi_parameter_lists", hugeCsiParameters},
    {"resizes_while_feeding", resizesWhileFeeding},
    {"csi_with_17_parameters", seventeenCsiParameters},
    {"shrink_full_screen_with_cursor_at_top", shrinkFullScreenWithCursorAtTop},
    {"scroll_region_beyond_shrunk_screen", scrollRegionBeyondShrunkScreen},
    {"wide_characters_on_one_column", wideCharactersOnOneColumn},
    {"leave_alternate_screen_after_shrink", leaveAlternateAfterShrink},
};

INSTANTIATE_TEST_SUITE_P(Inputs, FeedRobustness, ::testing::ValuesIn(kHostileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A clipboard write longer than the string limit is dropped whole, never cut
// to a prefix; one within the limit still arrives afterwards.
TEST(FeedRobustnessClipboard, OversizedOsc52IsDroppedAndTheNextOneArrives)
{
    Emulator emulator(24, 80);
    Recorder recorder;
    emulator.setObserver(&recorder);
    SeededRandom rnd(52);
    Steps steps;
    addChunked(steps, "\x1b]52;c;" + base64Payload(Emulator::kMaxStringBytes + 4096) + "\x07", rnd, 65536);
    for (const Step &step : steps)
        emulator.feed(step.bytes.data(), step.bytes.size());
    EXPECT_EQ(recorder.clipboardWrites, 0);

    emulator.feed(QByteArray("\x1b]52;c;aGVsbG8=\x07"));
    EXPECT_EQ(recorder.clipboardWrites, 1);
    EXPECT_EQ(recorder.lastClipboard, QByteArray("hello"));
}

// A program may put up to 1 MiB on the clipboard: the string bound must hold
// such a write in Base64 with its header, however the bytes were split. One
// byte more still arrives; refusing it is the session's policy.
TEST(FeedRobustnessClipboard, WritesUpToOneMebibyteArriveWhole)
{
    constexpr std::size_t kLargest = std::size_t(1) << 20;
    for (const std::size_t size : {kLargest, kLargest + 1}) {
        SCOPED_TRACE(size);
        Emulator emulator(24, 80);
        Recorder recorder;
        emulator.setObserver(&recorder);
        QByteArray payload(qsizetype(size), '\0');
        for (std::size_t i = 0; i < size; ++i)
            payload[qsizetype(i)] = char((i * 131 + i / 7) & 0xff);
        SeededRandom rnd(size);
        Steps steps;
        addChunked(steps, "\x1b]52;c;" + payload.toBase64().toStdString() + "\x1b\\", rnd, 65536);
        for (const Step &step : steps)
            emulator.feed(step.bytes.data(), step.bytes.size());
        EXPECT_EQ(recorder.clipboardWrites, 1);
        EXPECT_TRUE(recorder.lastClipboard == payload) << "got " << recorder.lastClipboard.size() << " bytes";
    }
}

} // namespace
} // namespace ovix::test
