// The agent's run_command in a real bash and zsh tab: what it answers for
// commands that finish, fail, never run, outlive their limit, hide behind a
// password question or a full-screen program, end the shell, or print too
// much or a secret; the note it puts on the block; and its cancellation.
#include "Workspace/WorkspaceAgentRunner.h"

#include "Assistant/AgentCommand.h"
#include "Workspace/WorkspaceFixture.h"
#include "support/SshServer.h"
#include "support/TestPreferences.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

const QString kNotRun = QStringLiteral("O shell não rodou o comando (erro de sintaxe?). Confira aspas e parênteses.");
const QString kShellEnded = QStringLiteral("O terminal foi encerrado antes de o comando terminar.");
const QString kShellBusy = QStringLiteral(
    "O shell não está pronto: há um comando rodando, uma senha pedida ou um programa em tela cheia.");
const QString kBlocksOff = QStringLiteral(
    "Os blocos estão desligados em Ajustes › Terminal; sem eles o agente não lê a saída do comando.");
const QString kBlank = QStringLiteral("O comando está vazio.");
const QString kTabClosed = QStringLiteral("A aba foi fechada.");
const QString kOmitted = QStringLiteral("[saída omitida: ocultar segredos demorou demais]");
const QString kKey = QStringLiteral("AKIAABCDEFGHIJKLMNOP");
const QString kInterrupted = QStringLiteral("Interrompido pela pessoa.");

AgentCommandResult finished(int code, const QString &output = {})
{
    AgentCommandResult result;
    result.exitCode = code;
    result.output = output;
    return result;
}

AgentCommandResult refusal(const QString &why)
{
    AgentCommandResult result;
    result.errorMessage = why;
    return result;
}

AgentCommandResult stillRunning(const QString &output = {})
{
    AgentCommandResult result;
    result.output = output;
    result.stillRunning = true;
    return result;
}

QCoro::Task<> keepResult(QCoro::Task<AgentCommandResult> run, std::shared_ptr<std::optional<AgentCommandResult>> into)
{
    *into = co_await std::move(run);
}

std::string describe(const AgentCommandResult &result)
{
    return result.toolResultText().toStdString();
}

// What stands in the tab before the agent's command.
enum class Before { nothing, blocksOff, passwordQuestion };

struct RunnerCase {
    const char *name;
    Before before;
    QString command;
    Duration limit;
    AgentCommandResult expected;
};

} // namespace

class AgentRunnerShells : public WorkspaceEnvironment, public ::testing::WithParamInterface<const char *>
{
protected:
    QString shell() const { return QString::fromLatin1(GetParam()); }
    bool isZsh() const { return shell().endsWith(QStringLiteral("zsh")); }

    void SetUp() override
    {
        WorkspaceEnvironment::SetUp();
        m_workspace = makeWorkspace();
        m_workspace->assistantPreferences = &m_preferences.preferences;
        m_profile = addProfile(*m_workspace, shell());
    }
    void TearDown() override
    {
        m_workspace->closeSessions();
        m_workspace.reset();
        WorkspaceEnvironment::TearDown();
    }

    TerminalTab *openTab() { return openShell(*m_workspace, m_profile); }

    // Starts the runner; the result arrives while the test drives the loop.
    std::shared_ptr<std::optional<AgentCommandResult>> start(TerminalTab &tab, const QString &command,
                                                            Duration limit = 60s,
                                                            std::optional<QString> note = std::nullopt,
                                                            CancellationToken cancel = {})
    {
        auto result = std::make_shared<std::optional<AgentCommandResult>>();
        keepResult(m_workspace->runAgentCommand(command, std::move(note), tab, limit, std::move(cancel)), result);
        return result;
    }

    std::optional<AgentCommandResult> run(TerminalTab &tab, const QString &command, Duration limit = 60s,
                                          std::optional<QString> note = std::nullopt)
    {
        const auto result = start(tab, command, limit, std::move(note));
        if (!drive([&] { return result->has_value(); }))
            ADD_FAILURE() << "no answer for " << command.toStdString() << "\n" << viewText(tab.session()).toStdString();
        return *result;
    }

    // The shell back at its prompt after the last command.
    bool settled(TerminalTab &tab)
    {
        return drive([&] { return tab.session().presentation() == TerminalPresentation::prompt; });
    }

    TestAssistantPreferences m_preferences;
    std::unique_ptr<Workspace> m_workspace;
    Profile m_profile;
};

TEST_P(AgentRunnerShells, AnswersEachKindOfCommand)
{
    const RunnerCase cases[] = {
        {"true", Before::nothing, QStringLiteral("true"), 60s, finished(0)},
        {"false", Before::nothing, QStringLiteral("false"), 60s, finished(1)},
        {"output", Before::nothing, QStringLiteral("echo oi"), 60s, finished(0, QStringLiteral("oi"))},
        {"syntax error", Before::nothing, QStringLiteral("echo )"), 60s, refusal(kNotRun)},
        // The limit leaves a loaded machine's shell time to print the first word.
        {"over the limit", Before::nothing, QStringLiteral("echo antes; sleep 30"), 5s,
         stillRunning(QStringLiteral("antes"))},
        {"password asked", Before::passwordQuestion, QStringLiteral("true"), 60s, refusal(kShellBusy)},
        {"left on the alternate screen", Before::nothing, QStringLiteral("printf '\\033[?1049h'; echo escondido"), 60s,
         finished(0)},
        {"exit", Before::nothing, QStringLiteral("exit"), 60s, refusal(kShellEnded)},
        {"blocks off", Before::blocksOff, QStringLiteral("true"), 60s, refusal(kBlocksOff)},
        {"blank with blocks off", Before::blocksOff, QStringLiteral(" \n\n"), 60s, refusal(kBlocksOff)},
        {"blank", Before::nothing, QStringLiteral(" \n\n"), 60s, refusal(kBlank)},
        {"trailing line feeds", Before::nothing, QStringLiteral("echo fim\n\n"), 60s, finished(0, QStringLiteral("fim"))},
    };
    for (const RunnerCase &test : cases) {
        SCOPED_TRACE(test.name);
        TerminalTab *tab = openTab();
        ASSERT_TRUE(tab);
        switch (test.before) {
        case Before::nothing:
            break;
        case Before::blocksOff:
            tab->session().applyBlocks(false);
            break;
        case Before::passwordQuestion:
            type(*m_workspace, *tab,
                 isZsh() ? QStringLiteral("read -s 'x?Password: '") : QStringLiteral("read -s -p 'Password: ' x"));
            ASSERT_TRUE(drive([&] { return tab->session().awaitsSecretAnswer(); })) << viewText(tab->session()).toStdString();
            break;
        }
        const auto result = run(*tab, test.command, test.limit);
        ASSERT_TRUE(result);
        AgentCommandResult got = *result;
        // Shells end their output with a line feed, or not: the text is compared without it.
        while (got.output.endsWith(QLatin1Char('\n')) || got.output.endsWith(QLatin1Char('\r')))
            got.output.chop(1);
        EXPECT_EQ(got, test.expected) << describe(got) << "\n" << viewText(tab->session()).toStdString();
        m_workspace->closeTab(tab->id());
    }
}

TEST_P(AgentRunnerShells, CutsLongOutputToItsHeadAndTail)
{
    // Masking 20,000 lines in a sanitised build on a loaded machine can take
    // longer than a user's budget; what a slow mask gives is tested below.
    m_workspace->assistantRedactionTimeout = std::chrono::minutes(1);
    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    const QString marker = AgentOutput::kMarker.toString();
    struct Case {
        int lines;
        QString headStart; // the oldest line still held comes first
    };
    // 5,000 lines fit the scrollback; of 20,000 the start, with the block's
    // own marks, has scrolled out, and what is held is read.
    for (const Case &c : {Case{5000, QStringLiteral("1\n2\n3\n")}, Case{20000, QString()}}) {
        SCOPED_TRACE(c.lines);
        // The block ends before the shell reports its next prompt: each run starts at one.
        ASSERT_TRUE(settled(*tab)) << viewText(tab->session()).toStdString();
        const auto result = run(*tab, QStringLiteral("seq 1 %1").arg(c.lines));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exitCode, 0) << describe(*result);
        EXPECT_TRUE(result->truncated);
        EXPECT_FALSE(result->stillRunning);
        const QString &output = result->output;
        ASSERT_EQ(output.count(marker), 1) << output.left(200).toStdString();
        EXPECT_LE(output.toUtf8().size(), AgentOutput::kLimitBytes);
        const QString head = output.left(output.indexOf(marker));
        const QString tail = output.mid(output.indexOf(marker) + marker.size()).trimmed();
        EXPECT_GT(head.toUtf8().size(), 4000);
        EXPECT_TRUE(head.startsWith(c.headStart)) << head.left(40).toStdString();
        EXPECT_TRUE(head.front().isDigit()) << head.left(40).toStdString();
        const QString last = QStringLiteral("%1\n%2\n%3").arg(c.lines - 2).arg(c.lines - 1).arg(c.lines);
        EXPECT_TRUE(tail.endsWith(last)) << tail.right(40).toStdString();
    }
}

TEST_P(AgentRunnerShells, HidesSecretsInTheOutputUnlessRedactionIsOff)
{
    struct Case {
        const char *name;
        bool redact;
        bool slowRedactor;
        QString expected;
    };
    const Case cases[] = {
        {"masked", true, false, QStringLiteral("chave [segredo oculto]")},
        {"redaction off", false, false, QStringLiteral("chave ") + kKey},
        {"redaction too slow", true, true, kOmitted},
    };
    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    const auto plain = m_workspace->assistantRedactor;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_preferences.preferences.setRedactSecrets(test.redact);
        if (test.slowRedactor) {
            // Never done within the limit: the worker waits for the test to end it.
            auto release = std::make_shared<std::atomic<bool>>(false);
            m_workspace->assistantRedactor = [release, plain](const QString &text) {
                while (!release->load())
                    QThread::msleep(5);
                return plain(text);
            };
            const auto result = start(*tab, QStringLiteral("echo chave ") + kKey);
            ASSERT_TRUE(drive([&] { return result->has_value(); }));
            release->store(true);
            EXPECT_EQ((*result)->output, test.expected);
            EXPECT_FALSE((*result)->truncated);
            EXPECT_EQ((*result)->exitCode, 0);
            m_workspace->assistantRedactor = plain;
        } else {
            const auto result = run(*tab, QStringLiteral("echo chave ") + kKey);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->output.trimmed(), test.expected);
        }
        ASSERT_TRUE(settled(*tab));
    }
}

TEST_P(AgentRunnerShells, PutsTheNoteOnTheCommandsBlockAndMarksTheCommandRunning)
{
    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    const QString note = QStringLiteral("Contando os arquivos");
    const auto result = start(*tab, QStringLiteral("sleep 1; echo feito"), 60s, note);
    EXPECT_EQ(tab->agentCommand(), TerminalTab::AgentCommandState::running);
    ASSERT_TRUE(drive([&] { return result->has_value(); }));
    EXPECT_EQ((*result)->exitCode, 0) << describe(**result);
    EXPECT_EQ((*result)->output.trimmed(), QStringLiteral("feito"));
    const QList<Block> &blocks = tab->session().blocks();
    const auto block = std::find_if(blocks.cbegin(), blocks.cend(), [](const Block &candidate) {
        return candidate.command == QStringLiteral("sleep 1; echo feito");
    });
    ASSERT_NE(block, blocks.cend());
    EXPECT_EQ(tab->session().agentNotes().value(block->id), note);
    EXPECT_EQ(tab->session().agentNotes().size(), 1);
    // Back at the prompt, the tab no longer counts the agent's command as running.
    ASSERT_TRUE(settled(*tab));
    EXPECT_EQ(tab->agentCommand(), std::nullopt);
}

TEST_P(AgentRunnerShells, ACancelledRunLeavesNoWaiterBehind)
{
    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    const CancellationSource cancel;
    const auto result = start(*tab, QStringLiteral("echo começou; sleep 30"), 600s, std::nullopt, cancel.token());
    // Printed, and the shell's report that the command began has been read.
    ASSERT_TRUE(drive([&] {
        const QList<Block> blocks = tab->session().blocks();
        return viewText(tab->session()).contains(QStringLiteral("\ncomeçou"))
            && std::any_of(blocks.begin(), blocks.end(), [](const Block &block) { return block.isRunning(); });
    }));
    EXPECT_EQ(tab->session().pendingBlockWaits(), 1);
    cancel.cancel();
    ASSERT_TRUE(drive([&] { return result->has_value(); }));
    EXPECT_EQ(tab->session().pendingBlockWaits(), 0);
    EXPECT_TRUE((*result)->stillRunning);
    EXPECT_TRUE((*result)->interrupted) << "nothing interrupted the command: it runs on";
    EXPECT_EQ((*result)->exitCode, std::nullopt);
    EXPECT_TRUE((*result)->output.startsWith(QStringLiteral("começou"))) << describe(**result);
}

TEST_P(AgentRunnerShells, ACancelDuringIntegrationTypesNothingEvenWhenThePromptHasCome)
{
    m_workspace->newTab(m_profile.id);
    TerminalTab *tab = m_workspace->selectedTab();
    ASSERT_TRUE(tab);
    // A shell still starting: the runner waits for its prompt, polling on the
    // test's clock, which stands still until the test drives it.
    ASSERT_EQ(tab->session().presentation(), TerminalPresentation::starting);
    ASSERT_TRUE(tab->session().isRunning());
    const CancellationSource cancel;
    const QString command = QStringLiteral("touch agent-ran");
    const auto result = start(*tab, command, 60s, std::nullopt, cancel.token());
    ASSERT_TRUE(waitForPrompt(tab->session())) << viewText(tab->session()).toStdString();
    EXPECT_FALSE(result->has_value());
    // Cancelled with the prompt already there: the poll that ends now sees it.
    cancel.cancel();
    ASSERT_TRUE(drive([&] { return result->has_value(); }));
    EXPECT_EQ(**result, refusal(kInterrupted)) << describe(**result);

    // What the agent had typed would have run before the test's own command.
    const auto after = run(*tab, QStringLiteral("echo depois"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->exitCode, 0) << describe(*after);
    EXPECT_FALSE(QFile::exists(homePath(QStringLiteral("agent-ran"))));
    const QList<Block> &blocks = tab->session().blocks();
    EXPECT_TRUE(std::none_of(blocks.cbegin(), blocks.cend(),
                             [&](const Block &block) { return block.command == command; }))
        << viewText(tab->session()).toStdString();
}

TEST_P(AgentRunnerShells, ATabClosedBeforeOrDuringTheRunAnswersSo)
{
    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    // As the window installs it, on the tab's own controller.
    std::optional<AgentCommandResult> answered;
    const CancellationSource cancel;
    Workspace::runAgentRequest(m_workspace.get(), tab, AgentCommandRequest{QStringLiteral("sleep 30")},
                               cancel.token(), [&](AgentCommandResult result) { answered = result; });
    ASSERT_TRUE(drive([&] { return tab->session().presentation() == TerminalPresentation::foreground; }));
    m_workspace->closeTab(tab->id());
    ASSERT_TRUE(drive([&] { return answered.has_value(); }));
    EXPECT_EQ(answered->errorMessage, std::optional(kShellEnded)) << describe(*answered);

    answered.reset();
    Workspace::runAgentRequest(m_workspace.get(), nullptr, AgentCommandRequest{QStringLiteral("true")}, {},
                               [&](AgentCommandResult result) { answered = result; });
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, refusal(kTabClosed));
}

TEST_P(AgentRunnerShells, IntegratesTheRemoteShellFirstAndRunsTheCommandThere)
{
    // Test mode refuses SSH connections; this test makes a real one.
    m_environment.set("OVIX_TEST_MODE", "0");
    if (auto why = SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    const PatientRemoteWaits patience;
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    const QString alias = QStringLiteral("ovix-agent-%1").arg((*server)->port());
    SystemSshAlias aliasFile(alias, **server);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";

    TerminalTab *tab = openTab();
    ASSERT_TRUE(tab);
    type(*m_workspace, *tab, QStringLiteral("ssh ") + alias);
    ASSERT_TRUE(drive([&] {
        return tab->session().presentation() == TerminalPresentation::foreground
            && tab->session().foregroundLaunchesShell();
    }));
    ASSERT_TRUE(tab->session().isLocalContext());
    // Asked while ssh is still logging in: the runner waits for the remote
    // shell's integrated prompt and types there.
    const auto result = start(*tab, QStringLiteral("echo \"remoto:$SSH_CONNECTION\""));
    // A login and the integration after it on a loaded machine can outlast
    // the runner's two windows of 8 seconds: here its clock follows real
    // time at an eighth of the speed.
    QElapsedTimer timer;
    timer.start();
    qint64 passed = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 now = timer.elapsed() / 8;
            m_clock.advance(std::chrono::milliseconds(now - passed));
            passed = now;
            return result->has_value();
        },
        4 * kRemoteTimeoutMs))
        << viewText(tab->session()).toStdString();
    EXPECT_EQ((*result)->exitCode, 0) << describe(**result) << "\n" << viewText(tab->session()).toStdString();
    EXPECT_TRUE((*result)->output.startsWith(QStringLiteral("remoto:127.0.0.1 "))) << describe(**result);
    EXPECT_FALSE(tab->session().isLocalContext());
}

INSTANTIATE_TEST_SUITE_P(Shells, AgentRunnerShells, ::testing::Values("/bin/bash", "/usr/bin/zsh"));
