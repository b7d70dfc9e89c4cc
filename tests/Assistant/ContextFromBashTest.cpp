// The context built from a real bash tab: secrets its commands printed
// leave the machine masked, within the budget, whatever the width of the
// window that wrapped them.
#include "Assistant/AssistantContextBuilder.h"
#include "Printers.h"
#include "Terminal/SessionFixture.h"
#include "support/Await.h"

#include "Engine/Emulator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

class ContextFromBash : public SessionEnvironment
{
protected:
    AssistantContextBuild buildNow()
    {
        return await(AssistantContextBuilder::build(
            AssistantContextMode::lastFive, true, {}, m_session->assistantContextSource(), 2s,
            [](const QString &text) { return SecretRedactor::redact(text); }));
    }

    // Starts bash in a shown view `columns` wide that follows its selection.
    OVIXTerminalView *startBashInColumns(int columns)
    {
        m_session = makeSession(QStringLiteral("/bin/bash"));
        OVIXTerminalView *view = m_session->terminalView();
        const QSize cell = view->cellSize();
        view->setGeometry(0, 0, cell.width() * columns + 24, cell.height() * 24);
        view->show();
        if (view->columns() != columns)
            view->resize(view->width() + (columns - view->columns()) * cell.width(), view->height());
        m_session->followSelection(true);
        m_session->start();
        return view;
    }

    std::unique_ptr<TerminalSession> m_session;
};

TEST_F(ContextFromBash, SecretsInOutputGoMasked)
{
    m_session = makeSession(QStringLiteral("/bin/bash"));
    m_session->start();
    ASSERT_TRUE(waitForPrompt(*m_session)) << m_session->integrationStatus().toStdString();

    // The secrets are put together by the shell, so only the output holds them.
    ASSERT_TRUE(run(*m_session, QStringLiteral("printf 'id=AKIA%s\\n' IOSFODNN7EXAMPLE")));
    const AssistantContextBuild first = buildNow();
    ASSERT_FALSE(first.redactionTimedOut);
    const AssistantContextBuild::Item *commands = first.item(AssistantContextKind::commands);
    ASSERT_TRUE(commands);
    EXPECT_TRUE(commands->text.contains(QStringLiteral("id=[segredo oculto]"))) << commands->text.toStdString();
    EXPECT_FALSE(commands->text.contains(QStringLiteral("AKIAIOSFODNN7EXAMPLE")));
    EXPECT_EQ(commands->maskedSecrets, 1);
    EXPECT_TRUE(first.context.summary.endsWith(QStringLiteral(" · 1 segredo ocultado"))) << first.context.summary.toStdString();

    ASSERT_TRUE(run(*m_session, QStringLiteral("printf '%s:%s@db/app\\n' postgres://app s3cr3t-$((6*7))")));
    const AssistantContextBuild second = buildNow();
    const QString &text = second.context.commandsText;
    EXPECT_TRUE(text.contains(QStringLiteral("id=[segredo oculto]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\npostgres://app:[segredo oculto]@db/app"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t-42")));
    EXPECT_TRUE(second.context.summary.endsWith(QStringLiteral(" · 2 segredos ocultados")))
        << second.context.summary.toStdString();
    qsizetype sent = 0;
    for (const QString &piece : {second.context.directory.isEmpty() ? QString() : QStringLiteral("Diretório: ") + second.context.directory,
                                 second.context.host.isEmpty() ? QString() : QStringLiteral("Host: ") + second.context.host,
                                 second.context.commandsText, second.context.screenText, second.context.selectedText})
        sent += piece.toUtf8().size();
    EXPECT_LE(sent, AssistantContextBuilder::kBudgetBytes);
    EXPECT_EQ(second.context.host, QStringLiteral("local"));
}

// Every three characters of `secret` that stand in `text`.
QStringList piecesOf(const QString &secret, const QString &text)
{
    QStringList found;
    for (qsizetype i = 0; i + 3 <= secret.size(); ++i) {
        if (text.contains(secret.mid(i, 3)))
            found << secret.mid(i, 3);
    }
    return found;
}

// Lines holding a password printed into a narrow window at every offset,
// so that the window's edge cuts the password at every column, wide
// characters included: each reader of the terminal gives the lines whole
// and nothing of the password leaves.
TEST_F(ContextFromBash, SecretsCutByTheWindowsEdgeGoMasked)
{
    OVIXTerminalView *view = startBashInColumns(32);
    ASSERT_TRUE(waitForPrompt(*m_session)) << m_session->integrationStatus().toStdString();
    const int columns = view->columns();
    ASSERT_GE(columns, 20);
    ASSERT_LE(columns, 40);

    // The password is put together by the shell: only the output holds it.
    const QString secret = QStringLiteral("Xq7Tb2LmP9rW");
    const QString make = QStringLiteral("s=$(echo Wr9PmL2bT7qX | rev); ");
    ASSERT_TRUE(run(*m_session, make + QStringLiteral("for i in $(seq 0 %1); do printf '%*surl=https://user:%s@example.com/x\\n' $i '' \"$s\"; done").arg(columns)));
    ASSERT_TRUE(run(*m_session, make + QStringLiteral("for i in $(seq 0 %1); do printf '%*s{\"user\": \"bob\", \"password\": \"%s日本\"}\\n' $i '' \"$s\"; done").arg(columns)));
    const QList<Block> blocks = m_session->blocks();
    ASSERT_GE(blocks.size(), 3);
    const Block &urlBlock = blocks[blocks.size() - 3];
    ASSERT_TRUE(urlBlock.command && urlBlock.command->contains(QStringLiteral("url=")));
    const std::uint64_t urls = urlBlock.id;
    const std::uint64_t fields = blocks[blocks.size() - 2].id;

    // As the window shows them, rows cut the password: the old reading let
    // pieces of it through.
    const std::optional<BlockText::Excerpt> shown = m_session->blockText(urls, false);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(piecesOf(secret, SecretRedactor::redact(shown->text).text).isEmpty()) << shown->text.toStdString();

    const AssistantContextSource source = m_session->assistantContextSource();
    view->selectAll();
    ASSERT_TRUE(waitUntil([&] { return m_session->hasSelection(); }));
    const auto check = [&](const char *reader, const QString &text, qsizetype whole) {
        EXPECT_EQ(text.count(secret), whole) << reader << ":\n" << text.toStdString();
        const SecretRedactor::Result redacted = SecretRedactor::redact(text);
        EXPECT_EQ(piecesOf(secret, redacted.text), QStringList()) << reader << ":\n" << redacted.text.toStdString();
        EXPECT_GE(redacted.count, whole) << reader;
    };
    check("url output", source.readBlock(urls)->text, columns + 1);
    check("field output", source.readBlock(fields)->text, columns + 1);
    const QString screen = source.readScreen().value_or(QString());
    check("screen", screen, screen.count(secret));
    EXPECT_GE(screen.count(secret), 4) << screen.toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("\"password\": \"") + secret + QStringLiteral("日本\"}\n"))) << screen.toStdString();
    check("selection", source.readSelection(), 2 * (columns + 1));

    // What goes with a message.
    AssistantContextDraft draft;
    draft.screenAdded = true;
    const AssistantContextBuild build = await(AssistantContextBuilder::build(
        AssistantContextMode::lastFive, true, draft, m_session->assistantContextSource(), 2s,
        [](const QString &text) { return SecretRedactor::redact(text); }));
    ASSERT_FALSE(build.redactionTimedOut);
    ASSERT_TRUE(build.item(AssistantContextKind::selection));
    for (const AssistantContextBuild::Item &item : build.items)
        EXPECT_EQ(piecesOf(secret, item.text), QStringList()) << item.text.toStdString();

    // Scrolled back, the view's top and bottom edges cut lines too: they are
    // read whole.
    for (int step = 0; step < 3; ++step) {
        view->scrollByLines(-1);
        const QString scrolled = m_session->assistantContextSource().readScreen().value_or(QString());
        for (const QString &line : scrolled.split(u'\n')) {
            if (line.contains(QStringLiteral("example.com/x")) || line.contains(QStringLiteral("日本\"}"))) {
                EXPECT_TRUE(line.contains(secret)) << line.toStdString() << "\nin\n" << scrolled.toStdString();
            }
        }
        check("scrolled screen", scrolled, scrolled.count(secret));
    }
    view->scrollToBottom();

    // A folded block's output is not read, and the lines around it stay whole.
    view->clearSelection();
    m_session->toggleCollapse(fields);
    const QString folded = m_session->assistantContextSource().readScreen().value_or(QString());
    EXPECT_EQ(folded.count(QStringLiteral("{\"user\"")), 1) << "the command only\n" << folded.toStdString();
    check("folded screen", folded, folded.count(secret));
}

// At 40 columns, a command that fills its row to the last column: bash
// writes past the margin and comes back, and the row stays a line of its
// own, not joined to the output below it nor to the next prompt. A
// selection that takes part of a secret sends none of it.
TEST_F(ContextFromBash, ACommandFillingItsRowStaysApartFromItsOutput)
{
    OVIXTerminalView *view = startBashInColumns(40);
    ASSERT_EQ(view->columns(), 40);
    ASSERT_TRUE(waitForPrompt(*m_session)) << m_session->integrationStatus().toStdString();
    const int prompt = view->emulator().read([](const engine::ScreenReader &r) { return r.cursor().column; });
    const QString body = QStringLiteral("5i2eJa6wQx9LmTz4Rk8VbN3cYp7Hs1Dg");
    const QString key = QStringLiteral("sk-ant-api03-") + body;
    QString reversed = key;
    std::reverse(reversed.begin(), reversed.end());
    QString command = QStringLiteral("echo %1|rev #").arg(reversed);
    // Padded to end exactly at the last column of its row.
    command += QString((40 - (prompt + command.size()) % 40) % 40 + 40, u'a');
    ASSERT_EQ((prompt + command.size()) % 40, 0);
    ASSERT_TRUE(run(*m_session, command));
    ASSERT_TRUE(run(*m_session, QStringLiteral("true")));

    const AssistantContextSource source = m_session->assistantContextSource();
    const QString screen = source.readScreen().value_or(QString());
    EXPECT_TRUE(screen.contains(command.right(20) + u'\n' + key + u'\n')) << screen.toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("aaa\n"))) << screen.toStdString();

    // The whole screen, then only the continuation of the key's row, then
    // from inside the command's last word.
    view->selectAll();
    ASSERT_TRUE(waitUntil([&] { return m_session->hasSelection(); }));
    AssistantContextDraft draft;
    draft.screenAdded = true;
    const auto sent = [&] {
        return await(AssistantContextBuilder::build(AssistantContextMode::lastFive, true, draft,
                                                    m_session->assistantContextSource(), 2s,
                                                    [](const QString &text) { return SecretRedactor::redact(text); }));
    };
    const AssistantContextBuild whole = sent();
    ASSERT_FALSE(whole.redactionTimedOut);
    for (const AssistantContextBuild::Item &item : whole.items)
        EXPECT_EQ(piecesOf(body, item.text), QStringList()) << item.text.toStdString();
    ASSERT_TRUE(whole.item(AssistantContextKind::selection));

    const std::uint64_t keyLine = view->emulator().read([&](const engine::ScreenReader &r) {
        for (std::uint64_t line = r.firstLine(); line < r.endLine(); ++line) {
            if (r.text({line, 0}, {line, 40}).startsWith(QStringLiteral("sk-ant-")))
                return line;
        }
        return std::uint64_t(0);
    });
    ASSERT_NE(keyLine, 0u);
    AssistantContextDraft selectionOnly;
    selectionOnly.remove(AssistantContextKind::commands);
    draft = selectionOnly;
    // The key runs on to a second row: its first row from its middle, then
    // the second row alone.
    view->selectRows(keyLine, keyLine, 20);
    ASSERT_TRUE(waitUntil([&] { return m_session->selectedText() == key.mid(20, 20); }))
        << m_session->selectedText().toStdString();
    EXPECT_EQ(sent().context.selectedText, SecretRedactor::kMask.toString());
    view->selectRows(keyLine + 1, keyLine + 1, 0);
    ASSERT_TRUE(waitUntil([&] { return m_session->selectedText() == key.mid(40); }))
        << m_session->selectedText().toStdString();
    EXPECT_EQ(sent().context.selectedText, SecretRedactor::kMask.toString());
    view->selectRows(keyLine - 1, keyLine, 36);
    ASSERT_TRUE(waitUntil([&] { return m_session->selectedText() == QStringLiteral("aaaa\n") + key.left(40); }))
        << m_session->selectedText().toStdString();
    const AssistantContextBuild across = sent();
    EXPECT_EQ(across.context.selectedText, QStringLiteral("aaaa\n") + SecretRedactor::kMask.toString())
        << across.context.selectedText.toStdString();
}

} // namespace
