// The escape-sequence parser alone: what each input becomes, and that it
// becomes the same whatever the byte boundaries between writes.

#include "Engine/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovix::test {
namespace {

using engine::ControlSequence;
using engine::Parser;
using engine::StringKind;

// Renders a sequence as its leader, then the parameters joined by ':' where hasColonAfter marks
// the previous one as followed by a colon and ';' otherwise, then the intermediates and the final
// byte; for example, "ESC [4:3;58m" becomes "4:3;58m".
std::string describeSequence(const ControlSequence &s)
{
    std::string out;
    if (s.leader)
        out += s.leader;
    // A separator goes before every parameter but the first, even a missing one, so "ESC [;5H"
    // renders as ";5H" and a missing parameter shows only as the empty space between separators.
    for (int i = 0; i < s.paramCount; ++i) {
        if (i > 0)
            out += s.hasColonAfter(i - 1) ? ':' : ';';
        if (!s.missing(i))
            out += std::to_string(s.params[std::size_t(i)]);
    }
    for (int i = 0; i < s.intermediateCount; ++i)
        out += s.intermediates[std::size_t(i)];
    out += s.final;
    return out;
}

// Every call as one line; adjacent text runs are joined, since where a run
// is cut is no part of what the parser promises.
class Trace : public engine::ParserHandler
{
public:
    // One entry per handler call, in call order, except that consecutive print calls share one
    // entry.
    std::vector<std::string> lines;

    void print(const char32_t *chars, std::size_t count) override
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const char32_t c = chars[i];
            // Printable ASCII is kept verbatim, and every other code point becomes "<U+XXXX>" with
            // at least four hex digits; for example, 0x1F600 gives "<U+1F600>" and a replacement
            // character gives "<U+FFFD>".
            if (c >= 0x20 && c < 0x7f) {
                text += char(c);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "<U+%04X>", unsigned(c));
                text += buf;
            }
        }
        // rfind at position 0 is a prefix test, so text that directly follows another text call is
        // appended to it, and a run split across feeds compares equal to the same run unsplit.
        if (!lines.empty() && lines.back().rfind("text:", 0) == 0)
            lines.back() += text;
        else
            lines.push_back("text:" + text);
    }
    void execute(std::uint8_t control) override
    {
        char buf[16];
        // Two lowercase hex digits; for example, '\r' gives "exec:0d".
        std::snprintf(buf, sizeof buf, "exec:%02x", unsigned(control));
        lines.push_back(buf);
    }
    void escDispatch(const ControlSequence &s) override { lines.push_back("esc:" + describeSequence(s)); }
    void csiDispatch(const ControlSequence &s) override { lines.push_back("csi:" + describeSequence(s)); }
    void controlString(StringKind kind, const ControlSequence &s, const QByteArray &payload, StringEnd end) override
    {
        // OSC lines hold only the payload, while DCS lines also hold the described sequence and a
        // ':'; for example, "ESC P1;2|ab ESC \" gives "dcs:1;2|:ab", and "|bel" is appended only
        // when BEL rather than ST ended the string.
        lines.push_back((kind == StringKind::Osc ? "osc:" : "dcs:" + describeSequence(s) + ":") + payload.toStdString()
                        + (end == StringEnd::Bel ? "|bel" : ""));
    }
};

// The bound given to the parser; the cases below expect an OSC payload of exactly 64 bytes to be
// delivered and one of 65 to be dropped whole.
constexpr std::size_t kBound = 64;

// The cuts are ascending absolute offsets, each no greater than bytes.size(); one parser and one
// trace see every piece, so state carries across feeds. For example, cuts {2, 5} on 7 bytes feed
// 2, then 3, then 2 bytes.
std::vector<std::string> parse(const std::string &bytes, const std::vector<std::size_t> &cuts = {})
{
    Parser parser(kBound);
    Trace trace;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        parser.feed(bytes.data() + at, cut - at, trace);
        at = cut;
    }
    parser.feed(bytes.data() + at, bytes.size() - at, trace);
    return trace.lines;
}

struct ParseCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> expected;
};

// Lets gtest print a failing case by its name instead of its bytes.
std::ostream &operator<<(std::ostream &os, const ParseCase &c) { return os << c.name; }

class ParserCases : public ::testing::TestWithParam<ParseCase> {};

// Each case must give the same calls fed whole, split once at each inner offset (n-1 parses for n
// bytes), and split before every byte.
TEST_P(ParserCases, GiveTheirCallsWhateverTheSplit)
{
    const ParseCase &c = GetParam();
    EXPECT_EQ(parse(c.bytes), c.expected);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
        ASSERT_EQ(parse(c.bytes, {cut}), c.expected) << "cut at " << cut;
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.bytes.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(parse(c.bytes, everyByte), c.expected) << "one byte a write";
}

// 62 bytes, so that the "0;" prefix plus this title is exactly kBound bytes of payload.
const std::string kLongTitle(kBound - 2, 't');

const ParseCase kCases[] = {
    {"plain_text", "hello", {"text:hello"}},
    {"controls_between_text", "a\r\nb\x07\x08\t", {"text:a", "exec:0d", "exec:0a", "text:b", "exec:07", "exec:08", "exec:09"}},
    {"del_and_nul_in_text", std::string("a\x7f" "b\0c", 5), {"text:ab", "exec:00", "text:c"}},
    {"utf8", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", {"text:<U+00E9><U+65E5><U+1F600>"}},
    {"utf8_lone_continuation", "a\x80" "b", {"text:a<U+FFFD>b"}},
    {"utf8_cut_by_ascii", "\xe6\x97x", {"text:<U+FFFD>x"}},
    {"utf8_cut_by_escape", "\xe6\x1b[m", {"text:<U+FFFD>", "csi:m"}},
    {"utf8_new_lead_cuts_old", "\xe6\xc3\xa9", {"text:<U+FFFD><U+00E9>"}},
    {"utf8_overlong_is_one_replacement", "\xc0\x80\xe0\x80\x80x", {"text:<U+FFFD><U+FFFD>x"}},
    {"utf8_surrogate", "\xed\xa0\x80x", {"text:<U+FFFD>x"}},
    {"utf8_beyond_unicode", "\xf4\x90\x80\x80\xf8\x88\x80\x80\x80x", {"text:<U+FFFD><U+FFFD>x"}},
    {"utf8_fe_ff", "\xfe\xff", {"text:<U+FFFD><U+FFFD>"}},
    {"utf8_c1_dropped", "a\xc2\x9b" "b", {"text:ab"}},
    {"csi_params", "\x1b[1;22;333H", {"csi:1;22;333H"}},
    {"csi_missing_params", "\x1b[;5H\x1b[H\x1b[;m", {"csi:;5H", "csi:H", "csi:;m"}},
    {"csi_leader", "\x1b[?1049h\x1b[>c", {"csi:?1049h", "csi:>c"}},
    {"csi_intermediates", "\x1b[2 q\x1b[!p\x1b[?2004$p", {"csi:2 q", "csi:!p", "csi:?2004$p"}},
    {"csi_colons", "\x1b[4:3;58:2::1:2:3m", {"csi:4:3;58:2::1:2:3m"}},
    {"csi_huge_number_is_bounded", "\x1b[99999999999999999999X", {"csi:999999X"}},
    {"csi_c0_executed_inside", "\x1b[1\r;3H", {"exec:0d", "csi:1;3H"}},
    {"csi_leader_after_params_ignored", "a\x1b[1?2Cb", {"text:ab"}},
    {"csi_param_after_intermediate_ignored", "a\x1b[1 2Cb", {"text:ab"}},
    {"csi_del_ignored", "\x1b[1\x7f" "2C", {"csi:12C"}},
    {"csi_cancelled", "a\x1b[1\x18" "2C\x1b[3\x1a" "x", {"text:a2Cx"}},
    {"csi_restarted_by_escape", "\x1b[1\x1b[2C", {"csi:2C"}},
    {"csi_cut_by_8bit_byte", "\x1b[\xc3\xbc" "b", {"text:<U+FFFD>b"}},
    {"csi_too_many_params_ignored",
     "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33mx\x1b[1;2m",
     {"text:x", "csi:1;2m"}},
    {"esc_dispatch", "\x1b" "7\x1b" "8\x1bM\x1b" "c", {"esc:7", "esc:8", "esc:M", "esc:c"}},
    {"esc_intermediates", "\x1b(0\x1b)B\x1b#8\x1b%G", {"esc:(0", "esc:)B", "esc:#8", "esc:%G"}},
    {"esc_c0_executed_inside", "\x1b\x08" "7", {"exec:08", "esc:7"}},
    {"osc_bel", "\x1b]0;T\xc3\xadtulo\x07", {"osc:0;T\xc3\xadtulo|bel"}},
    {"osc_st", "\x1b]2;x\x1b\\after", {"osc:2;x", "text:after"}},
    {"osc_c0_ignored", "\x1b]0;a\nb\x07", {"osc:0;ab|bel"}},
    {"osc_cut_by_escape", "\x1b]0;lost\x1b[1mb", {"csi:1m", "text:b"}},
    {"osc_cancelled", "\x1b]0;lost\x18kept", {"text:kept"}},
    {"osc_at_the_bound", "\x1b]0;" + kLongTitle + "\x07", {"osc:0;" + kLongTitle + "|bel"}},
    {"osc_beyond_the_bound_dropped_whole", "\x1b]0;" + kLongTitle + "x\x07" + "\x1b]0;ok\x07", {"osc:0;ok|bel"}},
    {"dcs", "\x1bP$qm\x1b\\\x1bP1;2|ab\x1b\\", {"dcs:$q:m", "dcs:1;2|:ab"}},
    {"dcs_bel_is_payload", "\x1bPq#\x07x\x1b\\", {"dcs:q:#\x07x"}},
    {"dcs_ignored_after_bad_param", "\x1bP1?2qzz\x1b\\x", {"text:x"}},
    {"sos_pm_apc_consumed", "\x1bXsos\x1b\\\x1b^pm\x1b\\\x1b_Gapc\x07more\x1b\\x", {"text:x"}},
    {"lone_st_is_an_escape", "\x1b\\", {"esc:\\"}},
};

// The case name becomes the test's name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ParserCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Parser, LongTextArrivesInOrderAcrossItsRuns)
{
    std::string text;
    // The letters cycle through a to z, so a piece delivered out of order changes the expected
    // string.
    for (int i = 0; i < 5000; ++i)
        text += char('a' + i % 26);
    text += "\xe6\x97\xa5";
    // The cuts fall on both sides of 1024 and past 4096, and the final three bytes form one
    // character, so the expected single line shows every piece joined in order.
    const auto lines = parse(text, {1023, 1024, 1025, 4097});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "text:" + text.substr(0, 5000) + "<U+65E5>");
}

// A byte that ends a printable run, at every place of a run long enough to
// be read in blocks: the text before it, the byte itself, the text after.
TEST(Parser, EveryByteThatIsNoPrintableAsciiEndsTheRun)
{
    // byte is what the input holds, and seen is how it appears in the trace; an empty seen means
    // the byte is dropped without splitting the text.
    struct Stop {
        std::string byte;
        std::string seen;
    };
    for (const Stop &stop : {Stop{"\x1f", "exec:1f"}, Stop{"\n", "exec:0a"}, Stop{"\x7f", ""},
                             Stop{"\xc3\xa9", "<U+00E9>"}, Stop{"\xff", "<U+FFFD>"}}) {
        // at runs from 0 to 39 and after holds 40 - at bytes, so the printable text is always 40
        // bytes, with the stop placed at every offset.
        for (std::size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(::testing::Message() << "stop " << stop.seen << " at " << at);
            const std::string before(at, 'x');
            const std::string after(40 - at, 'y');
            const auto lines = parse(before + stop.byte + after);
            std::vector<std::string> expected;
            // A control splits the text around its exec line, and an empty before yields no
            // leading text line; any other stop stays inside the one joined text line.
            if (stop.seen.rfind("exec:", 0) == 0) {
                if (!before.empty())
                    expected.push_back("text:" + before);
                expected.push_back(stop.seen);
                expected.push_back("text:" + after);
            } else {
                expected.push_back("text:" + before + stop.seen + after);
            }
            EXPECT_EQ(lines, expected);
        }
    }
}

} // namespace
} // namespace ovix::test
