/*
 * Checks ShellEvent::decode, which turns one OSC 777 payload carrying the OVIX brand and a nonce
 * into a typed event or nothing, and ShellOSCParser::feedOrdered, which returns a byte stream's
 * bytes as views interleaved with the events it recognises. Stream inputs are fed whole, in two
 * chunks split at every byte, one byte at a time, and in one test in random chunks, and the merged
 * results must all match. expectWellFormed holds every call to the same rules: no empty runs,
 * every byte passed once in order, and each event right after the run that ends its terminator.
 */
#include "Shell/ShellOSCParser.h"

#include "Support/RawText.h"

#include <gtest/gtest.h>

#include <random>

using namespace ovix;

namespace {

// Fixed nonce used by payload() and event(). The decode table shows it must be the bare hyphenated
// form without braces, and that it is accepted in either letter case and kept as written.
const QByteArray kNonce = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

QByteArray b64(const QByteArray &text)
{
    return text.toBase64();
}

// Builds a report body: code 777, the case-sensitive brand, the nonce, then the kind letter and
// its fields, all joined by semicolons. For example, payload("S") gives four fields:
// 777;OVIX;<nonce>;S.
QByteArray payload(const QByteArray &rest)
{
    return "777;OVIX;" + kNonce + ";" + rest;
}

QByteArray osc(const QByteArray &body, const QByteArray &terminator = "\x07")
{
    return "\x1b]" + body + terminator;
}

// Expected event for a report built with payload(): the nonce as text, the given kind and prompt
// number, and the last member left as nullopt.
ShellEvent event(ShellEvent::Kind kind, std::optional<std::uint64_t> promptID = std::nullopt)
{
    return ShellEvent{QString::fromLatin1(kNonce), std::move(kind), promptID, std::nullopt};
}

// --- decoding -------------------------------------------------------------

struct DecodeCase {
    const char *name;
    QByteArray payload;
    // Empty when decode must reject the payload; otherwise the exact event it must return.
    std::optional<ShellEvent> expected;
};

// Table for ShellEvent::decode. Accepted rows cover each kind, prompt numbers from 1 up to the
// largest 64-bit value, statuses 0 to 255 with an optional sign, an empty host or message, and
// fields of exactly kMaximumFieldBytes once decoded. Rejected rows cover other OSC codes, a wrong
// brand, nonce or kind letter, wrong field counts, empty or relative folders, empty commands,
// shells other than lower-case zsh or bash, numbers out of range or not plain decimal, and base64
// that is not strict padded standard alphabet or that decodes to a NUL.
std::vector<DecodeCase> decodeCases()
{
    using E = ShellEvent;
    const QByteArray tmp = b64("/tmp");
    const QByteArray local = b64("local");
    // The limit applies to decoded bytes. fieldAtLimit base64-encodes exactly this many and is
    // accepted; fieldOverLimit adds one byte and is rejected.
    const QByteArray big(ShellEvent::kMaximumFieldBytes, 'x');
    // Counting 777, the brand and the nonce, a prompt takes seven fields, or eight with a number,
    // and a began report takes seven. Base64 hides any semicolon or newline inside a value, as in
    // promptNonAsciiFolder, so the field split is not broken.
    return {
        {"prompt", payload("P;" + tmp + ";" + local + ";zsh"), event(E::Prompt{"/tmp", "local", "zsh"})},
        {"promptWithNumber", payload("P;" + tmp + ";" + local + ";bash;3"), event(E::Prompt{"/tmp", "local", "bash"}, 3)},
        {"promptNumberMax", payload("P;" + tmp + ";;zsh;18446744073709551615"),
         event(E::Prompt{"/tmp", "", "zsh"}, 18446744073709551615ull)},
        {"promptNonAsciiFolder", payload("P;" + b64("/tmp/ação;x\ny") + ";" + local + ";zsh"),
         event(E::Prompt{QStringLiteral("/tmp/ação;x\ny"), "local", "zsh"})},
        {"lowerCaseNonce", "777;OVIX;6f9619ff-8b86-d011-b42d-00c04fc964ff;S",
         ShellEvent{"6f9619ff-8b86-d011-b42d-00c04fc964ff", E::SecondaryPrompt{}, {}, {}}},
        {"began", payload("B;" + b64("ls -la") + ";" + tmp + ";" + local), event(E::Began{"ls -la", "/tmp", "local"})},
        {"completed", payload("D;2"), event(E::Completed{2})},
        {"completedPlusSign", payload("D;+7"), event(E::Completed{7})},
        {"completedMinusZero", payload("D;-0"), event(E::Completed{0})},
        {"completed255", payload("D;255"), event(E::Completed{255})},
        {"unsupported", payload("F;" + b64("Não dá.")), event(E::Unsupported{QStringLiteral("Não dá.")})},
        {"unsupportedEmpty", payload("F;"), event(E::Unsupported{""})},
        {"secondary", payload("S"), event(E::SecondaryPrompt{})},
        {"fieldAtLimit", payload("F;" + b64(big)), event(E::Unsupported{QString::fromLatin1(big)})},

        {"fieldOverLimit", payload("F;" + b64(big + "x")), std::nullopt},
        {"title", "0;hello", std::nullopt},
        {"osc133", "133;D;0", std::nullopt},
        {"otherNotify", "777;notify;title;body", std::nullopt},
        {"wrongBrand", "777;ovix;" + kNonce + ";S", std::nullopt},
        {"tooFewFields", "777;OVIX;" + kNonce, std::nullopt},
        {"badNonce", "777;OVIX;not-a-uuid;S", std::nullopt},
        {"bracedNonce", "777;OVIX;{" + kNonce + "};S", std::nullopt},
        {"lowerKind", payload("s"), std::nullopt},
        {"unknownKind", payload("X"), std::nullopt},
        {"secondaryExtraField", payload("S;"), std::nullopt},
        {"promptSixFields", payload("P;" + tmp + ";" + local), std::nullopt},
        {"promptNineFields", payload("P;" + tmp + ";" + local + ";zsh;3;"), std::nullopt},
        {"promptRelativeFolder", payload("P;" + b64("tmp") + ";" + local + ";zsh"), std::nullopt},
        {"promptEmptyFolder", payload("P;;" + local + ";zsh"), std::nullopt},
        {"promptOtherShell", payload("P;" + tmp + ";" + local + ";sh"), std::nullopt},
        {"promptShellCase", payload("P;" + tmp + ";" + local + ";Zsh"), std::nullopt},
        {"promptNumberZero", payload("P;" + tmp + ";" + local + ";zsh;0"), std::nullopt},
        {"promptNumberOverflow", payload("P;" + tmp + ";" + local + ";zsh;18446744073709551616"), std::nullopt},
        {"promptNumberNegative", payload("P;" + tmp + ";" + local + ";zsh;-3"), std::nullopt},
        {"promptNumberEmpty", payload("P;" + tmp + ";" + local + ";zsh;"), std::nullopt},
        {"beganEmptyCommand", payload("B;;" + tmp + ";" + local), std::nullopt},
        {"beganRelativeFolder", payload("B;" + b64("ls") + ";" + b64("x") + ";" + local), std::nullopt},
        {"beganSixFields", payload("B;" + b64("ls") + ";" + tmp), std::nullopt},
        {"completed256", payload("D;256"), std::nullopt},
        {"completedNegative", payload("D;-1"), std::nullopt},
        {"completedInt32Overflow", payload("D;2147483648"), std::nullopt},
        {"completedBlank", payload("D; 2"), std::nullopt},
        {"completedEmpty", payload("D;"), std::nullopt},
        {"completedHex", payload("D;0x2"), std::nullopt},
        {"completedExtraField", payload("D;0;1"), std::nullopt},
        {"base64MissingPadding", payload("F;" + QByteArray("TsOjbw")), std::nullopt},
        {"base64Blank", payload("F;TsOj bw=="), std::nullopt},
        {"base64LineBreak", payload("F;TsOj\nbw=="), std::nullopt},
        {"base64UrlAlphabet", payload("F;_-8="), std::nullopt},
        {"base64PaddingInside", payload("F;TQ==TQ=="), std::nullopt},
        {"base64TriplePadding", payload("F;T==="), std::nullopt},
        {"decodedNul", payload("F;" + b64(QByteArray("a\0b", 3))), std::nullopt},
    };
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellEventDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(ShellEventDecode, DecodesOnlyWellFormedReports)
{
    const auto &c = GetParam();
    // decode reads the OSC body, without ESC ] or terminator, as UTF-8 text.
    const auto decoded = ShellEvent::decode(QString::fromUtf8(c.payload));
    // ASSERT rather than EXPECT, so a missing value is never dereferenced below.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_EQ(*decoded, *c.expected);
    }
}

// The name lambda turns each table row into its own named test.
INSTANTIATE_TEST_SUITE_P(Table, ShellEventDecode, testing::ValuesIn(decodeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Names on real disks need not be UTF-8 (old archives, other encodings): a
// report carrying one in any text field is taken, and the field gives back
// the very bytes the shell wrote, so the folder can be acted on again.
TEST(ShellEventDecode, FieldsThatAreNotUtf8AreTakenWithTheirBytes)
{
    // A 255-byte name built by cycling through the three bytes of the literal below.
    QByteArray invalid255;
    for (int i = 0; i < 255; ++i)
        invalid255.append("\xff\x80\xfe"[i % 3]);
    const QByteArray samples[] = {
        "/tmp/d\xffx",
        "/tmp/" + invalid255,
        "/tmp/linha\nd\xffx",
        "/tmp/\x80",                      // a lone continuation byte
        "/tmp/\x1b]0;x\x07\xfe",          // bytes that look like an escape sequence
        "/tmp/\xed\xa0\x80\xc0\xaf\xe2\x82", // an encoded surrogate, an overlong form, a cut sequence
        "/tmp/a\xc3\xa7\xff\xc3\xa3o",    // valid characters around a bad byte
    };
    const QByteArray local = b64("local");
    const QByteArray tmp = b64("/tmp");
    for (const QByteArray &bytes : samples) {
        // The hex form keeps the trace readable whatever bytes the sample holds.
        SCOPED_TRACE(bytes.toHex().toStdString());
        // Each sample goes into every text field in turn; the began command gets an ls prefix,
        // which the expected bytes below add back.
        const struct {
            const char *field;
            QByteArray payload;
        } cases[] = {
            {"prompt folder", payload("P;" + b64(bytes) + ";" + local + ";bash;4")},
            {"prompt host", payload("P;" + tmp + ";" + b64(bytes) + ";zsh")},
            {"began command", payload("B;" + b64("ls " + bytes) + ";" + tmp + ";" + local)},
            {"began folder", payload("B;" + b64("ls") + ";" + b64(bytes) + ";" + local)},
            {"began host", payload("B;" + b64("ls") + ";" + tmp + ";" + b64(bytes))},
            {"message", payload("F;" + b64(bytes))},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.field);
            // Through the stream parser, as the session meets it.
            ShellOSCParser parser(262144);
            // Keeps the event found among the returned runs and events, if any.
            std::optional<ShellEvent> event;
            for (const ShellStreamElement &element : parser.feedOrdered(osc(c.payload))) {
                if (const auto *found = std::get_if<ShellEvent>(&element))
                    event = *found;
            }
            ASSERT_TRUE(event) << "the report is taken";
            // Picks the field under test out of whichever kind was decoded.
            QString text;
            if (const auto *prompt = std::get_if<ShellEvent::Prompt>(&event->kind))
                text = std::string_view(c.field) == "prompt folder" ? prompt->directory : prompt->host;
            else if (const auto *began = std::get_if<ShellEvent::Began>(&event->kind))
                text = std::string_view(c.field) == "began command" ? began->command
                       : std::string_view(c.field) == "began folder" ? began->directory
                                                                      : began->host;
            else if (const auto *unsupported = std::get_if<ShellEvent::Unsupported>(&event->kind))
                text = unsupported->message;
            // rawtext::encode must turn the decoded QString back into exactly the shell's bytes;
            // comparing hex makes any difference printable.
            const QByteArray expected = std::string_view(c.field) == "began command" ? "ls " + bytes : bytes;
            EXPECT_EQ(rawtext::encode(text).toHex().toStdString(), expected.toHex().toStdString());
        }
    }
}

// --- splitting ------------------------------------------------------------

// Elements with neighbouring byte runs merged, the runs copied out of their
// chunks: how a chunking is judged.
using Flat = std::vector<std::variant<QByteArray, ShellEvent>>;

// Appends one call's output to a Flat, joining each run onto a preceding run so that results from
// different chunkings compare equal. Views are copied into owned arrays, so the Flat no longer
// depends on the chunks they pointed into.
void appendMerged(Flat &into, std::vector<ShellStreamElement> elements)
{
    for (auto &element : elements) {
        if (const auto *run = std::get_if<QByteArrayView>(&element)) {
            if (!into.empty() && std::holds_alternative<QByteArray>(into.back()))
                std::get<QByteArray>(into.back()) += *run;
            else
                into.emplace_back(run->toByteArray());
        } else {
            // Events are never merged, so their count and order stay visible.
            into.emplace_back(std::move(std::get<ShellEvent>(element)));
        }
    }
}

// The rules every result must keep, whatever the chunking.
void expectWellFormed(const std::vector<std::vector<ShellStreamElement>> &calls, const QByteArray &input)
{
    QByteArray passed;
    for (const auto &elements : calls) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (const auto *bytes = std::get_if<QByteArrayView>(&elements[i])) {
                // No call may return an empty run, including at splits that fall right after a
                // terminator.
                EXPECT_FALSE(bytes->isEmpty());
                passed += *bytes;
            } else {
                // An event follows the run that ends with its terminator's
                // last byte (an ESC \\ may straddle two chunks).
                ASSERT_GT(i, 0u);
                const auto *before = std::get_if<QByteArrayView>(&elements[i - 1]);
                ASSERT_NE(before, nullptr);
                EXPECT_TRUE(before->endsWith('\x07') || before->endsWith('\\'));
            }
        }
    }
    // Every input byte must come out exactly once and in order; even the unterminated case passes
    // its open sequence's bytes as runs.
    EXPECT_EQ(passed, input);
}

// Reference result: the input fed in one call to a default parser.
Flat feedWhole(const QByteArray &input)
{
    ShellOSCParser parser;
    Flat flat;
    auto elements = parser.feedOrdered(input);
    expectWellFormed({elements}, input);
    appendMerged(flat, std::move(elements));
    return flat;
}

QByteArray bytesOf(const Flat &flat)
{
    QByteArray out;
    for (const auto &e : flat) {
        if (const auto *b = std::get_if<QByteArray>(&e))
            out += *b;
    }
    return out;
}

std::vector<ShellEvent> eventsOf(const Flat &flat)
{
    std::vector<ShellEvent> out;
    for (const auto &e : flat) {
        if (const auto *ev = std::get_if<ShellEvent>(&e))
            out.push_back(*ev);
    }
    return out;
}

struct StreamCase {
    const char *name;
    QByteArray input;
    // Where each event ends in the input (the run before it ends there).
    std::vector<qsizetype> eventEnds;
};

// Streams with the expected end offset of each event. In allKinds, the leading OSC 133 sequence is
// 8 bytes, so the prompt event ends at 8 plus the prompt's size. In restartInsidePayload, the
// title part is 10 bytes ending in ESC and is followed by the secondary report minus its own ESC;
// that ESC and the next ] open the report, which ends at 9 plus the report's size. Rows with no
// ends show what yields no event.
std::vector<StreamCase> streamCases()
{
    const QByteArray prompt = osc(payload("P;" + b64("/tmp") + ";" + b64("local") + ";zsh;3"));
    const QByteArray done = osc(payload("D;0"), "\x1b\\");
    const QByteArray secondary = osc(payload("S"));
    const QByteArray began = osc(payload("B;" + b64("ls") + ";" + b64("/") + ";" + b64("h")));
    return {
        {"plainText", "hello\r\nworld", {}},
        {"report", prompt, {prompt.size()}},
        {"reportInText", "a" + prompt + "b", {1 + prompt.size()}},
        {"stTerminator", done, {done.size()}},
        {"reportsBackToBack", prompt + secondary, {prompt.size(), prompt.size() + secondary.size()}},
        {"allKinds", "\x1b]133;A\x07" + prompt + began + done + osc(payload("F;")),
         {8 + prompt.size(), 8 + prompt.size() + began.size(), 8 + prompt.size() + began.size() + done.size(),
          8 + prompt.size() + began.size() + done.size() + osc(payload("F;")).size()}},
        {"doubleEscapeStillOpens", "\x1b" + secondary, {1 + secondary.size()}},
        {"restartInsidePayload", "\x1b]0;title\x1b" + secondary.mid(1), {9 + secondary.size()}},
        {"titleOnly", "\x1b]0;title\x07", {}},
        {"osc133Only", "\x1b]133;D;0\x07", {}},
        {"malformedReport", osc(payload("D;999")), {}},
        {"escapeThenOtherDropsReport", "\x1b]" + payload("S") + "\x1b[0m\x07", {}},
        {"c1IntroducerIsPlain", "\x9d" + payload("S") + "\x07", {}},
        {"c1TerminatorIsPlain", "\x1b]" + payload("S") + "\x9c", {}},
        {"nulInPayload", osc(payload(QByteArray("S\0", 2))), {}},
        {"badUtf8Payload", osc(payload("S;\xff")), {}},
        {"unterminated", "\x1b]" + payload("S"), {}},
    };
}

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellOSCParserStream : public testing::TestWithParam<StreamCase> {};

TEST_P(ShellOSCParserStream, EventsFollowTheirTerminatorAtEverySplit)
{
    const auto &c = GetParam();
    // The whole-input result is the reference that every chunking below must match.
    const Flat whole = feedWhole(c.input);
    EXPECT_EQ(bytesOf(whole), c.input);

    // Rebuilds each event's offset by summing the run bytes before it.
    std::vector<qsizetype> ends;
    qsizetype offset = 0;
    for (const auto &e : whole) {
        if (const auto *b = std::get_if<QByteArray>(&e))
            offset += b->size();
        else
            ends.push_back(offset);
    }
    EXPECT_EQ(ends, c.eventEnds);

    // Two chunks, split at every byte.
    for (qsizetype split = 0; split <= c.input.size(); ++split) {
        ShellOSCParser parser;
        // Splits at 0 and at the input size feed an empty chunk, which must change nothing.
        auto first = parser.feedOrdered(QByteArrayView(c.input).first(split));
        auto second = parser.feedOrdered(QByteArrayView(c.input).sliced(split));
        expectWellFormed({first, second}, c.input);
        Flat flat;
        appendMerged(flat, std::move(first));
        appendMerged(flat, std::move(second));
        EXPECT_EQ(flat, whole) << "split at " << split;
    }

    // One byte at a time.
    ShellOSCParser parser;
    Flat flat;
    std::vector<std::vector<ShellStreamElement>> calls;
    // The runs are views into the input, which outlives them.
    for (qsizetype at = 0; at < c.input.size(); ++at)
        calls.push_back(parser.feedOrdered(QByteArrayView(c.input).sliced(at, 1)));
    // Checked per call, so an event must arrive together with its terminator's byte even when that
    // byte comes alone.
    expectWellFormed(calls, c.input);
    for (auto &call : calls)
        appendMerged(flat, std::move(call));
    EXPECT_EQ(flat, whole);
}

INSTANTIATE_TEST_SUITE_P(Table, ShellOSCParserStream, testing::ValuesIn(streamCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ShellOSCParser, EmptyChunkGivesNothing)
{
    ShellOSCParser parser;
    // An empty view yields no elements at all, not an empty run.
    EXPECT_TRUE(parser.feedOrdered({}).empty());
}

// A report of exactly the payload limit is read; one byte more is skipped
// up to its terminator, and the next report is read again.
TEST(ShellOSCParser, PayloadLimitIsInclusive)
{
    // Payload of exactly size bytes: the head, size - head.size() - 1 zeros, then the status
    // digit.
    const QByteArray head = payload("D;");
    const auto reportOfSize = [&](qsizetype size) {
        // Leading zeros keep the status 2 at any length.
        return osc(head + QByteArray(size - head.size() - 1, '0') + "2");
    };
    const QByteArray next = osc(payload("S"));
    // At the limit both reports give events. One byte over, only the trailing secondary report
    // does, showing that the oversized report was skipped without swallowing the text or the next
    // report.
    struct Case {
        qsizetype size;
        std::size_t events;
    } cases[] = {{ShellOSCParser::kDefaultMaximum, 2}, {ShellOSCParser::kDefaultMaximum + 1, 1}};
    for (const auto &c : cases) {
        const QByteArray input = reportOfSize(c.size) + "text" + next;
        // 3 counts ESC ] and BEL around the payload, and 4 counts the text between. For example, a
        // size of kDefaultMaximum makes the first report kDefaultMaximum + 3 bytes.
        ASSERT_EQ(input.size(), c.size + 3 + 4 + next.size());
        const Flat flat = feedWhole(input);
        EXPECT_EQ(bytesOf(flat), input);
        const auto events = eventsOf(flat);
        ASSERT_EQ(events.size(), c.events) << c.size;
        // In both cases the last event is the secondary report.
        EXPECT_EQ(events.back().kind, ShellEvent::Kind(ShellEvent::SecondaryPrompt{}));
        if (c.events == 2) {
            EXPECT_EQ(events.front().kind, ShellEvent::Kind(ShellEvent::Completed{2}));
        }
    }
}

TEST(ShellOSCParser, OversizedSequenceEndsOnlyAtItsTerminator)
{
    // The first payload passes 8 bytes within its digits, so the parser is already skipping when
    // the inner ESC ] appears.
    ShellOSCParser parser(8);
    const QByteArray secondary = osc(payload("S"));
    // The ESC ] inside the skipped sequence does not restart it; ESC \ ends it.
    const QByteArray input = "\x1b]0123456789\x1b]abc\x1b\\" + secondary;
    Flat flat;
    appendMerged(flat, parser.feedOrdered(input));
    EXPECT_EQ(bytesOf(flat), input);
    EXPECT_TRUE(eventsOf(flat).empty()); // the report itself is longer than 8
    // After the skipped sequence and the too-long report, the parser is back in plain text, not
    // mid-sequence.
    EXPECT_EQ(parser.state(), ShellOSCParser::State::text);
}

// A long mixed stream in uneven chunks: nothing lost, nothing reordered,
// the same events as in one piece.
TEST(ShellOSCParser, RandomChunkingKeepsEveryByte)
{
    // A fixed seed gives the same stream and chunk sizes on every run.
    std::mt19937 random(7);
    // The pieces mix reports, foreign escapes, a lone ESC and ESC ], a stray BEL, single-byte C1
    // codes, NUL and high bytes, so random joins form sequences that no single piece holds.
    const QByteArray pieces[] = {
        osc(payload("S")), osc(payload("D;1"), "\x1b\\"), "\x1b]0;title\x07", "\x1b[31mred\x1b[0m", "\x1b", "\x1b]",
        "plain text ", "\x07", "\x9d\x9c", QByteArray("\0\xff\xfe", 3), osc(payload("P;" + b64("/") + ";;bash")),
    };
    QByteArray input;
    for (int i = 0; i < 2000; ++i)
        input += pieces[random() % std::size(pieces)];

    const Flat whole = feedWhole(input);
    ShellOSCParser parser;
    std::vector<std::vector<ShellStreamElement>> calls;
    for (qsizetype at = 0; at < input.size();) {
        // Chunks of 1 to 97 bytes, clipped at the end of the input.
        const qsizetype length = std::min<qsizetype>(1 + random() % 97, input.size() - at);
        calls.push_back(parser.feedOrdered(QByteArrayView(input).sliced(at, length)));
        at += length;
    }
    expectWellFormed(calls, input);
    Flat flat;
    for (auto &call : calls)
        appendMerged(flat, std::move(call));
    EXPECT_EQ(flat, whole);
    // Guards against a vacuous match in which no report was ever recognised.
    EXPECT_FALSE(eventsOf(whole).empty());
}

} // namespace
