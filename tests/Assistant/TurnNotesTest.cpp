// A turn's text, its tool calls with their notes, the command of a
// run_command call, and Markdown reduced to plain text.
#include "Assistant/AssistantTurnNotes.h"
#include "Printers.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// The defaults give a run_command call whose input asks for ls, so most cases need only an id. The
// input and name arguments are for the runCommand cases that vary the JSON or the tool name.
AssistantBlock call(const char *id, const char *input = R"({"command":"ls"})", const char *name = "run_command")
{
    return AssistantBlock::toolUse(QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(input));
}

AssistantBlock text(const QString &t)
{
    return AssistantBlock::text(t);
}

TEST(AssistantTurnNotes, NotesFollowTheProseBeforeEachCall)
{
    // 130 characters exceed the limit, so the note keeps 119 of them and adds a horizontal
    // ellipsis, U+2026, for 120 characters in all.
    const QString long130 = QString(130, u'x');
    struct Case {
        const char *name;
        std::vector<AssistantBlock> blocks;
        std::vector<std::optional<QString>> notes;
    };
    // Each call's note is the first non-blank line, with markup removed, of the latest text before
    // it that has one. A text holding only a code fence leaves the earlier note in place, and
    // thinking gives no note. A U+2028 line separator ends the line, so depois is dropped.
    const Case cases[] = {
        {"prose then code then a call",
         {text(QStringLiteral("Vou listar os arquivos.\n```sh\nls\n```")), call("a")},
         {QStringLiteral("Vou listar os arquivos.")}},
        {"thinking then a call", {AssistantBlock::thinking(QStringLiteral("hmm"), QStringLiteral("s")), call("a")}, {std::nullopt}},
        {"a code-only text keeps the note",
         {text(QStringLiteral("Primeiro")), call("a"), text(QStringLiteral("```\nls\n```")), call("b")},
         {QStringLiteral("Primeiro"), QStringLiteral("Primeiro")}},
        {"text, call, call", {text(QStringLiteral("A")), call("a"), call("b")}, {QStringLiteral("A"), QStringLiteral("A")}},
        {"text A, call, text B, call",
         {text(QStringLiteral("A")), call("a"), text(QStringLiteral("B")), call("b")},
         {QStringLiteral("A"), QStringLiteral("B")}},
        {"130 characters", {text(long130), call("a")}, {QString(119, u'x') + QChar(0x2026)}},
        {"markup and blank lines",
         {text(QStringLiteral("\n  \n---\n# **Título** com [link](http://x)\u2028depois")), call("a")},
         {QStringLiteral("Título com link")}},
        {"the first line after a carriage return", {text(QStringLiteral("   \r\n\t**agora**  ")), call("a")},
         {QStringLiteral("agora")}},
    };
    for (const Case &c : cases) {
        const AssistantTurn turn{c.blocks, std::nullopt, {}};
        const auto calls = AssistantTurnNotes::toolCalls(turn);
        // ASSERT stops the case before the loop can index past a short result.
        ASSERT_EQ(calls.size(), c.notes.size()) << c.name;
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].note, c.notes[i]) << c.name << " #" << i;
    }

    // Text blocks are joined with no separator, giving "Oi você". The call keeps its id, name and
    // input exactly as given, inner space included. Its note is Oi, and the text after it belongs
    // to no call.
    const AssistantTurn turn{{text(QStringLiteral("Oi")), call("id1", R"({"command": "pwd"})"), text(QStringLiteral(" você"))},
                             QStringLiteral("tool_use"), {1, 2}};
    EXPECT_EQ(turn.text(), QStringLiteral("Oi você"));
    EXPECT_EQ(AssistantTurnNotes::toolCalls(turn),
              (std::vector<AssistantTurn::ToolCall>{{QStringLiteral("id1"), QStringLiteral("run_command"),
                                                      QStringLiteral(R"({"command": "pwd"})"), QStringLiteral("Oi")}}));
    // A default turn has no blocks, so its text is empty.
    EXPECT_EQ(AssistantTurn{}.text(), QString());
}

TEST(AssistantTurnNotes, GraphemesCountAsOneCharacterEach)
{
    // 130 family emoji of several scalars each: cut after 119 of them.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString line = family.repeated(130);
    EXPECT_EQ(AssistantTurnNotes::note(line), family.repeated(119) + QChar(0x2026));
    // Counting is by grapheme cluster, not by scalar or UTF-16 unit. Each family is five scalars
    // and eight UTF-16 units, yet 120 of them are kept whole, so 120 is the longest line left
    // uncut.
    EXPECT_EQ(AssistantTurnNotes::note(family.repeated(120)), family.repeated(120));
}

TEST(AssistantTurnNotes, PlainKeepsOnlyVisibleText)
{
    struct Case {
        const char *line;
        const char *plain;
    };
    // Plain drops heading, list and quote markers and emphasis and code marks. It keeps a link's
    // text without its target, reduces a rule line to nothing and trims outer spaces.
    const Case cases[] = {
        {"# Título", "Título"},
        {"---", ""},
        {"um *dois* `três`", "um dois três"},
        {"veja [a doc](https://example.com)", "veja a doc"},
        {"- item", "item"},
        {"> citação", "citação"},
        {"  texto  ", "texto"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AssistantTurnNotes::plain(QString::fromUtf8(c.line)), QString::fromUtf8(c.plain)) << c.line;
}

TEST(AssistantBlock, RunCommandOfAToolCall)
{
    struct Case {
        AssistantBlock block;
        std::optional<QString> command;
    };
    // A command comes back only from a tool-use block named exactly run_command, in lower case,
    // whose input parses as a JSON object with a string command. The string is returned untrimmed;
    // every other shape gives nullopt.
    const Case cases[] = {
        {call("a", R"({"command":"  ls -la "})"), QStringLiteral("  ls -la ")},
        {call("a", R"({"command":3})"), std::nullopt},
        {call("a", R"({"other":"ls"})"), std::nullopt},
        {call("a", R"(["ls"])"), std::nullopt},
        {call("a", "not json"), std::nullopt},
        {call("a", R"({"command":"ls"})", "Run_Command"), std::nullopt},
        {text(QStringLiteral(R"({"command":"ls"})")), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.block.runCommand(), c.command);
}

TEST(AssistantBlock, DecodingKeepsThePartsRules)
{
    // A tool_result object with no third field decodes to a result whose final flag is false.
    const auto decoded = AssistantBlock::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("tool_result")},
                                                              {QStringLiteral("tool_use_id"), QStringLiteral("t")},
                                                              {QStringLiteral("content"), QStringLiteral("c")}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, AssistantBlock::toolResult(QStringLiteral("t"), QStringLiteral("c"), false));
    const auto unknown = AssistantBlock::fromJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}});
    // An unknown type fails with an error whose description names that type.
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().description.contains(QStringLiteral("Unknown block type image")))
        << unknown.error().description.toStdString();
}

} // namespace
