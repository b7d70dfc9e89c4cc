// The pure decisions of the conversation rows, as tables: the loading
// phrase, the remedy, answer prose, agent steps, code card offers, the
// sheet's count and where messages sit.
#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AgentStep.h"
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantProse.h"
#include "UI/Assistant/AssistantConversationRules.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <chrono>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

using Phase = AssistantController::Phase;

TEST(AssistantLoadingText, PhraseOfEveryPhase)
{
    // A fixed instant keeps the elapsed seconds exact: 100 s minus 2.7 s rounds down to "2 s".
    const Instant now = Instant(100s);
    struct Case {
        const char *name;
        Phase phase;
        bool running;
        QString expected;
    };
    // A start in the future shows 0 s rather than a negative number, and a running command's
    // phrase replaces both thinking and writing.
    const Case cases[] = {
        {"thinking 2.7 s", Phase::thinking(now - 2700ms), false, QStringLiteral("Pensando… 2 s")},
        {"thinking from the future", Phase::thinking(now + 3s), false, QStringLiteral("Pensando… 0 s")},
        {"thinking just now", Phase::thinking(now), false, QStringLiteral("Pensando… 0 s")},
        {"thinking with a running command", Phase::thinking(now - 5s), true, QStringLiteral("Rodando no terminal…")},
        {"idle", Phase::idle(), false, QStringLiteral("Recebendo resposta…")},
        {"writing", Phase::writing(), false, QStringLiteral("Escrevendo…")},
        {"running without an id", Phase::runningCommand(), false, QStringLiteral("Rodando no terminal…")},
        {"continuing", Phase::continuing(), false, QStringLiteral("Continuando a resposta…")},
        {"writing with a running command", Phase::writing(), true, QStringLiteral("Rodando no terminal…")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssistantLoadingLine::loadingText(c.phase, c.running, now), c.expected);
    }
}

TEST(AssistantErrorRemedy, OfferOfEveryAction)
{
    using Offer = AssistantErrorRemedy::Offer;
    using Call = AssistantErrorRemedy::Call;
    // Both an explicit openSettings and no action at all lead to this same offer.
    const Offer settings{QStringLiteral("Abrir Ajustes do Assistente"), true, Call::openSettings};
    struct Case {
        std::optional<AssistantErrorAction> action;
        bool canRetry;
        std::optional<Offer> expected;
    };
    // Only retry's middle flag follows canRetry; noAction gives no offer even when a retry is
    // possible.
    const Case cases[] = {
        {AssistantErrorAction::signIn, false, Offer{QStringLiteral("Entrar…"), true, Call::signIn}},
        {AssistantErrorAction::retry, true, Offer{QStringLiteral("Tentar de novo"), true, Call::retry}},
        {AssistantErrorAction::retry, false, Offer{QStringLiteral("Tentar de novo"), false, Call::retry}},
        {AssistantErrorAction::removeContext, false, Offer{QStringLiteral("Remover contexto"), true, Call::removeContext}},
        {AssistantErrorAction::openSettings, false, settings},
        {std::nullopt, false, settings},
        {AssistantErrorAction::noAction, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // The action's integer value names each case, with -1 for no action.
        SCOPED_TRACE(c.action ? int(*c.action) : -1);
        EXPECT_EQ(AssistantErrorRemedy::offer(c.action, c.canRetry), c.expected);
    }
}

// A run with no emphasis, strong, code or strikethrough and no link.
ProseRun plain(QString text)
{
    return ProseRun{std::move(text), false, false, false, false, {}};
}

ProseRun styled(QString text, bool emphasis, bool strong, bool code, bool strike, QString link = {})
{
    return ProseRun{std::move(text), emphasis, strong, code, strike, std::move(link)};
}

// Only inline marks become styles. Links are kept only for http or https, in any letter case, and
// block syntax, HTML and unmatched marks stay literal.
TEST(AssistantProse, InlineMarkdownOnly)
{
    // The text is longer than AssistantProse::kInputLimitBytes, so even its leading "**x**" must
    // stay plain.
    const QString huge = QStringLiteral("**x** ") + QString(AssistantProse::kInputLimitBytes, u'a');
    // Twenty opening brackets followed by twenty link endings nest deeper than the parser handles,
    // so the whole text must stay literal.
    QString nested = QString(20, u'[') + QStringLiteral("a");
    for (int i = 0; i < 20; ++i)
        nested += QStringLiteral("](https://x.org)");
    struct Case {
        const char *name;
        QString text;
        std::vector<ProseRun> expected;
    };
    const Case cases[] = {
        {"strong", QStringLiteral("**forte** e normal"),
         {styled(QStringLiteral("forte"), false, true, false, false), plain(QStringLiteral(" e normal"))}},
        {"emphasis", QStringLiteral("um *leve* e _outro_"),
         {plain(QStringLiteral("um ")), styled(QStringLiteral("leve"), true, false, false, false),
          plain(QStringLiteral(" e ")), styled(QStringLiteral("outro"), true, false, false, false)}},
        {"code span", QStringLiteral("use `ls -la` aqui"),
         {plain(QStringLiteral("use ")), styled(QStringLiteral("ls -la"), false, false, true, false),
          plain(QStringLiteral(" aqui"))}},
        {"marks inside code stay", QStringLiteral("`**a**`"), {styled(QStringLiteral("**a**"), false, false, true, false)}},
        {"strikethrough", QStringLiteral("~~velho~~"), {styled(QStringLiteral("velho"), false, false, false, true)}},
        {"https link", QStringLiteral("[site](https://example.com)"),
         {styled(QStringLiteral("site"), false, false, false, false, QStringLiteral("https://example.com"))}},
        {"HTTPS link", QStringLiteral("[site](HTTPS://example.com/a)"),
         {styled(QStringLiteral("site"), false, false, false, false, QStringLiteral("HTTPS://example.com/a"))}},
        {"file link inert", QStringLiteral("[senhas](file:///etc/passwd)"), {plain(QStringLiteral("senhas"))}},
        {"mailto link inert", QStringLiteral("[mail](mailto:a@b.com)"), {plain(QStringLiteral("mail"))}},
        {"javascript link inert", QStringLiteral("[x](javascript:alert(1))"), {plain(QStringLiteral("x"))}},
        {"relative link inert", QStringLiteral("[leia](docs/README.md)"), {plain(QStringLiteral("leia"))}},
        {"autolink", QStringLiteral("<https://a.org>"),
         {styled(QStringLiteral("https://a.org"), false, false, false, false, QStringLiteral("https://a.org"))}},
        {"mail autolink inert", QStringLiteral("<ana@b.com>"), {plain(QStringLiteral("ana@b.com"))}},
        {"bare address", QStringLiteral("veja https://a.org/x."),
         {plain(QStringLiteral("veja ")),
          styled(QStringLiteral("https://a.org/x"), false, false, false, false, QStringLiteral("https://a.org/x")),
          plain(QStringLiteral("."))}},
        {"heading and list literal", QStringLiteral("# Título\n- item\n\n  > citação"),
         {plain(QStringLiteral("# Título\n- item\n\n  > citação"))}},
        {"html literal", QStringLiteral("<b>oi</b> <img src=x>"), {plain(QStringLiteral("<b>oi</b> <img src=x>"))}},
        {"escapes", QStringLiteral("\\*não\\* 2 * 3 * 4"), {plain(QStringLiteral("*não* 2 * 3 * 4"))}},
        {"snake case literal", QStringLiteral("snake_case_name"), {plain(QStringLiteral("snake_case_name"))}},
        {"unclosed marks literal", QStringLiteral("**meio `a"), {plain(QStringLiteral("**meio `a"))}},
        {"over 1 MiB", huge, {plain(huge)}},
        {"nested past the bound", nested, {plain(nested)}},
    };
    // Sizes are asserted first so the element comparison never reads past either vector; a failure
    // prints the run index, its first 60 characters and key flags.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ProseRun> runs = AssistantProse::runs(c.text);
        ASSERT_EQ(runs.size(), c.expected.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i], c.expected[i]) << i << ": " << runs[i].text.left(60).toStdString() << " strong "
                                              << runs[i].strong << " link " << runs[i].link.toStdString();
        }
    }
}

// For every prefix a stream could deliver, runsFrom reports a settled offset. Runs of the text up
// to it, followed by runs parsed from it onward in the whole text, must equal the runs of the
// whole text. So settled styling never changes as more text arrives.
TEST(AssistantProse, WhatASettledLineStartClosesStaysHoweverTheTextGoesOn)
{
    const QString texts[] = {
        QStringLiteral("Um *dois*\ntrês **quatro\ncinco** seis\n`sete`\noito https://a.org/x\nfim"),
        QStringLiteral("a *b\nc* d\ne\n\nf"),
        QStringLiteral("[x](https://a.org)\nb\n* c\n2*3\nd *e*\ng"),
        QStringLiteral("linha\r\noutra\r\n~~x~~\n<https://b.org>\nfim `a\nb` c"),
    };
    // Merges neighbouring runs with identical styles, because cutting at the settled offset may
    // split one plain run into two.
    const auto joined = [](std::vector<ProseRun> runs) {
        std::vector<ProseRun> out;
        for (ProseRun &run : runs) {
            if (!out.empty() && out.back().emphasis == run.emphasis && out.back().strong == run.strong
                && out.back().code == run.code && out.back().strikethrough == run.strikethrough
                && out.back().link == run.link)
                out.back().text += run.text;
            else
                out.push_back(std::move(run));
        }
        return out;
    };
    for (const QString &text : texts) {
        const std::vector<ProseRun> whole = AssistantProse::runs(text);
        // Runs from the empty prefix to the full text, inclusive.
        for (qsizetype arrived = 0; arrived <= text.size(); ++arrived) {
            SCOPED_TRACE(text.left(arrived).toStdString());
            qsizetype settled = 0;
            AssistantProse::runsFrom(QStringView(text).first(arrived), 0, settled);
            ASSERT_LE(settled, arrived);
            // The settled offset is 0 or just after a newline, never mid-line.
            ASSERT_TRUE(settled == 0 || text[settled - 1] == u'\n') << "a line start";
            std::vector<ProseRun> pieced = AssistantProse::runs(text.left(settled));
            // Only the first call's settled offset is checked; this one is discarded.
            qsizetype ignored = 0;
            for (ProseRun &run : AssistantProse::runsFrom(text, settled, ignored))
                pieced.push_back(std::move(run));
            EXPECT_EQ(joined(std::move(pieced)), whole) << "settled at " << settled;
        }
    }
}

TEST(AssistantProse, DocumentCarriesTheStyles)
{
    QTextDocument document;
    QFont base;
    base.setFamily(QStringLiteral("Sans"));
    // Renders at pixel size 15 with blue links; the mailto link and the "# e" heading serve as the
    // non-http and block-syntax cases.
    AssistantProse::attributed(document, QStringLiteral("**a** `b` [c](mailto:x@y.z) [d](https://d.org)\n# e"), 15,
                               base, Qt::blue);
    // Marks are removed from the text, the mailto link keeps only its text, and the newline splits
    // the document into two blocks.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("a b c d\n# e")) << "the line break stays";
    EXPECT_EQ(document.blockCount(), 2);
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QStringList anchors;
    bool sawCode = false;
    bool sawStrong = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Every fragment carries the given pixel size, whatever its style.
            EXPECT_EQ(format.font().pixelSize(), 15) << fragment.text().toStdString();
            if (fragment.text() == u"b") {
                sawCode = true;
                EXPECT_EQ(format.font().family(), fixed);
            }
            if (fragment.text() == u"a") {
                sawStrong = true;
                EXPECT_EQ(format.fontWeight(), QFont::Bold);
            }
            if (format.isAnchor())
                anchors.append(fragment.text() + u'=' + format.anchorHref());
        }
    }
    EXPECT_TRUE(sawCode);
    EXPECT_TRUE(sawStrong);
    // Only the https link becomes an anchor; the mailto text is plain.
    EXPECT_EQ(anchors, QStringList{QStringLiteral("d=https://d.org")});
}

TEST(AssistantProse, ControlsShowAndNeverAct)
{
    // Prose as the model wrote it, and what the document holds.
    const struct {
        QString prose;
        QString shown;
    } cases[] = {
        {QStringLiteral("arquivo \u202Egpj.exe"), QStringLiteral("arquivo <U+202E>gpj.exe")},
        {QStringLiteral("\u2067isolado\u2069 e \u200Fmarca"), QStringLiteral("<U+2067>isolado<U+2069> e <U+200F>marca")},
        {QStringLiteral("\x1b[2J\x1b]0;título\x07limpo"), QStringLiteral("\u241B[2J\u241B]0;título\u2407limpo")},
        {QStringLiteral("apaga\x08\x08\x7f e \u009B31m"), QStringLiteral("apaga\u2408\u2408\u2421 e <U+009B>31m")},
        {QStringLiteral("**forte\u202E**\tcom\ttab"), QStringLiteral("forte<U+202E>\tcom\ttab")},
        {QStringLiteral("um\r\ndois"), QStringLiteral("um\ndois")},
        {QStringLiteral("família 👨\u200D👩\u200D👧"), QStringLiteral("família 👨\u200D👩\u200D👧")},
    };
    // Each prose string is rendered into a fresh document, and the plain text must show every
    // control as visible characters. Tabs, CRLF turned into LF, and joiners inside an emoji
    // sequence are kept as they are.
    for (const auto &c : cases) {
        QTextDocument document;
        AssistantProse::attributed(document, c.prose, 13, QFont(), Qt::blue);
        EXPECT_EQ(document.toPlainText(), c.shown) << c.prose.toStdString();
    }
}

// Every stand-in a control may show as is drawn by a font the machine has,
// in prose and in code: none shows as an empty box.
TEST(AssistantProse, ControlStandInsHaveGlyphs)
{
    // Without the two fonts named here the glyph check would be about another machine's fonts, so
    // the test is skipped.
    if (!QFontDatabase::hasFamily(QStringLiteral("FreeSans")) || !QFontDatabase::hasFamily(QStringLiteral("FreeMono")))
        GTEST_SKIP() << "the fonts scripts/setup installs are missing here";
    // All C0 controls 0x00–0x1F plus DEL, converted in one call.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    controls.append(QChar(char16_t(0x7F)));
    const QString shown = textunits::visibleControls(controls);
    const struct {
        const char *name;
        QFont font;
    } fonts[] = {
        {"prose", TextSize::sized(QFont(), 13)},
        {"code", TextSize::monospaced(12)},
    };
    for (const auto &f : fonts) {
        const QFontMetricsF metrics(f.font);
        for (const QChar c : shown) {
            // ASCII output characters are skipped; only non-ASCII symbols must have a glyph in
            // both the prose and the code font.
            if (c.unicode() < 0x80)
                continue;
            EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << f.name << " U+" << QString::number(c.unicode(), 16).toStdString();
        }
    }
}

// An assistant message holding only the given blocks.
ChatMessage answer(std::vector<AssistantBlock> blocks)
{
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = ChatMessage::Role::assistant;
    message.blocks = std::move(blocks);
    return message;
}

// A user-role message of kind toolResults, the shape that carries tool results back.
ChatMessage results(std::vector<AssistantBlock> blocks)
{
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = ChatMessage::Role::user;
    message.kind = ChatMessage::Kind::toolResults;
    message.blocks = std::move(blocks);
    return message;
}

// A tool_use block whose input is the compact JSON {"command": command}; the tool name defaults to
// run_command.
AssistantBlock call(const QString &id, const QString &command = QStringLiteral("ls"),
                    const QString &name = QStringLiteral("run_command"))
{
    QJsonObject input{{QStringLiteral("command"), command}};
    return AssistantBlock::toolUse(id, name, QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact)));
}

// One call with id "c" and command "ls", paired with each kind of result, or with no result under
// different running and loading states.
TEST(AgentSteps, StateAndOutputOfEveryResult)
{
    using State = AgentStep::State;
    struct Case {
        const char *name;
        std::optional<AssistantBlock::ToolResult> result;
        std::optional<QString> running;
        bool loading;
        State state;
        std::optional<QString> output;
        std::optional<QString> runsOn = std::nullopt;
    };
    // A result that is interrupted and still running; runsOn decides whether the step counts as
    // still running in the shell.
    const QString ranOn = QStringLiteral(
        R"({"exit_code":null,"output":"w","truncated":false,"still_running":true,"interrupted":true,"note":"n"})");
    const QString onlyCode = QStringLiteral(R"({"exit_code":2})");
    // Notable cases: still_running beats exit 0, a fractional exit truncates toward zero (-1.7
    // becomes -1), and an exit too large for 32 bits, non-JSON or non-object content all read as
    // still running with the raw text as output. An error result shows no output.
    const Case cases[] = {
        {"finished", AssistantBlock::ToolResult{"c", R"({"exit_code":0,"output":"ok","truncated":false})", false},
         std::nullopt, false, State::finished(0), QStringLiteral("ok")},
        {"still running wins over exit 0",
         AssistantBlock::ToolResult{"c", R"({"output":"x","still_running":true,"exit_code":0})", false}, std::nullopt,
         false, State::stillRunning(), QStringLiteral("x")},
        {"null exit", AssistantBlock::ToolResult{"c", R"({"exit_code":null,"output":"y"})", false}, std::nullopt, false,
         State::stillRunning(), QStringLiteral("y")},
        {"only exit 2", AssistantBlock::ToolResult{"c", onlyCode, false}, std::nullopt, false, State::finished(2),
         onlyCode},
        {"negative and fractional", AssistantBlock::ToolResult{"c", R"({"exit_code":-1.7,"output":""})", false},
         std::nullopt, false, State::finished(-1), QString()},
        {"exit beyond 32 bits", AssistantBlock::ToolResult{"c", R"({"exit_code":4294967296,"output":"z"})", false},
         std::nullopt, false, State::stillRunning(), QStringLiteral("z")},
        {"not JSON", AssistantBlock::ToolResult{"c", "saída solta", false}, std::nullopt, false, State::stillRunning(),
         QStringLiteral("saída solta")},
        {"JSON but no object", AssistantBlock::ToolResult{"c", "[1,2]", false}, std::nullopt, false,
         State::stillRunning(), QStringLiteral("[1,2]")},
        {"error result", AssistantBlock::ToolResult{"c", "recusado pelo usuário", true}, std::nullopt, true,
         State::failed(QStringLiteral("recusado pelo usuário")), std::nullopt},
        {"interrupted, the shell still runs it", AssistantBlock::ToolResult{"c", ranOn, false}, std::nullopt, false,
         State::interrupted(true), QStringLiteral("w"), QStringLiteral("c")},
        {"interrupted, ended since", AssistantBlock::ToolResult{"c", ranOn, false}, std::nullopt, false,
         State::interrupted(false), QStringLiteral("w")},
        {"interrupted, another runs on", AssistantBlock::ToolResult{"c", ranOn, false}, std::nullopt, false,
         State::interrupted(false), QStringLiteral("w"), QStringLiteral("outro")},
        {"running", std::nullopt, QStringLiteral("c"), true, State::running(), std::nullopt},
        {"waiting while another runs", std::nullopt, QStringLiteral("outro"), true, State::waiting(), std::nullopt},
        {"send over", std::nullopt, std::nullopt, false, State::failed(QStringLiteral("O modo agente está desligado.")),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first message always holds the text and the call; a second message with the result
        // is added only when the case has one.
        std::vector<ChatMessage> messages{answer({AssistantBlock::text(QStringLiteral("vou rodar")), call("c")})};
        if (c.result)
            messages.push_back(results({AssistantBlock(*c.result)}));
        const AgentStep::Results found = AgentStep::results(messages);
        // The case's running id and loading flag only matter when there is no result: the matching
        // id shows running, another id shows waiting, and neither with no loading shows the
        // agent-off failure.
        const std::vector<AgentStep> steps = AgentStep::steps(messages[0], found, c.running, c.loading, c.runsOn);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].id, QStringLiteral("c"));
        EXPECT_EQ(steps[0].command, QStringLiteral("ls"));
        EXPECT_EQ(steps[0].state, c.state);
        EXPECT_EQ(steps[0].output, c.output);
    }
}

TEST(AgentSteps, OnlyTheNewestResultNamesACommandThatRanOnAfterItsInterrupt)
{
    // ranOn is both interrupted and still running; timedOut is still running without an interrupt.
    const QString ranOn = QStringLiteral(R"({"exit_code":null,"output":"","still_running":true,"interrupted":true})");
    const QString timedOut = QStringLiteral(R"({"exit_code":null,"output":"","still_running":true})");
    const ChatMessage first = answer({call("a")});
    const ChatMessage second = answer({call("b")});
    struct Case {
        const char *name;
        std::vector<ChatMessage> messages;
        std::optional<QString> expected;
    };
    // Only the newest non-error result decides. A newer answer with no results yet or a newer
    // refusal leaves "a" named; a later timeout, even within the same message, clears it.
    const Case cases[] = {
        {"the newest ran on", {first, results({AssistantBlock::toolResult("a", ranOn, false)})}, QStringLiteral("a")},
        {"a newer answer without results yet",
         {first, results({AssistantBlock::toolResult("a", ranOn, false)}), second}, QStringLiteral("a")},
        {"a newer command ran since",
         {first, results({AssistantBlock::toolResult("a", ranOn, false)}), second,
          results({AssistantBlock::toolResult("b", timedOut, false)})},
         std::nullopt},
        {"a newer command refused since",
         {answer({call("a"), call("b")}),
          results({AssistantBlock::toolResult("a", ranOn, false),
                   AssistantBlock::toolResult("b", "O shell não está pronto", true)})},
         QStringLiteral("a")},
        {"the newest of one message's results",
         {answer({call("a"), call("b")}),
          results({AssistantBlock::toolResult("a", ranOn, false), AssistantBlock::toolResult("b", timedOut, false)})},
         std::nullopt},
        {"only out of time", {first, results({AssistantBlock::toolResult("a", timedOut, false)})}, std::nullopt},
        {"as an error", {first, results({AssistantBlock::toolResult("a", ranOn, true)})}, std::nullopt},
        {"no results", {first}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentStep::ranOnID(c.messages), c.expected) << c.name;
}

TEST(AgentSteps, CommandsTextsAndWhoHasSteps)
{
    // Call "a" has trailing blank lines, "b" uses another tool, and "c" spans two lines; "a" then
    // gets two results.
    const std::vector<ChatMessage> messages{
        answer({call("a", QStringLiteral("cd /tmp\nmake\nmake test\n\n")), call("b", QStringLiteral("x"), "read_file"),
                call("c", QStringLiteral("git add .\ngit commit"))}),
        results({AssistantBlock::toolResult("a", "primeiro", false), AssistantBlock::toolResult("a", "[]", false)}),
    };
    const AgentStep::Results found = AgentStep::results(messages);
    // For a duplicated id, the later result wins.
    EXPECT_EQ(found.value(QStringLiteral("a")).content, QStringLiteral("[]")) << "a later result replaces";
    // Running id "c" with loading on, so the third step reads as running in its accessibility
    // text.
    const std::vector<AgentStep> steps = AgentStep::steps(messages[0], found, QStringLiteral("c"), true);
    ASSERT_EQ(steps.size(), 3u);
    // Trailing blank lines are dropped, leaving three lines: a first line plus "(+2 linhas)".
    EXPECT_EQ(steps[0].command, QStringLiteral("cd /tmp\nmake\nmake test"));
    EXPECT_EQ(steps[0].firstLine(), QStringLiteral("cd /tmp"));
    EXPECT_EQ(steps[0].extraLinesText(), QStringLiteral("(+2 linhas)"));
    EXPECT_EQ(steps[0].summary(), QStringLiteral("cd /tmp (+2 linhas)"));
    EXPECT_EQ(steps[1].command, QStringLiteral("read_file")) << "another tool shows its name";
    EXPECT_EQ(steps[1].summary(), QStringLiteral("read_file"));
    // A single extra line uses the singular "linha".
    EXPECT_EQ(steps[2].extraLinesText(), QStringLiteral("(+1 linha)"));
    EXPECT_EQ(steps[2].accessibilityText(), QStringLiteral("Comando git add . (+1 linha), rodando"));
    AgentStep failed = steps[1];
    failed.state = AgentStep::State::failed(QStringLiteral("não"));
    EXPECT_EQ(failed.accessibilityText(), QStringLiteral("Comando read_file, não rodou: não"));
    failed.state = AgentStep::State::finished(-3);
    EXPECT_EQ(failed.accessibilityText(), QStringLiteral("Comando read_file, terminou com código -3"));

    // An answer with no tool calls has no steps, and a user-role message never has any even when
    // it holds a call.
    EXPECT_TRUE(AgentStep::steps(answer({AssistantBlock::text(QStringLiteral("só texto"))}), found, {}, false).empty());
    ChatMessage user = answer({call("u")});
    user.role = ChatMessage::Role::user;
    EXPECT_TRUE(AgentStep::steps(user, found, {}, true).empty()) << "a user message never has steps";
}

TEST(AgentSteps, StatusAndBoxSize)
{
    using Role = AgentStepRow::Status::Role;
    // Exit 0 is secondary text, any non-zero exit including negative ones is danger, still running
    // is a warning, waiting is secondary text and a failure is a warning.
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::finished(0)), (AgentStepRow::Status{"código 0", Role::textSecondary}));
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::finished(2)), (AgentStepRow::Status{"código 2", Role::danger}));
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::finished(-1)), (AgentStepRow::Status{"código -1", Role::danger}));
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::stillRunning()), (AgentStepRow::Status{"ainda rodando", Role::warning}));
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::waiting()), (AgentStepRow::Status{"aguardando", Role::textSecondary}));
    EXPECT_EQ(AgentStepRow::status(AgentStep::State::failed("x")).role, Role::warning);

    // Nine newlines and 589 letters make 598 UTF-8 bytes in 10 lines.
    const QString tenLines = QString(9, u'\n') + QString(589, u'a'); // 598 bytes in 10 lines
    // 599 bytes in 10 lines is shown whole; 600 bytes is not.
    EXPECT_TRUE(AgentStepRow::showsWhole(tenLines + u'a'));
    EXPECT_FALSE(AgentStepRow::showsWhole(tenLines + QStringLiteral("aa"))) << "600 bytes";
    // The first 20 characters hold all 9 newlines; the added newline makes 10, so 11 lines, one
    // past the limit.
    EXPECT_FALSE(AgentStepRow::showsWhole(tenLines.left(20) + u'\n')) << "11 lines";
    // 300 'é' are 300 characters but 600 UTF-8 bytes, so the byte limit applies.
    EXPECT_FALSE(AgentStepRow::showsWhole(QString(300, QChar(0x00E9)))) << "600 bytes of two-byte letters";
}

TEST(AssistantCodeCardOffers, WhatEachBlockOffers)
{
    using Block = AssistantCommand::ExecutionBlock;
    struct Case {
        const char *name;
        QString language;
        QString text;
        bool ready;
        bool offersExecute;
        AssistantCodeCard::Offers expected;
    };
    // The Offers value is compared whole. json drops the first flag, a two-line block carries the
    // multipleLines warning, "console" drops the "$ " prompt marker, and a block that is not ready
    // has its last four flags false whatever its language.
    const Case cases[] = {
        {"no language", "", "ls -la", true, true, {true, "ls -la", std::nullopt, true, true, true, false}},
        {"json copies only", "json", "{\"a\":1}", true, true, {false, "{\"a\":1}", std::nullopt, true, true, false, false}},
        {"two lines warn and insert only", "bash", "echo a\necho b", true, true,
         {true, "echo a\necho b", Block::multipleLines, false, true, true, true}},
        {"execution not offered", "bash", "ls", true, false, {true, "ls", std::nullopt, false, true, true, false}},
        {"prompt markers dropped", "console", "$ ls -la", true, true, {true, "ls -la", std::nullopt, true, true, true, false}},
        {"not ready offers nothing", "sh", "echo a\necho b", false, true,
         {true, "echo a\necho b", Block::multipleLines, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssistantCodeCard::offers(c.language, c.text, c.ready, c.offersExecute), c.expected);
    }
}

TEST(AssistantExecutionSheetCount, UnicodeScalars)
{
    // Unicode scalars are counted: precomposed é is 1, e plus a combining accent is 2, and "echo
    // 😀" is 6 even though the emoji takes two UTF-16 units. The plural form is used even for one.
    EXPECT_EQ(AssistantExecutionSheet::countText(QStringLiteral("\u00e9")), QStringLiteral("1 caracteres"));
    EXPECT_EQ(AssistantExecutionSheet::countText(QStringLiteral("e\u0301")), QStringLiteral("2 caracteres"));
    EXPECT_EQ(AssistantExecutionSheet::countText(QStringLiteral("echo \U0001F600")), QStringLiteral("6 caracteres"));
}

TEST(AssistantRowsPlacement, VisibleNeighboursAndTheStreamingRow)
{
    const auto message = [](ChatMessage::Role role, ChatMessage::Kind kind = ChatMessage::Kind::text) {
        ChatMessage m;
        m.id = QUuid::createUuid();
        m.role = role;
        m.kind = kind;
        return m;
    };
    using Role = ChatMessage::Role;
    using Kind = ChatMessage::Kind;
    // (index in the full list, shows its author, streams)
    using P = std::tuple<std::size_t, bool, bool>;
    // Each produced row is mapped back to its index in the full list, with its author flag and
    // streaming flag.
    const auto placements = [](const std::vector<ChatMessage> &messages, bool isLoading) {
        AssistantConversationRules::RowContext context;
        context.isLoading = isLoading;
        std::vector<P> placed;
        for (const MessageRowInputs &row : AssistantConversationRules::messageRows(messages, context)) {
            const auto at = std::find_if(messages.begin(), messages.end(),
                                         [&](const ChatMessage &m) { return m.id == row.message.id; });
            placed.emplace_back(std::size_t(at - messages.begin()), row.showsAuthor, row.isStreaming);
        }
        return placed;
    };
    const std::vector<ChatMessage> agent{message(Role::user), message(Role::assistant),
                                         message(Role::user, Kind::toolResults), message(Role::assistant)};
    // The tool-results message gets no row, the assistant reply after it shows no author, and only
    // the last row streams, and only while loading.
    EXPECT_EQ(placements(agent, true), (std::vector<P>{{0, true, false}, {1, true, false}, {3, false, true}}));
    EXPECT_EQ(placements(agent, false), (std::vector<P>{{0, true, false}, {1, true, false}, {3, false, false}}));
    const std::vector<ChatMessage> hiddenLast{message(Role::user), message(Role::assistant),
                                              message(Role::user, Kind::continuation)};
    // A trailing continuation message is hidden, and the streaming flag is not moved to the
    // assistant row before it.
    EXPECT_EQ(placements(hiddenLast, true), (std::vector<P>{{0, true, false}, {1, true, false}}));
    // A list holding only tool results produces no rows.
    EXPECT_TRUE(placements({message(Role::user, Kind::toolResults)}, true).empty());
}

} // namespace
