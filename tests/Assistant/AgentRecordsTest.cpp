// The agent line under the terminal, the tool result text of an agent
// command and the cut of its output.
#include "Assistant/AgentCommand.h"
#include "Assistant/AgentLine.h"
#include "Printers.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// By default builds an assistant text message. Blocks can be passed separately, so the message
// text and its blocks may differ.
ChatMessage answer(const QString &text, std::vector<AssistantBlock> blocks = {},
                   ChatMessage::Kind kind = ChatMessage::Kind::text, ChatMessage::Role role = ChatMessage::Role::assistant)
{
    ChatMessage message;
    message.role = role;
    message.text = text;
    message.blocks = std::move(blocks);
    message.kind = kind;
    return message;
}

TEST(AgentLine, ShowsThreeLinesAndSpotsQuestions)
{
    // Converts UTF-8 literals so accented cases keep their characters.
    const auto t = [](const char *s) { return QString::fromUtf8(s); };
    struct Case {
        ChatMessage message;
        std::optional<AgentLine> line;
    };
    // nullopt means no line is shown: for a user message, tool results, a continuation or blank
    // text. Text is trimmed and cut after three lines with an ellipsis. A trailing "?" marks a
    // question even when closing marks such as *, ), quotes or backticks follow it. A period after
    // it, as in "É isso?.", makes an answer.
    const Case cases[] = {
        {answer(t("Oi?"), {}, ChatMessage::Kind::text, ChatMessage::Role::user), std::nullopt},
        {answer(t("Oi?"), {}, ChatMessage::Kind::toolResults), std::nullopt},
        {answer(t("Oi?"), {}, ChatMessage::Kind::continuation), std::nullopt},
        {answer(t(" \n\t\n")), std::nullopt},
        {answer(t("\n um\ndois\ntrês \n")), AgentLine::answer(t("um\ndois\ntrês"))},
        {answer(t("um\n\n\nquatro")), AgentLine::answer(t("um\n\n\u2026"))},
        {answer(t("Posso rodar?* ")), AgentLine::question(t("Posso rodar?*"))},
        {answer(t("Posso (rodar?)")), AgentLine::question(t("Posso (rodar?)"))},
        {answer(t("Diga “sim?”\u2019_`")), AgentLine::question(t("Diga “sim?”\u2019_`"))},
        {answer(t("É isso?.")), AgentLine::answer(t("É isso?."))},
        // The last text block decides, not the message text.
        {answer(t("Posso?"), {AssistantBlock::text(t("Posso?")), AssistantBlock::text(t("Pronto."))}),
         AgentLine::answer(t("Posso?"))},
        {answer(t("Feito."), {AssistantBlock::text(t("Feito.")), AssistantBlock::text(t("Continuo?"))}),
         AgentLine::question(t("Feito."))},
        {answer(t("Continuo?"), {AssistantBlock::toolUse(t("a"), t("run_command"), t("{}"))}),
         AgentLine::question(t("Continuo?"))},
        // Five lines: cut to three, the question read on the whole text.
        {answer(t("1\n2\n3\n4\nSigo?")), AgentLine::question(t("1\n2\n3\u2026"))},
    };
    // The message text is printed on failure to tell the cases apart.
    for (const Case &c : cases)
        EXPECT_EQ(AgentLine::after(c.message), c.line) << c.message.text.toStdString();

    // The two factories differ only in isQuestion; text returns what was given.
    const AgentLine line = AgentLine::question(t("x"));
    EXPECT_TRUE(line.isQuestion());
    EXPECT_EQ(line.text(), t("x"));
    EXPECT_FALSE(AgentLine::answer(t("x")).isQuestion());
}

TEST(AgentCommandResult, ToolResultTextIsCompactJsonOrTheError)
{
    struct Case {
        AgentCommandResult result;
        const char *text;
    };
    const Case cases[] = {
        {{std::nullopt, QStringLiteral("a\"b/c\nd\\e\t\x01"), false, true, std::nullopt},
         R"({"exit_code":null,"output":"a\"b/c\nd\\e\t\u0001","truncated":false,"still_running":true})"},
        {{0, QString(), false, false, std::nullopt}, R"({"exit_code":0,"output":"","truncated":false,"still_running":false})"},
        {{-2, QStringLiteral("ação ✓ \u2028"), true, false, std::nullopt},
         "{\"exit_code\":-2,\"output\":\"ação ✓ \u2028\",\"truncated\":true,\"still_running\":false}"},
        {{std::nullopt, QString(), false, false, QStringLiteral("O comando foi recusado.")}, "O comando foi recusado."},
        {{std::nullopt, QStringLiteral("começou"), false, true, std::nullopt, true},
         R"({"exit_code":null,"output":"começou","truncated":false,"still_running":true,"interrupted":true,)"
         R"("note":"Interrompido pela pessoa, mas o comando não parou: continua rodando no terminal."})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result.toolResultText().toUtf8(), QByteArray(c.text));
    // A request built from the command alone equals one whose second field is nullopt.
    EXPECT_EQ(AgentCommandRequest{QStringLiteral("ls")}, (AgentCommandRequest{QStringLiteral("ls"), std::nullopt}));
}

TEST(AgentOutput, CutsAtWholeScalarsWithinTheLimit)
{
    // The marker is 26 bytes in UTF-8, and every size below depends on that.
    ASSERT_EQ(AgentOutput::kMarker.toString().toUtf8().size(), 26);
    // Exactly 16384 bytes fits the limit and comes back untouched.
    const QString exact = QString(16384, u'a');
    EXPECT_EQ(AgentOutput::cut(exact), (AgentOutput::Cut{exact, false}));

    // One byte over the limit. The head keeps 4096 bytes and the tail fills the rest: 16384 − 4096
    // − 26 = 12262, that is "h" + 4095 "a" before the marker and 12261 "a" + "t" after it.
    const QString over = QStringLiteral("h") + QString(16383, u'a') + QStringLiteral("t");
    const AgentOutput::Cut cut = AgentOutput::cut(over);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, QStringLiteral("h") + QString(4095, u'a') + AgentOutput::kMarker.toString() + QString(12261, u'a')
                            + QStringLiteral("t"));
    EXPECT_EQ(cut.text.toUtf8().size(), 16384);

    // Multi-byte text: "é" is two bytes, "€" three, an emoji four; cuts fall
    // between scalars, so head and tail may come out shorter.
    for (const QString &unit : {QStringLiteral("é"), QStringLiteral("€"), QString::fromUcs4(U"\U0001F600")}) {
        const qsizetype bytes = unit.toUtf8().size();
        // Builds a text that just passes 16384 bytes from whole repeats of the unit.
        QString text = unit.repeated(16384 / bytes);
        while (text.toUtf8().size() <= 16384)
            text += unit;
        const AgentOutput::Cut multi = AgentOutput::cut(text);
        ASSERT_TRUE(multi.truncated);
        const qsizetype marker = multi.text.indexOf(AgentOutput::kMarker);
        ASSERT_GT(marker, 0);
        const QByteArray head = multi.text.left(marker).toUtf8();
        const QByteArray tail = multi.text.sliced(marker + AgentOutput::kMarker.size()).toUtf8();
        // The sizes round down to whole scalars. For "€" (3 bytes), the head is 4096/3·3 = 4095
        // bytes and the tail 12262/3·3 = 12261 bytes, which is why the text may come out below the
        // limit.
        EXPECT_EQ(head.size(), 4096 / bytes * bytes) << bytes;
        EXPECT_EQ(tail.size(), 12262 / bytes * bytes) << bytes;
        EXPECT_EQ(QString::fromUtf8(head), unit.repeated(4096 / bytes));
        EXPECT_EQ(QString::fromUtf8(tail), unit.repeated(12262 / bytes));
        EXPECT_LE(multi.text.toUtf8().size(), 16384);
    }
}

} // namespace
