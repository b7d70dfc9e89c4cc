/*
 * Checks the JSON form of AssistantBlock, which has text, thinking, redacted-thinking, tool-use
 * and tool-result cases. toJson can fail, because a tool-use block keeps its input as JSON text
 * that must parse when written. fromJson reads the "type" tag first and then only the members that
 * case uses, and it reports failures as an error kind plus a key path. Round trips pass through
 * canonicalJson and parseJsonObject, so the written text is tested and not just the in-memory
 * object.
 */
#include "Models/AssistantBlock.h"
#include "Support/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <optional>

using namespace ovix;

namespace {

TEST(AssistantBlockJson, RoundTripsEveryCaseThroughTheWrittenText)
{
    // The cases include non-ASCII text, a tool input holding a nested array with a fraction and a
    // null, and an error result with empty content.
    const AssistantBlock blocks[] = {
        AssistantBlock::text("Vou listar os arquivos.\n"),
        AssistantBlock::thinking("hmm", "sig=="),
        AssistantBlock::redactedThinking("opaque"),
        AssistantBlock::toolUse("toolu_1", "run_command", R"({"command":"ls -la /tmp","n":[1,2.5,null]})"),
        AssistantBlock::toolResult("toolu_1", "saída", false),
        AssistantBlock::toolResult("toolu_2", "", true),
    };
    for (const auto &block : blocks) {
        const auto object = block.toJson();
        ASSERT_TRUE(object) << object.error().message().toStdString();
        SCOPED_TRACE(QString::fromUtf8(canonicalJson(*object).value()).toStdString());
        // value() is used here on the assumption that canonical writing and parsing of an encoded
        // block succeed.
        const auto read = AssistantBlock::fromJson(parseJsonObject(canonicalJson(*object).value()).value());
        ASSERT_TRUE(read) << read.error().message().toStdString();
        EXPECT_EQ(*read, block);
    }
}

TEST(AssistantBlockJson, WritesTheTypeTagAndTheCaseMembers)
{
    struct Case {
        AssistantBlock block;
        const char *json;
    };
    // Both sides are compacted before comparison, so spacing in the expected literals does not
    // matter. In the tool-use row, 2.0 and 1e2 come out as the integers 2 and 100.
    const Case cases[] = {
        {AssistantBlock::text("a"), R"({"type": "text", "text": "a"})"},
        {AssistantBlock::thinking("t", "s"), R"({"type": "thinking", "thinking": "t", "signature": "s"})"},
        {AssistantBlock::redactedThinking("d"), R"({"type": "redacted_thinking", "data": "d"})"},
        // The input is a nested value, its numbers by the integer rule.
        {AssistantBlock::toolUse("i", "n", R"({ "b": 2.0, "a": [1e2] })"),
         R"({"type": "tool_use", "id": "i", "name": "n", "input": {"a": [100], "b": 2}})"},
        {AssistantBlock::toolResult("i", "c", false),
         R"({"type": "tool_result", "tool_use_id": "i", "content": "c", "is_error": false})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto object = c.block.toJson();
        ASSERT_TRUE(object);
        EXPECT_EQ(compactJson(*object).value(), compactJson(jsonText(c.json)).value());
    }
}

TEST(AssistantBlockJson, EncodingFailsWhenTheStoredToolInputIsNoJson)
{
    // The cases are empty text, a truncated object, trailing text after a valid object and plain
    // words. Each fails with InvalidJson at the path "input".
    for (const char *input : {"", "{", "{\"a\":1} trailing", "not json"}) {
        SCOPED_TRACE(input);
        const auto object = AssistantBlock::toolUse("i", "run_command", input).toJson();
        ASSERT_FALSE(object);
        EXPECT_EQ(object.error().kind, DecodeErrorKind::InvalidJson);
        EXPECT_EQ(object.error().path, QStringList{"input"});
    }
}

// Decoding rewrites the input into one canonical text: keys sorted, spaces dropped, 1.0 written as
// 1, -0.0 as 0 and 1e15 as 1e+15.
TEST(AssistantBlockJson, DecodesTheToolInputToOneCanonicalText)
{
    const auto read = AssistantBlock::fromJson(jsonText(
        R"({"type": "tool_use", "id": "i", "name": "run_command",
            "input": { "b" : 1.0 ,  "a" : "/usr/bin/env", "c": {"y": -0.0, "x": 1e15} }})"));
    ASSERT_TRUE(read) << read.error().message().toStdString();
    ASSERT_NE(read->as<AssistantBlock::ToolUse>(), nullptr);
    EXPECT_EQ(read->as<AssistantBlock::ToolUse>()->inputJSON,
              R"({"a":"/usr/bin/env","b":1,"c":{"x":1e+15,"y":0}})");
}

// A row with a block must decode to it. A row without one must fail with the given kind and path,
// and with the given description when one is set.
TEST(AssistantBlockJson, DecodingChecksTheMembersEachCaseUses)
{
    struct Case {
        const char *json;
        std::optional<AssistantBlock> block; // none: must fail
        DecodeErrorKind kind = DecodeErrorKind::KeyNotFound;
        QStringList path = {};
        QString description = {};
    };
    // A missing or null is_error reads as false, and members that belong to other cases are
    // ignored. A null or string tool input is kept as its JSON text. The type tag is
    // case-sensitive, and a non-object document fails at the empty path.
    const Case cases[] = {
        {R"({"type": "tool_result", "tool_use_id": "t", "content": "c"})", AssistantBlock::toolResult("t", "c", false)},
        {R"({"type": "tool_result", "tool_use_id": "t", "content": "c", "is_error": null})",
         AssistantBlock::toolResult("t", "c", false)},
        {R"({"type": "tool_result", "tool_use_id": "t", "content": "c", "is_error": true})",
         AssistantBlock::toolResult("t", "c", true)},
        {R"({"type": "text", "text": "a", "id": 5, "input": "ignored"})", AssistantBlock::text("a")},
        {R"({"type": "tool_use", "id": "i", "name": "n", "input": null})", AssistantBlock::toolUse("i", "n", "null")},
        {R"({"type": "tool_use", "id": "i", "name": "n", "input": "ls"})", AssistantBlock::toolUse("i", "n", R"("ls")")},
        {R"({"type": "image", "source": {}})", std::nullopt, DecodeErrorKind::DataCorrupted, {"type"},
         "Unknown block type image"},
        {R"({"type": "Text", "text": "a"})", std::nullopt, DecodeErrorKind::DataCorrupted, {"type"},
         "Unknown block type Text"},
        {R"({"text": "a"})", std::nullopt, DecodeErrorKind::KeyNotFound, {"type"}},
        {R"({"type": 1})", std::nullopt, DecodeErrorKind::TypeMismatch, {"type"}},
        {R"({"type": "text"})", std::nullopt, DecodeErrorKind::KeyNotFound, {"text"}},
        {R"({"type": "thinking", "thinking": "t"})", std::nullopt, DecodeErrorKind::KeyNotFound, {"signature"}},
        {R"({"type": "redacted_thinking", "data": 3})", std::nullopt, DecodeErrorKind::TypeMismatch, {"data"}},
        {R"({"type": "tool_use", "id": "i", "name": "n"})", std::nullopt, DecodeErrorKind::KeyNotFound, {"input"}},
        {R"({"type": "tool_use", "id": 7, "name": "n", "input": {}})", std::nullopt, DecodeErrorKind::TypeMismatch, {"id"}},
        {R"({"type": "tool_result", "content": "c"})", std::nullopt, DecodeErrorKind::KeyNotFound, {"tool_use_id"}},
        {R"({"type": "tool_result", "tool_use_id": "t", "content": "c", "is_error": "true"})", std::nullopt,
         DecodeErrorKind::TypeMismatch, {"is_error"}},
        {R"(["text"])", std::nullopt, DecodeErrorKind::TypeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = AssistantBlock::fromJson(jsonText(c.json));
        // Asserted first so that the branches below never dereference the wrong side of the
        // result.
        ASSERT_EQ(read.hasValue(), c.block.has_value()) << (read ? "" : read.error().message().toStdString());
        if (c.block) {
            EXPECT_EQ(*read, *c.block);
            continue;
        }
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().path, c.path);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(read.error().description, c.description);
        }
    }
}

// Equality compares the case and every payload field. Tool input is compared as raw text, so the
// same JSON with different spacing is unequal.
TEST(AssistantBlock, ComparesCaseAndEveryPayloadField)
{
    EXPECT_EQ(AssistantBlock::toolResult("t", "c", false), AssistantBlock::toolResult("t", "c", false));
    EXPECT_NE(AssistantBlock::toolResult("t", "c", false), AssistantBlock::toolResult("t", "c", true));
    EXPECT_NE(AssistantBlock::toolUse("i", "n", R"({"a":1})"), AssistantBlock::toolUse("i", "n", R"({"a": 1})"));
    EXPECT_NE(AssistantBlock::text("x"), AssistantBlock::redactedThinking("x"));
    EXPECT_NE(AssistantBlock::thinking("x", "s"), AssistantBlock::thinking("x", "t"));
}

} // namespace
