// The window over the registry's primary workspace, as a user meets it:
// closing with a command running asks first, and the next start finds the
// tab in its folder with its unsent draft.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"
#include "support/ChildProcesses.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"

#include <QFile>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class WorkspaceWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        finishFirstSteps();
    }

    // One run of the application: its registry, its first window, and the
    // shutdown when it ends.
    struct Run {
        app::Application application;
        QPointer<app::MainWindow> window;
        std::vector<CloseConfirmation> asked;
        bool confirm = false;

        Run()
        {
            application.ask = [this](const CloseConfirmation &confirmation, QWidget *) {
                asked.push_back(confirmation);
                return confirm;
            };
            window = application.openWindow();
        }
        WorkspaceRegistry &registry() { return application.registry(); }
        // Types into the input bar's editor and presses Return, as a user.
        void type(const QString &text, app::MainWindow *into = nullptr)
        {
            QWidget *editor = (into ? into : window.data())->tabContent()->composer()->hosted();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
        }
    };
};

TEST_F(WorkspaceWindow, ClosingWithACommandRunningAsksAndTheNextStartRestoresTheTab)
{
    const QString folder = homePath(QStringLiteral("projeto"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        Run run;
        TerminalSession *session = run.window->session();
        ASSERT_TRUE(session && waitForPrompt(*session)) << viewText(*session).toStdString();
        run.type(QStringLiteral("cd '%1'").arg(folder));
        ASSERT_TRUE(waitUntil([&] { return session->workingDirectory() == folder && session->isShellReady(); },
                              kShellTimeoutMs));
        run.type(QStringLiteral("sleep 100"));
        // bash drops a Ctrl+C that comes between reading a line and starting
        // its command, so the interrupt below waits for sleep itself.
        ASSERT_TRUE(waitUntil([&] {
            return session->presentation() == TerminalPresentation::foreground && grandchildRuns("sleep");
        }, kShellTimeoutMs));

        EXPECT_FALSE(run.window->close()) << "the user cancelled";
        ASSERT_EQ(run.asked.size(), 1u);
        EXPECT_EQ(run.asked.front().title, "Fechar janela?");
        EXPECT_EQ(run.asked.front().action, "Fechar janela");
        EXPECT_TRUE(run.asked.front().message.startsWith("Há processos ou conexões ativos."));

        TerminalTab *tab = run.registry().primary().selectedTab();
        tab->interrupt();
        ASSERT_TRUE(waitForPrompt(*session)) << viewText(*session).toStdString();
        tab->terminalComposer().replace(QStringLiteral("git status"));
        EXPECT_TRUE(run.window->close()) << "nothing at risk: no question";
        EXPECT_EQ(run.asked.size(), 1u);
    }
    Run next;
    TerminalTab *tab = next.registry().primary().selectedTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->terminalComposer().text(), "git status");
    auto *editor = qobject_cast<QPlainTextEdit *>(next.window->tabContent()->composer()->hosted());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), "git status") << "the draft is back in the input bar";
    ASSERT_TRUE(waitForPrompt(tab->session()));
    EXPECT_EQ(tab->session().workingDirectory(), folder);
}

// A close question can go stale while it shows: another window opens, so
// the drafts it promised to save would be lost, or a tab running a command
// is dropped into the window. Closing would then lose more than the user
// agreed to, and the question is asked again as things stand.
TEST_F(WorkspaceWindow, AQuestionThatWentStaleIsAskedAgain)
{
    Run run;
    QPointer<app::MainWindow> first = run.window;
    TerminalSession *session = first->session();
    ASSERT_TRUE(session && waitForPrompt(*session)) << viewText(*session).toStdString();
    run.type(QStringLiteral("sleep 1000"));
    ASSERT_TRUE(waitUntil([&] {
        return session->presentation() == TerminalPresentation::foreground && grandchildRuns("sleep");
    }, kShellTimeoutMs));

    // The only window: its drafts would be saved. A second window opens
    // while that is asked, and closing the first would now drop them.
    QPointer<app::MainWindow> second;
    std::vector<CloseConfirmation> asked;
    run.application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation);
        if (asked.size() > 1)
            return false;
        second = run.application.openWindow();
        return true;
    };
    EXPECT_FALSE(first->close()) << "cancelled once asked again";
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].message.contains("O texto dos rascunhos será salvo.")) << asked[0].message.toStdString();
    EXPECT_TRUE(asked[1].message.startsWith("As abas desta janela serão fechadas e seus rascunhos serão descartados."))
        << asked[1].message.toStdString();
    EXPECT_TRUE(asked[1].message.contains("Os processos ativos serão encerrados."));
    ASSERT_TRUE(first && second);

    // A window holding only a draft: its question says nothing of processes.
    // The running tab is dropped into it while that is asked.
    TerminalTab *running = first->workspace().selectedTab();
    ASSERT_TRUE(waitForPrompt(*second->session())) << "a shell still starting counts as running";
    second->workspace().selectedTab()->terminalComposer().replace(QStringLiteral("rascunho"));
    asked.clear();
    run.application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation);
        if (asked.size() > 1)
            return false;
        EXPECT_TRUE(run.registry().moveTab(running->id(), first->workspace(), second->workspace()));
        return true;
    };
    EXPECT_FALSE(second->close());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].message.contains("processos")) << asked[0].message.toStdString();
    EXPECT_TRUE(asked[1].message.contains("Os processos ativos serão encerrados.")) << asked[1].message.toStdString();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->workspace().tab(running->id()));
    EXPECT_TRUE(grandchildRuns("sleep")) << "never ended without a question that says so";

    // Less at risk than was agreed to, the command having ended while it
    // was asked, needs no second question; the draft goes as agreed.
    QPointer<app::MainWindow> third = run.application.openWindow();
    asked.clear();
    run.application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation);
        running->interrupt();
        EXPECT_TRUE(waitForPrompt(running->session())) << viewText(running->session()).toStdString();
        return true;
    };
    EXPECT_TRUE(second->close());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].message.contains("Os processos ativos serão encerrados.")) << asked[0].message.toStdString();
    EXPECT_TRUE(asked[0].message.contains("rascunhos serão descartados"));

    // A question that already speaks of processes agreed to end those of
    // the tabs it counted, not one dropped in while it showed.
    QPointer<app::MainWindow> fourth = run.application.openWindow();
    const auto runSleep = [&](app::MainWindow &window) {
        TerminalSession &own = *window.session();
        EXPECT_TRUE(waitForPrompt(own)) << viewText(own).toStdString();
        run.type(QStringLiteral("sleep 1000"), &window);
        EXPECT_TRUE(waitUntil([&] { return own.presentation() == TerminalPresentation::foreground; },
                              kShellTimeoutMs));
        return window.workspace().selectedTab();
    };
    runSleep(*third);
    TerminalTab *dropped = runSleep(*fourth);
    ASSERT_TRUE(dropped);
    asked.clear();
    run.application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation);
        if (asked.size() == 1) {
            EXPECT_TRUE(run.registry().moveTab(dropped->id(), fourth->workspace(), third->workspace()));
        }
        return asked.size() == 1;
    };
    EXPECT_FALSE(third->close());
    ASSERT_EQ(asked.size(), 2u) << "one more running command is more at risk";
    EXPECT_EQ(asked[1], asked[0]) << "the same words, asked again as things stand";
    ASSERT_TRUE(third);
    EXPECT_EQ(third->workspace().tabs().size(), 2);
    EXPECT_EQ(dropped->session().presentation(), TerminalPresentation::foreground);
}

TEST_F(WorkspaceWindow, ADamagedStateIsShownAndKeptAsItWas)
{
    ASSERT_TRUE(QDir().mkpath(m_data.path()));
    const QString path = m_data.filePath(QStringLiteral("workspace.json"));
    const QByteArray damaged = "{\"version\": 3, \"profiles\": []}";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    {
        Run run;
        const auto notice = run.registry().primary().visibleNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->severity, Notice::Severity::critical);
        EXPECT_TRUE(notice->message.startsWith("Não foi possível ler o perfil salvo. O arquivo original foi preservado."));
        TerminalSession *session = run.window->session();
        ASSERT_TRUE(session && waitForPrompt(*session));
        EXPECT_TRUE(run.window->close());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

} // namespace
