// The input bar in a real window over a real bash: a command typed and sent
// with Return runs; vim takes the keyboard and the program bar, and gives
// both back; Ctrl+C interrupts; Ctrl+D on an empty bar ends the shell and
// the status line says so with a way to restart.
// The session's clock is the fixture's: drive() lets it follow real time
// where a delay (the long-running command's) must pass.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/OVIXTerminalView.h"
#include "Terminal/SessionFixture.h"
#include "UI/Composer/AssistantPanelColumns.h"
#include "UI/Composer/ComposerTransition.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/SessionStatusMessage.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/TerminalContainerView.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "support/ChildProcesses.h"

#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class TabContentWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        finishFirstSteps();
    }

    static QWidget *editor(app::MainWindow &window) { return window.tabContent()->composer()->hosted(); }

    static bool finished(const TerminalSession &session, const QString &command)
    {
        return exitOf(session, command).has_value();
    }

    static std::optional<std::int32_t> exitOf(const TerminalSession &session, const QString &command)
    {
        for (const Block &block : session.blocks()) {
            if (block.isFinished() && block.command == command)
                return block.phase.exit();
        }
        return std::nullopt;
    }
};

TEST_F(TabContentWindow, TheBarRunsCommandsAndHandsTheKeyboardToProgramsAndBack)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    TerminalTabContent &content = *window.tabContent();
    InputCoordinator &input = window.input();
    EXPECT_EQ(input.owner().kind(), InputCoordinator::Owner::Kind::composer);
    EXPECT_EQ(content.bottomBar()->layer(), BottomBarLayer::typing);
    EXPECT_FALSE(content.sendButton()->isEnabled()) << "nothing to run at the prompt";

    QTest::keyClicks(editor(window), QStringLiteral("echo ola"));
    EXPECT_TRUE(content.sendButton()->isEnabled());
    QTest::keyClick(editor(window), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return finished(session, QStringLiteral("echo ola")); }))
        << viewText(session).toStdString();
    EXPECT_TRUE(viewText(session).contains(QStringLiteral("\nola")));

    // vim owns the keyboard and the bottom bar while it runs.
    QTest::keyClicks(editor(window), QStringLiteral("vim -u NONE"));
    QTest::keyClick(editor(window), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return content.bottomBar()->layer() == BottomBarLayer::program; }))
        << viewText(session).toStdString();
    EXPECT_EQ(input.owner(), InputCoordinator::Owner::terminal(window.workspace().selectedTab()->id()));
    QTest::keyClicks(session.terminalView(), QStringLiteral(":q"));
    QTest::keyClick(session.terminalView(), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return content.bottomBar()->layer() == BottomBarLayer::typing; }))
        << viewText(session).toStdString();
    EXPECT_EQ(input.owner().kind(), InputCoordinator::Owner::Kind::composer);
    ASSERT_TRUE(waitForPrompt(session));

    // A command that goes on running takes the keyboard; Ctrl+C stops it.
    // It is pressed once sleep runs: a Ctrl+C that reaches bash itself, still
    // starting the command, would be a different test.
    const QString command = QStringLiteral("sleep 30");
    QTest::keyClicks(editor(window), command);
    QTest::keyClick(editor(window), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return content.bottomBar()->layer() == BottomBarLayer::program; }));
    EXPECT_EQ(input.owner().kind(), InputCoordinator::Owner::Kind::terminal);
    ASSERT_TRUE(drive([&] { return grandchildRuns("sleep"); }));
    QTest::keyClick(session.terminalView(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(drive([&] { return finished(session, command); })) << viewText(session).toStdString();
    EXPECT_NE(exitOf(session, command), 0) << "interrupted, not run to its end\n" << viewText(session).toStdString();
    ASSERT_TRUE(waitForPrompt(session));

    // Ctrl+D on an empty bar ends the shell, with the status of its last
    // command.
    QTest::keyClicks(editor(window), QStringLiteral("true"));
    QTest::keyClick(editor(window), Qt::Key_Return);
    ASSERT_TRUE(drive([&] { return finished(session, QStringLiteral("true")) && session.isShellReady(); }));
    QTest::keyClick(editor(window), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(drive([&] { return !session.isRunning(); })) << viewText(session).toStdString();
    StatusLine &status = *content.statusLine();
    ASSERT_TRUE(waitUntil([&] {
        return status.statusMessage()->textLabel()->fullText() == QStringLiteral("Sessão encerrada · código 0");
    })) << status.statusMessage()->textLabel()->fullText().toStdString();
    QPushButton *restart = status.endedButton(EndedAction::restart);
    ASSERT_TRUE(restart);
    EXPECT_TRUE(restart->isVisible());
    EXPECT_EQ(restart->text(), QStringLiteral("Reiniciar"));
    EXPECT_FALSE(content.composer()->isVisible()) << "an ended shell has no input bar";
}

// The assistant's panel column opens beside the terminal, which gives up
// that width, and closes again.
TEST_F(TabContentWindow, ShowingTheAssistantOpensItsColumnBesideTheTerminal)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    window.resize(1400, 800);
    ASSERT_TRUE(waitForPrompt(*window.session()));
    TerminalTabContent &content = *window.tabContent();
    AssistantPanelColumns &columns = *content.centralArea();
    const int whole = content.terminal()->width();
    // The opening and closing animate: each is run to its end.
    const auto settle = [&] {
        QCoreApplication::sendPostedEvents();
        if (QVariantAnimation *animation = columns.animation())
            animation->setCurrentTime(animation->duration());
    };
    window.workspace().perform(AssistantPanelAction::toggleVisibility);
    ASSERT_TRUE(window.workspace().showAssistant());
    settle();
    ASSERT_TRUE(columns.panelColumn());
    EXPECT_TRUE(columns.panelColumn()->isVisible());
    EXPECT_EQ(content.terminal()->width() + columns.panelColumn()->width(), whole);
    window.workspace().perform(AssistantPanelAction::toggleVisibility);
    settle();
    EXPECT_FALSE(columns.panelColumn()->isVisible());
    EXPECT_EQ(content.terminal()->width(), whole);
}

// The consent and agent sign-in sheets are asked for once each time their
// flag is raised, also when it was raised before the view existed.
TEST_F(TabContentWindow, SheetsAreAskedForWhenTheirFlagIsRaised)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    TerminalTab &tab = *window.workspace().selectedTab();
    ASSERT_TRUE(waitForPrompt(tab.session()));
    tab.setAgentSignInPending(true);

    int consents = 0, signIns = 0;
    TerminalTabContent::Environment environment;
    environment.assistant.askContextConsent = [&](TerminalTab &, QWidget *) { ++consents; };
    environment.assistant.signInForAgent = [&](TerminalTab &, QWidget *) { ++signIns; };
    TerminalTabContent content(window.workspace(), tab, std::nullopt, environment);
    ASSERT_TRUE(waitUntil([&] { return signIns == 1; })) << "raised before the view";

    tab.setContextConsentPending(true);
    EXPECT_EQ(consents, 1);
    tab.setAgentEnabled(!tab.agentEnabled()); // another change of the agent's state
    EXPECT_EQ(signIns, 1);
    tab.setContextConsentPending(false);
    tab.setContextConsentPending(true);
    EXPECT_EQ(consents, 2);
}

} // namespace
