/*
 * Tests the two stream framers: SSEParser splits server-sent events and JSONLineParser splits
 * newline-ended JSON objects. Each parser takes bytes through append(), which returns the values
 * completed so far or a failure, and keeps any unfinished tail buffered for the next call. The
 * helpers feed the same bytes whole, cut in two at every offset, and byte by byte, and expect one
 * outcome. Other tests check UTF-8 checking, lines that are not JSON, what a failure leaves in the
 * buffer, and the kLimit bounds.
 */
#include "Providers/JSONLineParser.h"
#include "Providers/SSEParser.h"
#include "support/JsonText.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>

#include <optional>

using namespace ovix;

namespace {

using Events = QList<ServerSentEvent>;

// What a parser made of a whole input: the values, or the first failure.
template <class Value, class Error>
struct FramedOutcome {
    // Outcomes compare equal only when both the values and the failure match; a failure case
    // expects no values.
    QList<Value> values = {};
    std::optional<Error> error = std::nullopt;
    friend bool operator==(const FramedOutcome &, const FramedOutcome &) = default;
};

// Feeds `input` in the given pieces to a fresh parser and gathers what it
// gives until the first failure.
template <class Parser, class Value, class Error>
FramedOutcome<Value, Error> feed(const QList<QByteArray> &pieces)
{
    // Every feed starts with a fresh parser, so no state carries over between the splits being
    // compared.
    Parser parser;
    FramedOutcome<Value, Error> outcome;
    for (const QByteArray &piece : pieces) {
        auto values = parser.append(piece);
        // Feeding stops at the first failing append, and values from that call are never gathered.
        if (!values) {
            outcome.error = values.error();
            break;
        }
        outcome.values += *values;
    }
    return outcome;
}

// The same input whole, cut in two at every byte, and byte by byte must give
// the same outcome.
template <class Parser, class Value, class Error>
void expectEverySplit(const QByteArray &input, const FramedOutcome<Value, Error> &expected)
{
    EXPECT_EQ((feed<Parser, Value, Error>({input})), expected) << "whole";
    // Cuts run from 0 to the full size inclusive, so an empty first piece and an empty last piece
    // are tried too.
    for (qsizetype cut = 0; cut <= input.size(); ++cut)
        EXPECT_EQ((feed<Parser, Value, Error>({input.first(cut), input.sliced(cut)})), expected) << "cut at " << cut;
    QList<QByteArray> bytes;
    for (const char byte : input)
        bytes.append(QByteArray(1, byte));
    EXPECT_EQ((feed<Parser, Value, Error>(bytes)), expected) << "byte by byte";
}

using SSEOutcome = FramedOutcome<ServerSentEvent, AssistantFailure>;

// Only a line feed ends a line, and one carriage return just before it is dropped. A field name
// without a colon takes an empty value, so "data\ndata" joins two empty data lines into "\n".
// Invalid UTF-8 fails once its line is complete, but it only waits while its line is unfinished.
TEST(SSEParser, FramesEventsFedInAnyPieces)
{
    const auto invalid = AssistantFailure::invalidResponse();
    struct Case {
        const char *name;
        QByteArray input;
        SSEOutcome outcome;
    };
    const Case cases[] = {
        {"named event", "event: ping\ndata: {}\n\n", {{{"ping", "{}"}}}},
        {"two data lines", "data: a\ndata: b\n\n", {{{"", "a\nb"}}}},
        {"one leading space dropped, a second kept", "data:x\n\ndata: x\n\ndata:  x\n\n",
         {{{"", "x"}, {"", "x"}, {"", " x"}}}},
        {"carriage return before the line feed", "event: e\r\ndata: d\r\n\r\n", {{{"e", "d"}}}},
        {"a lone carriage return ends no line", "data: a\rb\n\n", {{{"", "a\rb"}}}},
        {"only one carriage return dropped", "data: a\r\r\n\n", {{{"", "a\r"}}}},
        {"comment", ": keep-alive\ndata: d\n\n", {{{"", "d"}}}},
        {"empty line without data emits nothing and clears the name", "event: a\n\ndata: d\n\n", {{{"", "d"}}}},
        {"other fields ignored", "id: 7\nretry: 10\nfoo: bar\ndata: d\n\n", {{{"", "d"}}}},
        {"field without colon", "data\ndata\n\n", {{{"", "\n"}}}},
        {"event without colon is an empty name", "event\ndata: d\n\n", {{{"", "d"}}}},
        {"empty data line", "data:\n\n", {{{"", ""}}}},
        {"value keeps later colons", "data: a: b\n\n", {{{"", "a: b"}}}},
        {"unfinished event waits", "data: a\n\ndata: b\n", {{{"", "a"}}}},
        {"name of the last event line wins", "event: a\nevent: b\ndata: d\n\n", {{{"b", "d"}}}},
        {"UTF-8 split anywhere", "data: olá → 🙂\n\n", {{{"", "olá → 🙂"}}}},
        {"invalid UTF-8", "data: \xff\n\n", {{}, invalid}},
        {"overlong form", "data: \xc0\xaf\n\n", {{}, invalid}},
        {"encoded surrogate", "data: \xed\xa0\x80\n\n", {{}, invalid}},
        {"truncated sequence", "data: \xe2\x82\n\n", {{}, invalid}},
        {"invalid UTF-8 in a comment", ":\xfe\n", {{}, invalid}},
        {"invalid UTF-8 in an unfinished line waits", "data: \xff", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectEverySplit<SSEParser>(c.input, c.outcome);
    }
}

TEST(SSEParser, BoundsTheBufferAndOneEventsData)
{
    const auto invalid = AssistantFailure::invalidResponse();
    // The buffer may hold kLimit bytes of an unfinished line; one more byte fails, even when it
    // arrives in a later piece.
    const qsizetype limit = SSEParser::kLimit;
    // Two data lines of this length in one event reach the data bound; one extra byte in the
    // second line passes it.
    const QByteArray half(limit / 2, 'x');
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        SSEOutcome outcome;
    };
    const Case cases[] = {
        {"buffer at the bound", {QByteArray(limit, 'a')}, {}},
        {"buffer one byte over", {QByteArray(limit + 1, 'a')}, {{}, invalid}},
        {"buffer over across pieces", {QByteArray(limit - 1, 'a'), "bc"}, {{}, invalid}},
        {"data at the bound", {"data:" + half + "\n", "data:" + half + "\n", "\n"},
         {{{"", QString::fromLatin1(half + "\n" + half)}}}},
        {"data one byte over", {"data:" + half + "\n", "data:" + half + "x\n", "\n"}, {{}, invalid}},
        // An event's end starts the count afresh.
        {"data counted per event", {"data:" + half + "\n\n", "data:" + half + "x\n\n"},
         {{{"", QString::fromLatin1(half)}, {"", QString::fromLatin1(half + "x")}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((feed<SSEParser, ServerSentEvent, AssistantFailure>(c.pieces)), c.outcome);
    }
}

using LineOutcome = FramedOutcome<QJsonObject, ProviderError>;

// Blank lines are skipped, and spaces and a CRLF around an object are allowed. Valid JSON that is
// not an object, such as a list, fails as invalidResponse.
TEST(JSONLineParser, FramesObjectsFedInAnyPieces)
{
    const ProviderError invalid = AssistantFailure::invalidResponse();
    const QJsonObject a = jsonText(R"({"a":1})").toObject();
    const QJsonObject b = jsonText(R"({"b":[true,null]})").toObject();
    const QJsonObject text = jsonText(R"({"t":"olá 🙂"})").toObject();
    struct Case {
        const char *name;
        QByteArray input;
        LineOutcome outcome;
    };
    const Case cases[] = {
        {"two objects and half of a third", "{\"a\":1}\n{\"b\":[true,null]}\n{\"c\":", {{a, b}}},
        {"empty lines skipped", "\n{\"a\":1}\n\n\n{\"b\":[true,null]}\n", {{a, b}}},
        {"blanks around an object", "  {\"a\":1} \r\n", {{a}}},
        {"UTF-8 split anywhere", "{\"t\":\"olá 🙂\"}\n", {{text}}},
        {"a list", "[1,2]\n{\"b\":[true,null]}\n", {{}, invalid}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectEverySplit<JSONLineParser>(c.input, c.outcome);
    }
}

// The piece sizes 13, 4096 and 65537 make the long line's feed fall at different offsets inside a
// piece. The unfinished third object stays in the buffer.
TEST(JSONLineParser, ALongLineFedInSmallPiecesComesOutWhole)
{
    // A megabyte of text in one object, then a short object in the same
    // stream: the line feed of the long one may land anywhere in a piece.
    const QString text(1 << 20, u'x');
    const QJsonObject big{{"t", text}};
    const QJsonObject small{{"b", 2}};
    const QByteArray input = "{\"t\":\"" + text.toLatin1() + "\"}\n{\"b\":2}\n{\"c\"";
    for (const qsizetype size : {qsizetype(13), qsizetype(4096), qsizetype(65537)}) {
        SCOPED_TRACE(size);
        JSONLineParser parser;
        QList<QJsonObject> objects;
        for (qsizetype at = 0; at < input.size(); at += size) {
            const auto found = parser.append(input.sliced(at, std::min(size, input.size() - at)));
            ASSERT_TRUE(found);
            objects += *found;
        }
        EXPECT_EQ(objects, (QList<QJsonObject>{big, small}));
        EXPECT_EQ(parser.buffer(), "{\"c\"");
    }
}

TEST(JSONLineParser, LineThatIsNoJsonFailsWithTheReadingError)
{
    // A line of only a space is not skipped like an empty line and fails to read. So do a cut-off
    // object, two objects on one line, and invalid UTF-8 inside a string.
    for (const QByteArray &line : {QByteArray("{\"a\":\n"), QByteArray("nope\n"), QByteArray(" \n"),
                                  QByteArray("{\"a\":1} {\"b\":2}\n"), QByteArray("{\"a\":\"\xff\"}\n"),
                                  // The reader takes only an object or a list at the top.
                                  QByteArray("5\n"), QByteArray("\"x\"\n")}) {
        SCOPED_TRACE(line.toStdString());
        JSONLineParser parser;
        const auto objects = parser.append(line);
        ASSERT_FALSE(objects);
        EXPECT_TRUE(objects.error().isJsonReadFailure());
    }
}

// The failing call returns no objects, so {"a":1} ahead of the list is lost with it. The lines
// after the failing one stay buffered and come out on the next append.
TEST(JSONLineParser, FailureDropsTheCallsObjectsButKeepsLaterLinesBuffered)
{
    JSONLineParser parser;
    const auto objects = parser.append("{\"a\":1}\n[]\n{\"b\":2}\n{\"c\"");
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error(), ProviderError(AssistantFailure::invalidResponse()));
    // The lines up to the failing one are gone; the rest waits.
    EXPECT_EQ(parser.buffer(), "{\"b\":2}\n{\"c\"");
    const auto next = parser.append(":3}\n");
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, (QList<QJsonObject>{jsonText(R"({"b":2})").toObject(), jsonText(R"({"c":3})").toObject()}));
    EXPECT_EQ(parser.buffer(), "");
}

TEST(JSONLineParser, BoundsTheBuffer)
{
    const ProviderError invalid = AssistantFailure::invalidResponse();
    const qsizetype limit = JSONLineParser::kLimit;
    // An object line whose bytes with its line feed fill the buffer exactly.
    const QByteArray full = "{\"s\":\"" + QByteArray(limit - 9, 'x') + "\"}\n";
    // 6 bytes of opening, limit − 9 bytes of x, and 3 bytes of closing quote, brace and line feed
    // make exactly limit bytes.
    ASSERT_EQ(full.size(), limit);
    const QJsonObject fullObject{{"s", QString(limit - 9, u'x')}};
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        LineOutcome outcome;
    };
    // A finished line also counts against the bound: a leading space makes the full line limit + 1
    // bytes, and it fails even though its line feed is present.
    const Case cases[] = {
        {"partial line at the bound", {QByteArray(limit, ' ')}, {}},
        {"partial line one byte over", {QByteArray(limit, ' '), " "}, {{}, invalid}},
        {"line at the bound", {full.first(limit - 1), "\n"}, {{fullObject}}},
        {"line one byte over", {" " + full}, {{}, invalid}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((feed<JSONLineParser, QJsonObject, ProviderError>(c.pieces)), c.outcome);
    }
}

} // namespace
