// The bundle a tab hands its conversation, read from a real window over a
// real bash: where a command would run, questions about the last command,
// and what the callbacks do to the tab and its bars.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/TerminalTabContent.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class AssistantActionsWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        finishFirstSteps();
    }

    bool run(TerminalSession &session, const QString &command)
    {
        if (!session.submit(command))
            return false;
        return drive([&] {
            for (const Block &block : session.blocks()) {
                if (block.isFinished() && block.command == command)
                    return session.isShellReady();
            }
            return false;
        });
    }
};

TEST_F(AssistantActionsWindow, TheBundleReadsTheTabAndItsCallbacksActOnIt)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    Workspace &workspace = window.workspace();
    TerminalTab &tab = *workspace.selectedTab();
    TerminalSession &session = tab.session();
    ASSERT_TRUE(waitForPrompt(session));
    TerminalTabContent &content = *window.tabContent();

    AssistantConversationActions actions = content.assistantActions();
    EXPECT_TRUE(actions.suggestions.isEmpty()) << "no command has run yet";
    EXPECT_EQ(actions.executionPlace, session.host() + QStringLiteral(" · ") + session.workingDirectory());
    EXPECT_FALSE(session.workingDirectory().isEmpty());
    EXPECT_TRUE(actions.canInsert);
    EXPECT_TRUE(actions.canExecute);
    EXPECT_FALSE(actions.canRetry);
    EXPECT_TRUE(actions.queued.empty());
    EXPECT_TRUE(actions.toggleAgent);

    // A finished command brings its questions, and says so.
    QSignalSpy changed(&content, &TerminalTabContent::assistantActionsChanged);
    ASSERT_TRUE(run(session, QStringLiteral("false")));
    EXPECT_GT(changed.count(), 0);
    actions = content.assistantActions();
    ASSERT_EQ(actions.suggestions.size(), 3);
    EXPECT_EQ(actions.suggestions.front(), QStringLiteral("Explique o último erro"));

    // A suggestion goes into the assistant's bar unsent, with the last
    // command put back into the context.
    AssistantContextDraft withoutCommands = tab.contextDraft();
    withoutCommands.remove(AssistantContextKind::commands);
    tab.setContextDraft(withoutCommands);
    actions.useSuggestion(actions.suggestions.front());
    EXPECT_EQ(tab.assistantComposer().text(), QStringLiteral("Explique o último erro"));
    EXPECT_EQ(tab.mode(), ComposerMode::assistant);
    EXPECT_FALSE(tab.contextDraft().removed.contains(AssistantContextKind::commands));
    EXPECT_TRUE(tab.contextDraft().lastCommandAdded);
    EXPECT_TRUE(tab.outbox().empty());
    EXPECT_EQ(window.input().owner().kind(), InputCoordinator::Owner::Kind::composer);
    EXPECT_TRUE(content.assistantActions().canRetry);

    // Removing the context takes out all three kinds and the additions.
    AssistantContextDraft withScreen = tab.contextDraft();
    withScreen.screenAdded = true;
    tab.setContextDraft(withScreen);
    content.assistantActions().removeContext();
    for (const AssistantContextKind kind :
         {AssistantContextKind::commands, AssistantContextKind::screen, AssistantContextKind::selection})
        EXPECT_TRUE(tab.contextDraft().removed.contains(kind));
    EXPECT_FALSE(tab.contextDraft().lastCommandAdded);
    EXPECT_FALSE(tab.contextDraft().screenAdded);

    // A suggested command goes into the terminal's bar for the user to read.
    content.assistantActions().insert(QStringLiteral("ls -la"));
    EXPECT_EQ(tab.terminalComposer().text(), QStringLiteral("ls -la"));
    EXPECT_EQ(tab.mode(), ComposerMode::terminal);

    // Asking to run one waits for the confirmation, which the bundle carries.
    tab.terminalComposer().replace(QString());
    content.assistantActions().requestExecute(QStringLiteral("echo confirmado"));
    actions = content.assistantActions();
    EXPECT_EQ(actions.pendingExecution, QStringLiteral("echo confirmado"));
    actions.cancelExecution();
    EXPECT_FALSE(tab.pendingExecution());
    content.assistantActions().requestExecute(QStringLiteral("echo confirmado"));
    content.assistantActions().confirmExecution();
    EXPECT_FALSE(tab.pendingExecution());
    EXPECT_TRUE(drive([&] {
        for (const Block &block : session.blocks()) {
            if (block.isFinished() && block.command == QStringLiteral("echo confirmado"))
                return true;
        }
        return false;
    })) << "confirmed, it runs at the prompt";
}

} // namespace
