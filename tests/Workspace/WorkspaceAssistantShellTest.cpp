// The assistant's side of the workspace over real shells: suggested
// commands run at a real prompt, and messages sent through a real
// controller to a local server with the tab's masked context.
#include "WorkspaceFixture.h"

#include "Assistant/AssistantPreferences.h"
#include "Assistant/ControllerSupport.h"
#include "support/ChildProcesses.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class AssistantShellTest : public WorkspaceEnvironment, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        WorkspaceEnvironment::SetUp();
        m_workspace = makeWorkspace();
        m_workspace->assistantPreferences = &m_preferences.preferences;
        m_workspace->accountUser = [this] { return m_user; };
    }

    // A started tab whose profile uses `provider`.
    TerminalTab *open(AssistantProvider provider, const QString &name = QStringLiteral("Teste"))
    {
        Profile profile = addProfile(*m_workspace, QString::fromLatin1(GetParam()), name);
        profile.assistant = AssistantConfiguration{provider, QStringLiteral("modelo")};
        EXPECT_EQ(m_workspace->saveProfile(profile), std::nullopt);
        return openShell(*m_workspace, profile);
    }

    // The command of the newest finished block, once the shell is back at its
    // prompt.
    std::optional<QString> lastFinishedCommand(TerminalTab &tab)
    {
        TerminalSession &session = tab.session();
        if (!waitUntil([&] { return tab.runningCommands.isEmpty() && session.presentation() == TerminalPresentation::prompt; },
                       kShellTimeoutMs))
            return std::nullopt;
        for (auto block = session.blocks().crbegin(); block != session.blocks().crend(); ++block) {
            if (block->isFinished())
                return block->command;
        }
        return std::nullopt;
    }

    TestAssistantPreferences m_preferences;
    std::optional<AccountUser> m_user;
    std::unique_ptr<Workspace> m_workspace;
};

TEST_P(AssistantShellTest, SuggestedCommandsRunOnlyAsTheyMay)
{
    m_preferences.preferences.setUseOVIXAI(false);
    TerminalTab *tab = open(AssistantProvider::anthropic);
    ASSERT_TRUE(tab);
    Workspace &w = *m_workspace;

    // Refused: nothing waits and nothing is typed.
    struct Refused {
        const char *name;
        QString command;
    };
    const Refused refused[] = {
        {"301 scalars", QStringLiteral("echo ") + QString(296, u'x')},
        {"two lines", QStringLiteral("echo um\necho dois")},
        {"hidden character", QStringLiteral("echo \u200Boi")},
        {"blank", QStringLiteral("  \n")},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(w.requestAssistantExecution(r.command, *tab));
        EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    }
    EXPECT_TRUE(tab->runningCommands.isEmpty());

    // Accepted: waits for the user, who may cancel.
    const QString longest = QStringLiteral("echo ") + QString(295, u'x');
    ASSERT_TRUE(w.requestAssistantExecution(longest + u'\n', *tab));
    EXPECT_EQ(tab->pendingExecution(), longest) << "without its trailing line feed";
    EXPECT_FALSE(w.canExecuteAssistantCommand(*tab)) << "one command waits at a time";
    w.cancelAssistantExecution(*tab);
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    EXPECT_TRUE(tab->runningCommands.isEmpty());

    // Confirmed from the assistant bar: typed at the prompt, the bar stays.
    tab->setMode(ComposerMode::assistant);
    ASSERT_TRUE(w.requestAssistantExecution(QStringLiteral("echo confirmado\n\n"), *tab));
    EXPECT_TRUE(w.confirmAssistantExecution(*tab));
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    EXPECT_EQ(tab->mode(), ComposerMode::assistant);
    EXPECT_EQ(lastFinishedCommand(*tab), QStringLiteral("echo confirmado"));
    EXPECT_TRUE(tab->terminalComposer().isEmpty());

    // The agent active on a provider that runs it: at once, no confirmation.
    tab->setAgentEnabled(true);
    ASSERT_TRUE(w.agentIsActive(*tab));
    EXPECT_TRUE(w.requestAssistantExecution(QStringLiteral("echo agente"), *tab));
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    EXPECT_EQ(lastFinishedCommand(*tab), QStringLiteral("echo agente"));
    tab->setAgentEnabled(false);

    // Text in the terminal bar: nothing may run.
    tab->terminalComposer().replace(QStringLiteral("meu rascunho"));
    EXPECT_FALSE(w.requestAssistantExecution(QStringLiteral("echo oi"), *tab));
    EXPECT_TRUE(w.insertAssistantCommand(QStringLiteral("ls -la"), *tab));
    EXPECT_EQ(tab->terminalComposer().text(), QStringLiteral("ls -la"));
    EXPECT_EQ(tab->mode(), ComposerMode::terminal) << "the bar shows what was put into it";
    tab->terminalComposer().replace(QString());

    // Confirmed once the tab lost the selection: refused and dropped.
    ASSERT_TRUE(w.requestAssistantExecution(QStringLiteral("echo outra"), *tab));
    TerminalTab *second = open(AssistantProvider::anthropic, QStringLiteral("Outro"));
    ASSERT_TRUE(second);
    ASSERT_NE(w.selectedTab(), tab);
    EXPECT_FALSE(w.confirmAssistantExecution(*tab));
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    EXPECT_EQ(lastFinishedCommand(*tab), QStringLiteral("echo agente"));
}

TEST_P(AssistantShellTest, MessagesGoThroughTheControllerWithMaskedContext)
{
    auto started = HttpServer::start();
    ASSERT_TRUE(started) << started.error().toStdString();
    std::unique_ptr<HttpServer> server = std::move(started).value();
    AssistantPreferences &preferences = m_preferences.preferences;
    preferences.setContextConsent(true);
    m_user = AccountUser{QUuid::createUuid(), QStringLiteral("ana@example.com")};
    TerminalTab *tab = open(AssistantProvider::openAI);
    ASSERT_TRUE(tab);
    AssistantController &controller = tab->assistant();
    const QUrl url = server->url();
    controller.endpoints = [url] {
        AssistantEndpoints endpoints;
        endpoints.ovixAI = OVIXAIEndpoint{url, QStringLiteral("client-key")};
        return endpoints;
    };
    controller.ovixAITokenProvider = [] { return giveToken(QStringLiteral("token")); };

    // The secret is put together by the shell, so only the output holds it.
    type(*m_workspace, *tab, QStringLiteral("printf 'id=AKIA%s\\n' IOSFODNN7EXAMPLE"));
    ASSERT_TRUE(lastFinishedCommand(*tab));

    const int work = m_workspace->pendingWork(); // the window's own, before any send
    server->answer(turn({said(QStringLiteral("primeira"))}, QStringLiteral("end_turn")));
    server->answer(turn({said(QStringLiteral("segunda"))}, QStringLiteral("end_turn")));
    tab->setMode(ComposerMode::assistant);
    for (const char *text : {"um", "dois"}) {
        tab->assistantComposer().replace(QString::fromUtf8(text));
        m_workspace->submit(*tab, ComposerMode::assistant);
    }
    EXPECT_EQ(tab->outbox().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return tab->outbox().empty() && !controller.isLoading(); }, kShellTimeoutMs));

    ASSERT_EQ(server->requests().size(), 2);
    const QByteArray first = server->requests()[0].body;
    EXPECT_TRUE(first.contains("id=[segredo oculto]")) << first.toStdString();
    EXPECT_FALSE(first.contains("AKIAIOSFODNN7EXAMPLE"));
    EXPECT_EQ(shape(controller.messages()), "uaua");
    EXPECT_EQ(controller.messages()[1].text, QStringLiteral("primeira"));
    EXPECT_EQ(controller.messages()[3].text, QStringLiteral("segunda"));
    EXPECT_TRUE(tab->assistantComposer().isEmpty());
    EXPECT_EQ(m_workspace->pendingWork(), work) << "no send left behind";
}

TEST_P(AssistantShellTest, ControllerSlotsReachTheTabAndTheWindow)
{
    AssistantPreferences &preferences = m_preferences.preferences;
    TerminalTab *tab = open(AssistantProvider::anthropic);
    ASSERT_TRUE(tab);
    AssistantController &controller = tab->assistant();

    EXPECT_FALSE(controller.agentEnabled());
    tab->setAgentEnabled(true);
    EXPECT_TRUE(controller.agentEnabled());
    preferences.setOvixAIEffort(QStringLiteral("low"));
    preferences.setAssistantStyle(QStringLiteral("detailed"));
    EXPECT_EQ(controller.ovixAIEffort(), QStringLiteral("low"));
    EXPECT_EQ(controller.responseStyle(), QStringLiteral("detailed"));

    // The interrupt reaches the running program; its end clears the agent's
    // command.
    type(*m_workspace, *tab, QStringLiteral("sleep 30"));
    ASSERT_TRUE(waitUntil([&] { return tab->session().presentation() == TerminalPresentation::foreground; },
                          kShellTimeoutMs));
    // Once sleep really runs: a ^C that reaches the shell still starting the
    // command is the shell's, and the command then runs its 30 s.
    ASSERT_TRUE(waitUntil([] { return grandchildRuns("sleep"); }, kShellTimeoutMs));
    tab->setAgentCommand(TerminalTab::AgentCommandState::running);
    controller.agentInterrupt();
    ASSERT_TRUE(waitUntil([&] { return tab->runningCommands.isEmpty(); }, kShellTimeoutMs)) << "long before 30 s";
    EXPECT_TRUE(waitForPrompt(tab->session()));
    EXPECT_EQ(tab->agentCommand(), std::nullopt);

    // Once the window is gone the slots answer the defaults; once the shell
    // is gone the interrupt does nothing.
    std::unique_ptr<TerminalTab> detached = m_workspace->detachTab(tab->id());
    ASSERT_TRUE(detached);
    m_workspace.reset();
    EXPECT_EQ(controller.ovixAIEffort(), QStringLiteral("high"));
    EXPECT_EQ(controller.responseStyle(), QStringLiteral("standard"));
    detached->session().terminate();
    ASSERT_TRUE(waitUntil([&] { return !detached->session().isRunning(); }, kShellTimeoutMs));
    controller.agentInterrupt();
    tab->setAgentEnabled(false);
    EXPECT_FALSE(controller.agentEnabled());
}

INSTANTIATE_TEST_SUITE_P(Shells, AssistantShellTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"));

} // namespace
