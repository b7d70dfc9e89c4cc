// The context built from a real bash tab: secrets its commands printed
// leave the machine masked, within the budget.
#include "Assistant/AssistantContextBuilder.h"
#include "Printers.h"
#include "Terminal/SessionFixture.h"
#include "support/Await.h"

#include <gtest/gtest.h>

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

} // namespace
