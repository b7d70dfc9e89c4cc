/*
 * Tests RawJSON, which hands out placeholder strings for JSON object fragments and later splices
 * those fragments byte for byte into serialized output. It also tests two users of RawJSON:
 * AssistantBlock::wireObject and the fixed run_command tool definition. A placeholder is the
 * instance's prefix, the fragment's index and a closing @@, and fragments() lists what was
 * registered, in order. apply replaces only string values that equal a registered placeholder
 * exactly and leaves every other byte alone. Most tests pass the fixed kPrefix so that expected
 * output can be written as literals.
 */
#include "Models/AssistantBlock.h"
#include "Models/RawJSON.h"
#include "Models/RunCommandTool.h"
#include "Support/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

using namespace ovix;

namespace {

// Has the same shape as a freshly generated prefix, so placeholders built from it can be written
// out in the expected text.
const QString kPrefix = QStringLiteral("@@ovix-raw-00000000-0000-0000-0000-000000000000-");

TEST(RawJSON, FreshPrefixHoldsAnUpperCaseUUID)
{
    const RawJSON raw;
    static const QRegularExpression shape(QStringLiteral(
        "^@@ovix-raw-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-$"));
    EXPECT_TRUE(shape.match(raw.placeholderPrefix()).hasMatch()) << raw.placeholderPrefix().toStdString();
    // Two instances get different prefixes, so placeholders from one RawJSON cannot collide with
    // another's.
    EXPECT_NE(RawJSON().placeholderPrefix(), raw.placeholderPrefix());
    EXPECT_TRUE(raw.fragments().isEmpty());
}

TEST(RawJSON, PlaceholdersCountFromZero)
{
    RawJSON raw(kPrefix);
    // Indices start at 0 and rise by one per call, and each fragment is kept exactly as given.
    EXPECT_EQ(raw.placeholder(R"({"a":1})"), kPrefix + "0@@");
    EXPECT_EQ(raw.placeholder(R"({"b":2})"), kPrefix + "1@@");
    EXPECT_EQ(raw.fragments(), (QStringList{R"({"a":1})", R"({"b":2})"}));
}

TEST(RawJSON, RegistersOnlyOneJsonObjectAsItStands)
{
    struct Case {
        const char *input;
        const char *stored;
    };
    // A single JSON object is stored as given, including surrounding whitespace and escapes such
    // as \/. Any other input is stored as {} and still takes an index: trailing content after an
    // object, a non-object value, empty text or truncated JSON.
    const Case cases[] = {
        {R"({"b":1, "a":"\/x"})", R"({"b":1, "a":"\/x"})"},
        {" {\"a\":1}\n", " {\"a\":1}\n"},
        {"{}", "{}"},
        // Anything else could change the body it is spliced into.
        {R"({"a":1},"x":{"b":2})", "{}"},
        {R"({"a":1}])", "{}"},
        {"[1]", "{}"},
        {"\"text\"", "{}"},
        {"5", "{}"},
        {"", "{}"},
        {"{\"a\":", "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        RawJSON raw(kPrefix);
        raw.placeholder(c.input);
        EXPECT_EQ(raw.fragments(), QStringList{c.stored});
    }
}

TEST(RawJSON, ApplyWithoutFragmentsReturnsTheBytesUntouched)
{
    const QByteArray notUtf8("{\"a\":\"\xff\xfe\",\"b\":\"@@ovix-raw-x-0@@\"}");
    // With no fragments registered, apply returns the input unchanged, even when it holds invalid
    // UTF-8 or a string shaped like a placeholder.
    EXPECT_EQ(RawJSON(kPrefix).apply(notUtf8), notUtf8);
}

TEST(RawJSON, ApplyPutsElevenFragmentsEachInItsPlace)
{
    RawJSON raw(kPrefix);
    QJsonArray inputs;
    QByteArray expected = "[";
    // Eleven fragments give indices 0 through 10, so a two-digit index is covered.
    for (int i = 0; i < 11; ++i) {
        const QString fragment = QStringLiteral(R"({"n": %1, "path":"\/tmp"})").arg(i);
        inputs.append(raw.placeholder(fragment));
        // Each fragment contains \/, so matching the expected bytes proves that the fragment is
        // spliced in as given rather than re-encoded.
        expected += (i ? "," : "") + fragment.toUtf8();
    }
    expected += "]";
    EXPECT_EQ(raw.apply(compactJson(inputs).value().toUtf8()), expected);
}

TEST(RawJSON, ApplyLeavesLookAlikesAlone)
{
    RawJSON raw(kPrefix);
    raw.placeholder(R"({"a":1})");
    const QByteArray body = compactJson(QJsonArray{
                                            kPrefix + "0@@",
                                            kPrefix + "1@@",        // no such fragment
                                            kPrefix + "00@@",       // not how an index is written
                                            kPrefix + "0@@ tail",   // not the whole string
                                            "x" + kPrefix + "0@@",  // nor here
                                        })
                                .value()
                                .toUtf8();
    // Only the first element is replaced, by the fragment without quotes; the four look-alikes
    // come out as the strings they were.
    EXPECT_EQ(raw.apply(body), "[{\"a\":1},\"" + kPrefix.toUtf8() + "1@@\",\"" + kPrefix.toUtf8() + "00@@\",\""
                                   + kPrefix.toUtf8() + "0@@ tail\",\"x" + kPrefix.toUtf8() + "0@@\"]");
}

TEST(RawJSON, ApplyRepairsMalformedUtf8OnceThereAreFragments)
{
    RawJSON raw(kPrefix);
    raw.placeholder("{}");
    const QByteArray body = "[\"\xff\",\"" + kPrefix.toUtf8() + "0@@\"]";
    // Once a fragment is registered, the stray byte 0xFF becomes EF BF BD, the UTF-8 form of
    // U+FFFD, and the placeholder is still spliced in.
    EXPECT_EQ(raw.apply(body), "[\"\xef\xbf\xbd\",{}]");
}

TEST(AssistantBlockWire, WritesEachCaseAndRegistersToolInputs)
{
    RawJSON raw(kPrefix);
    struct Case {
        AssistantBlock block;
        const char *json;
    };
    // QJsonObject keeps its keys sorted, so the expected texts list them alphabetically. The
    // tool_use input is written as a placeholder string registered in raw, not inline.
    const Case cases[] = {
        {AssistantBlock::text("a/b"), R"({"text":"a/b","type":"text"})"},
        {AssistantBlock::thinking("t", "s"), R"({"signature":"s","thinking":"t","type":"thinking"})"},
        {AssistantBlock::redactedThinking("d"), R"({"data":"d","type":"redacted_thinking"})"},
        {AssistantBlock::toolUse("toolu_1", "run_command", R"({"command":"ls"})"),
         R"({"id":"toolu_1","input":"@@ovix-raw-00000000-0000-0000-0000-000000000000-0@@","name":"run_command","type":"tool_use"})"},
        {AssistantBlock::toolResult("toolu_1", "ok", false),
         R"({"content":"ok","is_error":false,"tool_use_id":"toolu_1","type":"tool_result"})"},
        {AssistantBlock::toolResult("toolu_2", "", true),
         R"({"content":"","is_error":true,"tool_use_id":"toolu_2","type":"tool_result"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(compactJson(c.block.wireObject(raw)).value(), QString::fromUtf8(c.json));
    }
    // All six cases share one RawJSON, and only the tool_use case registered a fragment.
    EXPECT_EQ(raw.fragments(), QStringList{R"({"command":"ls"})"});
}

TEST(RunCommandTool, DefinitionIsTheFixedText)
{
    const QByteArray text = RunCommandTool::definitionText();
    // 360 bytes against 357 characters: the accented letters take more than one byte in UTF-8, so
    // the two lengths together pin the encoding.
    EXPECT_EQ(text.size(), 360);
    EXPECT_EQ(QString::fromUtf8(text).size(), 357);
    EXPECT_EQ(text,
              R"({"name":"run_command","description":"Roda um comando no shell da aba atual do OVIX, como se a pessoa )"
              R"(tivesse digitado, e devolve o código de saída e a saída.","input_schema":{"type":"object",)"
              R"("properties":{"command":{"type":"string","description":"O comando exatamente como deve ser )"
              R"(digitado no shell."}},"required":["command"],"additionalProperties":false}})");
    // definition() must equal the parse of definitionText(), so the object form and the text form
    // cannot disagree.
    EXPECT_EQ(RunCommandTool::definition(), jsonText(text.constData()).toObject());
    EXPECT_EQ(RunCommandTool::definition().value("input_schema").toObject().value("required").toArray(),
              QJsonArray{"command"});
}

} // namespace
