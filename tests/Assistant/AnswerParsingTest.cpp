// Answers split into prose and code, commands taken from them and the
// checks before they run, remedies of errors and follow-up questions.
#include "Assistant/AssistantCommand.h"
#include "Assistant/AssistantErrorAction.h"
#include "Assistant/AssistantMessageParser.h"
#include "Assistant/AssistantSuggestions.h"
#include "Printers.h"
#include "Providers/AssistantFailure.h"
#include "Providers/ProviderError.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

using Part = AssistantMessagePart;

// Prose part with the given id.
Part prose(std::int64_t id, const char *text)
{
    return {id, Part::Prose{QString::fromUtf8(text)}};
}

// Code part: its language, its text and whether a closing fence was seen.
Part code(std::int64_t id, const char *language, const char *text, bool closed)
{
    return {id, Part::Code{QString::fromUtf8(language), QString::fromUtf8(text), closed}};
}

// Renders parts as prose[...] and code(language,closed|open)[...] so that a failed comparison
// shows what was parsed.
std::string describe(const std::vector<Part> &parts)
{
    std::string out;
    for (const Part &part : parts) {
        if (const auto *p = part.prose())
            out += "prose[" + p->text.toStdString() + "] ";
        else
            out += "code(" + part.code()->language.toStdString() + "," + (part.code()->isClosed ? "closed" : "open")
                + ")[" + part.code()->text.toStdString() + "] ";
    }
    return out;
}

TEST(AssistantMessageParser, SplitsProseAndFences)
{
    struct Case {
        const char *text;
        std::vector<Part> parts;
    };
    // Ids count parts from zero. The info string keeps its first word, lowercased ("Bash script"
    // gives "bash"). A fence that is never closed leaves an open block holding the text so far.
    // Text indented by four spaces or a tab, two backticks, or an info string with a backtick all
    // stay prose. A block opened with N backticks closes only on a line of at least N backticks
    // with no info string, even when that line is tab-indented or indented by six spaces. Prose
    // keeps leading spaces and CR LF but loses the blank lines around it.
    const Case cases[] = {
        {"", {}},
        {"\n  \n\n", {}},
        {"Veja:\n```Bash script\nls -la\n```\nPronto.",
         {prose(0, "Veja:"), code(1, "bash", "ls -la", true), prose(2, "Pronto.")}},
        {"Rode:\n```sh\nls\npwd", {prose(0, "Rode:"), code(1, "sh", "ls\npwd", false)}},
        {"```", {code(0, "", "", false)}},
        // Not fences: four spaces, two backticks, a backtick in the rest.
        {"    ```sh\nx", {prose(0, "    ```sh\nx")}},
        {"``sh\nx", {prose(0, "``sh\nx")}},
        {"```sh `x`\ny", {prose(0, "```sh `x`\ny")}},
        {"\t```\nx", {prose(0, "\t```\nx")}},
        // Inside four backticks: three are code, five close, a tab-indented four closes.
        {"````\n```\n`````", {code(0, "", "```", true)}},
        {"````\na\n\t````", {code(0, "", "a", true)}},
        {"```\n``` sh\n```", {code(0, "", "``` sh", true)}},
        {"   ```zsh\necho\n      ```", {code(0, "zsh", "echo", true)}},
        // Prose keeps spaces at its start, loses the empty lines around it.
        {"\n\n  recuo\n   \nfim\n\n", {prose(0, "  recuo\n   \nfim")}},
        {"   \nx", {prose(0, "   \nx")}},
        {"a\r\nb", {prose(0, "a\r\nb")}},
    };
    // The raw text and the rendering of both sides go into the failure message.
    for (const Case &c : cases) {
        const auto parts = AssistantMessageParser::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parts, c.parts) << c.text << " → " << describe(parts);
    }
}

TEST(AssistantMessageParser, TakenUpInsideAnOpenBlockItEqualsTheWholeParseAtEverySplit)
{
    // Split at every point after a block opened: inside the closing fence
    // and its backticks, a fence that does not close after all, line ends,
    // CR LF, a second block and the prose after it.
    const QString answers[] = {
        QStringLiteral("Veja:\n````Bash x\nls\r\n``` não\n```\n\tpwd\n`````\n\nPronto.\n```sh\na\n``"),
        QStringLiteral("```\n\n\n```\n```\nb\n   ```   \nfim"),
    };
    for (const QString &answer : answers) {
        // Every prefix is tried as the point where an earlier parse stopped.
        for (qsizetype earlier = 1; earlier < answer.size(); ++earlier) {
            const QString shown = answer.first(earlier);
            const auto before = AssistantMessageParser::parse(shown);
            // Only prefixes whose last part is an open code block with text can be resumed.
            if (before.empty() || !before.back().code() || before.back().code()->isClosed
                || before.back().code()->text.isEmpty())
                continue;
            for (qsizetype end = earlier + 1; end <= answer.size(); ++end) {
                const QString text = answer.first(end);
                // Resumes from `earlier` with the open block's text and id. The parts it returns
                // replace that open block.
                const auto rest = AssistantMessageParser::parseOpenFence(text, earlier, before.back().code()->text,
                                                                         before.back().id);
                ASSERT_TRUE(rest.has_value()) << earlier << " " << end;
                // Everything before the open block is kept from the first parse.
                std::vector<Part> parts(before.begin(), before.end() - 1);
                parts.insert(parts.end(), rest->begin(), rest->end());
                const auto whole = AssistantMessageParser::parse(text);
                // Resuming must give exactly what parsing the whole longer text gives.
                ASSERT_EQ(parts, whole) << earlier << " " << end << ": " << describe(parts) << " vs "
                                        << describe(whole);
            }
        }
    }
}

TEST(AssistantMessageParser, GrownAnswerTakenUpAtItsLastLineEqualsTheWholeParseAtEverySplit)
{
    // Each text grown from every earlier one, and then again from the
    // state that gave: splits inside fence markers and their backticks,
    // a prose line that turns into a fence, CR LF, blank prose, a surrogate
    // pair and an accent, a closed block followed by more.
    const QString answers[] = {
        QStringLiteral("Veja:\n````Bash x\nls\r\n``` não\n```\n\tpwd\n`````\n\nPronto.\n```sh\na\n``"),
        QStringLiteral("\n\nOlá 😀 **forte**\r\n\r\n``\n```\n\n\n```\n```\nb\n   ```   \nfim é\r\n"),
        QStringLiteral("   \n```py\n```\n  \nx```y\n    ```\nz"),
    };
    for (const QString &answer : answers) {
        for (qsizetype earlier = 0; earlier < answer.size(); ++earlier) {
            for (qsizetype middle = earlier + 1; middle <= answer.size(); ++middle) {
                // parse fills `resume` alongside the parts. parseGrown then updates both in place
                // from a longer text.
                AssistantMessageParser::Resume resume;
                std::vector<Part> parts = AssistantMessageParser::parse(answer.first(earlier), resume);
                // Grows twice, first to `middle` and then to the whole answer, each time from the
                // state the previous step left.
                for (const qsizetype end : {middle, answer.size()}) {
                    const QString text = answer.first(end);
                    // Each growth must succeed and match a fresh parse of the same text.
                    ASSERT_TRUE(AssistantMessageParser::parseGrown(text, parts, resume)) << earlier << " " << end;
                    const auto whole = AssistantMessageParser::parse(text);
                    ASSERT_EQ(parts, whole) << earlier << " " << middle << " " << end << ": " << describe(parts)
                                            << " vs " << describe(whole);
                }
            }
        }
    }
    // A state that belongs to a longer text is refused, leaving the parts.
    AssistantMessageParser::Resume resume;
    std::vector<Part> parts = AssistantMessageParser::parse(QStringLiteral("abc\ndef"), resume);
    const std::vector<Part> before = parts;
    EXPECT_FALSE(AssistantMessageParser::parseGrown(QStringLiteral("abc"), parts, resume));
    EXPECT_EQ(parts, before);
}

TEST(AssistantCommand, TextOfACodePartDropsPromptsOnlyWhenEveryLineHasOne)
{
    struct Case {
        const char *code;
        const char *text;
    };
    // "$ " prompts are dropped only when every non-blank line starts with them at column zero.
    // Blank lines do not count against this. "$ls" with no space is not a prompt, and one indented
    // prompt keeps every line.
    const Case cases[] = {
        {"$ ls\n$ pwd", "ls\npwd"},
        {"$ ls\n\n$ pwd", "ls\n\npwd"},
        {"$ ls\npwd", "$ ls\npwd"},
        {" $ ls\n$ pwd", " $ ls\n$ pwd"},
        {"$ls", "$ls"},
        {"  \n", "  \n"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AssistantCommand::text(QString::fromUtf8(c.code)), QString::fromUtf8(c.text)) << c.code;

    // Only trailing line feeds go. Spaces and a carriage return stay, and a text of line feeds
    // alone becomes empty.
    EXPECT_EQ(AssistantCommand::runnableText(QStringLiteral("ls\n\n")), QStringLiteral("ls"));
    EXPECT_EQ(AssistantCommand::runnableText(QStringLiteral(" ls \n")), QStringLiteral(" ls "));
    EXPECT_EQ(AssistantCommand::runnableText(QStringLiteral("ls\r\n")), QStringLiteral("ls\r"));
    EXPECT_EQ(AssistantCommand::runnableText(QStringLiteral("\n\n")), QString());

    // The empty language counts as shell, and names compare regardless of case (Bash, ZSH).
    for (const char *language : {"", "sh", "Bash", "ZSH", "fish", "shell", "console", "terminal", "shellsession", "ksh"})
        EXPECT_TRUE(AssistantCommand::isShellLanguage(QString::fromUtf8(language))) << language;
    for (const char *language : {"python", "powershell", "bat", "json"})
        EXPECT_FALSE(AssistantCommand::isShellLanguage(QString::fromUtf8(language))) << language;
}

TEST(AssistantCommand, ExecutionAndAgentChecks)
{
    using Block = AssistantCommand::ExecutionBlock;
    const QString astral = QString::fromUcs4(U"\U0001F600"); // one scalar, two code units, four bytes
    // 300 scalars in 301 UTF-16 code units pass, so the limit of 300 counts scalars. One more
    // character makes it tooLong.
    const QString scalars300 = QString(299, u'a') + astral;
    struct Case {
        QString command;
        std::optional<Block> execution;
        bool agentRefuses;
    };
    // For the bar, a trailing line feed and tabs pass but an inner line break blocks. Zero-width,
    // directional, line-separator, escape, CR and tag characters block both the bar and the agent.
    // Hidden characters are reported before length: 400 characters plus U+200B give
    // hiddenCharacters, not tooLong.
    const Case cases[] = {
        {QStringLiteral("ls -la"), std::nullopt, false},
        {QStringLiteral("ls\n"), std::nullopt, false},
        {QStringLiteral("printf 'a\\tb'\t"), std::nullopt, false},
        {scalars300, std::nullopt, false},
        {scalars300 + u'b', Block::tooLong, false},
        {QStringLiteral("ls\npwd"), Block::multipleLines, false},
        {QStringLiteral("ls\u200B"), Block::hiddenCharacters, true},
        {QStringLiteral("ls\r"), Block::hiddenCharacters, true},
        {QStringLiteral("ls\u2028x"), Block::hiddenCharacters, true},
        {QStringLiteral("echo \x1b[31m"), Block::hiddenCharacters, true},
        {QStringLiteral("a\u200Fb"), Block::hiddenCharacters, true},
        {QString::fromUcs4(U"tag\U000E0041"), Block::hiddenCharacters, true}, // a format character beyond the BMP
        {QString(400, u'x') + QStringLiteral("\u200B"), Block::hiddenCharacters, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AssistantCommand::executionBlock(c.command), c.execution) << c.command.left(40).toStdString();
        EXPECT_EQ(AssistantCommand::agentBlock(c.command).has_value(), c.agentRefuses)
            << c.command.left(40).toStdString();
    }
    EXPECT_EQ(AssistantCommand::message(Block::tooLong),
              QStringLiteral("Tem mais de 300 caracteres. Só pode ser inserido na barra."));

    // The agent counts UTF-8 bytes and allows several lines: "é" is two bytes.
    const QString fits = QStringLiteral("echo\n") + QString(32764, u'é') + QStringLiteral("x"); // 65,534 bytes
    // "echo\n" is 5 bytes, 32764 "é" are 65528 and "x" is 1, which makes 65534. Two more bytes
    // reach 65536 and pass; a third is refused, so the agent allows at most 65536 bytes after
    // trailing line feeds are dropped.
    ASSERT_EQ(fits.toUtf8().size(), 65534);
    EXPECT_EQ(AssistantCommand::agentBlock(fits + QStringLiteral("ab")), std::nullopt);
    EXPECT_EQ(AssistantCommand::agentBlock(fits + QStringLiteral("ab\n\n")), std::nullopt) << "line feeds at the end go";
    EXPECT_EQ(AssistantCommand::agentBlock(fits + QStringLiteral("abc")),
              QStringLiteral("O comando é longo demais. Grave o conteúdo em partes ou use um arquivo."));
    EXPECT_EQ(AssistantCommand::agentBlock(QStringLiteral("ls\u200B")),
              QStringLiteral("O comando tem caracteres invisíveis ou de controle. Reescreva só com texto visível."));
}

TEST(AssistantErrorAction, RemedyOfEachFailure)
{
    using A = AssistantErrorAction;
    struct Case {
        AssistantFailure failure;
        A action;
    };
    // Setup failures about signing in lead to signIn, other setup failures to openSettings. An
    // HTTP 400 naming the workspace header, 401 and 403 point to settings. Other 400s, 404 and 500
    // lead to retry, while 413 and requestTooLarge lead to removeContext. For ovixAI failures, 401
    // means signIn and 429 offers no action.
    const Case cases[] = {
        {AssistantFailure::message(QStringLiteral("x")), A::noAction},
        {AssistantFailure::setup(QStringLiteral("Entre na sua conta em Ajustes › Conta.")), A::signIn},
        {AssistantFailure::setup(QStringLiteral("Escolha um modelo.")), A::openSettings},
        {AssistantFailure::http(400, QStringLiteral("bad ANTHROPIC-WORKSPACE-ID header")), A::openSettings},
        {AssistantFailure::http(400, QStringLiteral("bad request")), A::retry},
        {AssistantFailure::http(400), A::retry},
        {AssistantFailure::http(401), A::openSettings},
        {AssistantFailure::http(403), A::openSettings},
        {AssistantFailure::http(404), A::retry},
        {AssistantFailure::http(413), A::removeContext},
        {AssistantFailure::http(500), A::retry},
        {AssistantFailure::ovixAI(401), A::signIn},
        {AssistantFailure::ovixAI(413), A::removeContext},
        {AssistantFailure::ovixAI(429), A::noAction},
        {AssistantFailure::ovixAI(500), A::retry},
        {AssistantFailure::invalidResponse(), A::retry},
        {AssistantFailure::interruptedStream(), A::retry},
        {AssistantFailure::requestTooLarge(), A::removeContext},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorAction(&c.failure), c.action) << c.failure.errorDescription().toStdString();
        // The same remedy must come whether the failure is passed directly or wrapped in
        // ProviderError.
        EXPECT_EQ(errorAction(ProviderError(c.failure)), c.action);
    }
    // No failure at all gives retry, and so does a provider error that holds no AssistantFailure,
    // such as a JSON read failure.
    EXPECT_EQ(errorAction(nullptr), A::retry);
    EXPECT_EQ(errorAction(ProviderError(JsonReadFailure{QStringLiteral("x")})), A::retry);
}

TEST(AssistantSuggestions, FollowAFinishedCommand)
{
    // Builds a Block with only its phase and command set.
    const auto block = [](Block::Phase phase, std::optional<QString> command) {
        Block b;
        b.phase = phase;
        b.command = std::move(command);
        return b;
    };
    const QStringList rest{QStringLiteral("O que este comando fez?"), QStringLiteral("Como repetir isso com menos saída?")};
    // No block, a running command or a finished block without a command give no suggestions.
    EXPECT_EQ(AssistantSuggestions::suggestions(std::nullopt), QStringList());
    EXPECT_EQ(AssistantSuggestions::suggestions(block(Block::Phase::running(), QStringLiteral("make"))), QStringList());
    EXPECT_EQ(AssistantSuggestions::suggestions(block(Block::Phase::finished(0), std::nullopt)), QStringList());
    // A nonzero exit leads with explaining the error and exit 0 with explaining the output. Both
    // are followed by the same two questions, and an empty command string still counts as present.
    EXPECT_EQ(AssistantSuggestions::suggestions(block(Block::Phase::finished(1), QStringLiteral("make"))),
              QStringList{QStringLiteral("Explique o último erro")} + rest);
    EXPECT_EQ(AssistantSuggestions::suggestions(block(Block::Phase::finished(0), QString())),
              QStringList{QStringLiteral("Explique a saída do último comando")} + rest);
}

} // namespace
