// The assistant panel in a real window beside a real bash: the terminal's
// inset jumps once per transition while the panel slides and fades (only
// fades with reduced motion), overtaken transitions end in the newest state,
// a narrow window lays the panel over the terminal with a shadow, Escape
// closes it from inside, turning inline agents off brings it back for a
// tab that writes to the assistant, and "Tentar de novo" gives the keyboard
// back to the bar that holds the question.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/ShellWindows.h"

#include "Assistant/AssistantPreferences.h"
#include "Providers/CodexError.h"
#include "Terminal/SessionFixture.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantPanel.h"
#include "UI/Composer/AssistantPanelColumns.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/LayoutProbe.h"
#include "UI/Motion.h"
#include "UI/TerminalContainerView.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "support/TestPreferences.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Counts the terminal's size changes.
class TerminalResizes final : public QObject
{
public:
    explicit TerminalResizes(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

class AssistantPanelWindow : public ShellWindowFixture
{
protected:
    void beforeApplication() override
    {
        Motion::setReduceMotionOverride(std::nullopt);
        AssistantPreferences::shared().setAgentInline(false);
    }
    void TearDown() override
    {
        m_application.reset();
        Motion::setReduceMotionOverride(std::nullopt);
        AssistantPreferences::shared().setAgentInline(false);
        ShellWindowFixture::TearDown();
    }

    // A window whose central area is `width` pixels wide, its shell at the prompt.
    app::MainWindow &openWindow(int width)
    {
        app::MainWindow &window = *m_application->openWindow();
        window.resize(1400, 800);
        EXPECT_TRUE(waitForPrompt(*window.session()));
        AssistantPanelColumns &columns = *window.tabContent()->centralArea();
        window.resize(window.width() + width - columns.width(), 800);
        EXPECT_EQ(columns.width(), width);
        return window;
    }

    static AssistantPanelColumns &columnsOf(app::MainWindow &window) { return *window.tabContent()->centralArea(); }

    // The deferred step runs; the animation it started, if any.
    static QVariantAnimation *started(AssistantPanelColumns &columns)
    {
        QCoreApplication::sendPostedEvents();
        return columns.animation();
    }

    static void runToEnd(QVariantAnimation *animation)
    {
        if (animation)
            animation->setCurrentTime(animation->duration());
    }

    static void settle(AssistantPanelColumns &columns) { runToEnd(started(columns)); }

};


TEST_F(AssistantPanelWindow, OpeningDockedNarrowsTheTerminalOnceBeforeTheSpring)
{
    app::MainWindow &window = openWindow(1200);
    AssistantPanelColumns &columns = columnsOf(window);
    QWidget &terminal = *window.tabContent()->terminal();
    TerminalResizes resizes(&terminal);

    window.workspace().perform(AssistantPanelAction::toggleVisibility);
    EXPECT_EQ(columns.model().heldReserve(), 420);
    EXPECT_EQ(terminal.width(), 1200 - 420) << "before any animation";
    QVariantAnimation *animation = started(columns);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), Motion::spring(0.28, 1.0).durationMs);
    EXPECT_EQ(animation->easingCurve(), Motion::spring(0.28, 1.0).easing) << "the panel's spring";
    ASSERT_TRUE(columns.panelColumn());
    animation->setCurrentTime(animation->duration() / 4);
    EXPECT_GT(columns.panelColumn()->x(), 1200 - 420) << "sliding in from the trailing edge";
    runToEnd(animation);

    EXPECT_EQ(columns.model().heldReserve(), std::nullopt);
    EXPECT_EQ(columns.terminalInset(), 420);
    EXPECT_EQ(terminal.width(), 1200 - 420);
    EXPECT_EQ(columns.panelColumn()->geometry(), QRect(1200 - 420, 0, 420, columns.height()));
    EXPECT_EQ(resizes.count, 1) << "one size change for the whole transition";
    EXPECT_FALSE(columns.shadow()->isVisible());

    // The panel is the window's, built by the main window and probed by name.
    auto *panel = qobject_cast<AssistantPanel *>(LayoutProbe::shared().widget(QStringLiteral("assistantPanel")));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->controller(), &window.workspace().selectedTab()->assistant());
    EXPECT_EQ(LayoutProbe::shared().frame(QStringLiteral("assistantPanel")),
              QRect(columns.mapTo(&window, QPoint(1200 - 420, 0)), QSize(420, columns.height())));
}

// With the override the panel only fades, over 0.15 s; with it off the
// desktop's setting is not asked and the panel slides.
TEST_F(AssistantPanelWindow, TheReduceMotionOverrideTurnsTheSlideIntoAFade)
{
    app::MainWindow &window = openWindow(1200);
    AssistantPanelColumns &columns = columnsOf(window);
    for (const bool reduce : {true, false}) {
        SCOPED_TRACE(reduce ? "reduced" : "full motion");
        Motion::setReduceMotionOverride(reduce);
        window.workspace().perform(AssistantPanelAction::toggleVisibility);
        QVariantAnimation *animation = started(columns);
        ASSERT_TRUE(animation);
        if (reduce) {
            EXPECT_EQ(animation->duration(), 150);
            EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutQuad);
        } else {
            EXPECT_EQ(animation->duration(), Motion::spring(0.28, 1.0).durationMs);
        }
        animation->setCurrentTime(animation->duration() / 3);
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(columns.panelColumn()->graphicsEffect());
        ASSERT_TRUE(fade);
        EXPECT_GT(fade->opacity(), 0);
        EXPECT_LT(fade->opacity(), 1);
        EXPECT_EQ(columns.panelColumn()->x() == 1200 - 420, reduce) << columns.panelColumn()->x();
        runToEnd(animation);
        EXPECT_EQ(columns.panelColumn()->graphicsEffect(), nullptr) << "at rest the panel draws directly";
        window.workspace().perform(AssistantPanelAction::toggleVisibility);
        settle(columns);
        EXPECT_FALSE(columns.panelColumn()->isVisible());
    }
}

TEST_F(AssistantPanelWindow, OvertakenTransitionsEndInTheNewestState)
{
    app::MainWindow &window = openWindow(1200);
    AssistantPanelColumns &columns = columnsOf(window);
    Workspace &workspace = window.workspace();
    workspace.perform(AssistantPanelAction::toggleVisibility);
    settle(columns);
    const int generation = columns.model().generation();

    // Closed and opened again before the deferred step: nothing animates.
    workspace.perform(AssistantPanelAction::toggleVisibility);
    EXPECT_EQ(columns.terminalInset(), 0);
    workspace.perform(AssistantPanelAction::toggleVisibility);
    EXPECT_EQ(started(columns), nullptr);
    EXPECT_EQ(columns.model().generation(), generation);
    EXPECT_EQ(columns.model().heldReserve(), std::nullopt);
    EXPECT_TRUE(columns.panelColumn()->isVisible());
    EXPECT_EQ(columns.terminalInset(), 420);

    // Opened again while the closing animation runs: ends presented.
    workspace.perform(AssistantPanelAction::toggleVisibility);
    QVariantAnimation *closing = started(columns);
    ASSERT_TRUE(closing);
    closing->setCurrentTime(closing->duration() / 2);
    EXPECT_TRUE(columns.panelColumn()->isVisible()) << "leaving, still drawn";
    workspace.perform(AssistantPanelAction::toggleVisibility);
    EXPECT_EQ(columns.terminalInset(), 420) << "the inset jumps back at once";
    QVariantAnimation *reopening = started(columns);
    ASSERT_TRUE(reopening);
    EXPECT_NE(reopening, closing);
    runToEnd(reopening);
    EXPECT_TRUE(columns.model().presented());
    EXPECT_FALSE(columns.model().isMoving());
    EXPECT_EQ(columns.model().heldReserve(), std::nullopt);
    EXPECT_TRUE(columns.panelColumn()->isVisible());
    EXPECT_EQ(columns.panelColumn()->x(), 1200 - 420);
    EXPECT_EQ(columns.terminalInset(), 420);
}

// Below 840 pixels the panel lies over the terminal with its shadow, and the
// terminal keeps its width throughout; a resize across 840 switches at once.
TEST_F(AssistantPanelWindow, ANarrowAreaLaysThePanelOverAndAResizeSwitchesAtOnce)
{
    app::MainWindow &window = openWindow(839);
    AssistantPanelColumns &columns = columnsOf(window);
    QWidget &terminal = *window.tabContent()->terminal();
    window.workspace().perform(AssistantPanelAction::toggleVisibility);
    EXPECT_EQ(terminal.width(), 839);
    QVariantAnimation *animation = started(columns);
    ASSERT_TRUE(animation);
    animation->setCurrentTime(animation->duration() / 2);
    EXPECT_EQ(terminal.width(), 839) << "also during the animation";
    EXPECT_TRUE(columns.shadow()->isVisible());
    runToEnd(animation);
    EXPECT_EQ(terminal.width(), 839);
    EXPECT_EQ(columns.panelColumn()->geometry(), QRect(839 - 420, 0, 420, columns.height()));
    EXPECT_TRUE(columns.shadow()->isVisible());
    EXPECT_EQ(columns.shadow()->geometry().right() + 1, 839 - 420);
    // The pointer over the shadow still reaches the terminal.
    QWidget *under = columns.childAt(QPoint(839 - 420 - 4, 100));
    EXPECT_TRUE(under == &terminal || terminal.isAncestorOf(under));

    window.resize(window.width() + 1, window.height());
    ASSERT_EQ(columns.width(), 840);
    EXPECT_EQ(columns.animation(), nullptr);
    EXPECT_EQ(terminal.width(), 840 - 320) << "docked at once";
    EXPECT_FALSE(columns.shadow()->isVisible());
    window.resize(window.width() - 1, window.height());
    EXPECT_EQ(terminal.width(), 839);
    EXPECT_TRUE(columns.shadow()->isVisible());
    EXPECT_EQ(started(columns), nullptr);
}

// Escape in the panel closes it; a tab whose agent works inline keeps its bar
// on the assistant. Turning inline agents off then needs the panel again.
TEST_F(AssistantPanelWindow, EscapeAndTheInlineAgentSetting)
{
    app::MainWindow &window = openWindow(1200);
    AssistantPanelColumns &columns = columnsOf(window);
    Workspace &workspace = window.workspace();
    QList<Profile> profiles = workspace.profiles();
    for (Profile &profile : profiles)
        profile.assistant.provider = AssistantProvider::anthropic;
    workspace.setProfiles(profiles);
    AssistantPreferences::shared().setAgentInline(true);
    TerminalTab &tab = *workspace.selectedTab();
    tab.setAgentEnabled(true);
    ASSERT_TRUE(workspace.agentWorksInline(tab));

    workspace.perform(AssistantPanelAction::toggleVisibility);
    workspace.perform(AssistantPanelAction::chooseAssistant);
    settle(columns);
    ASSERT_TRUE(workspace.showAssistant());
    ASSERT_EQ(tab.mode(), ComposerMode::assistant);
    auto *panel = qobject_cast<AssistantPanel *>(LayoutProbe::shared().widget(QStringLiteral("assistantPanel")));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->inputs().isDestination);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    panel->setFocus();
    ASSERT_TRUE(waitUntil([&] { return panel->isAncestorOf(QApplication::focusWidget()) || panel->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(workspace.showAssistant());
    EXPECT_EQ(tab.mode(), ComposerMode::assistant) << "the inline agent keeps the bar";
    QWidget *editor = window.tabContent()->composer()->hosted();
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor; })) << "and gets the keyboard back";
    settle(columns);
    EXPECT_FALSE(columns.panelColumn()->isVisible());

    AssistantPreferences::shared().setAgentInline(false);
    EXPECT_TRUE(workspace.showAssistant()) << "a bar on the assistant shows the panel again";
    settle(columns);
    EXPECT_TRUE(columns.panelColumn()->isVisible());
}

// After "Tentar de novo" the keyboard is back in the bar that holds the
// question: Escape would otherwise close the panel, and the next question
// would go to the shell.
TEST_F(AssistantPanelWindow, RetryGivesTheKeyboardBackToTheQuestionsBar)
{
    app::MainWindow &window = openWindow(1200);
    AssistantPanelColumns &columns = columnsOf(window);
    Workspace &workspace = window.workspace();
    TestAssistantPreferences preferences;
    preferences.preferences.setContextConsent(true);
    workspace.assistantPreferences = &preferences.preferences;
    // The window outlives this test's preferences.
    const auto shared = qScopeGuard([&] { workspace.assistantPreferences = &AssistantPreferences::shared(); });
    QList<Profile> profiles = workspace.profiles();
    for (Profile &profile : profiles)
        profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QStringLiteral("gpt-5")};
    workspace.setProfiles(profiles);
    TerminalTab &tab = *workspace.selectedTab();
    // ChatGPT as it answers without a network: every send fails and offers
    // a retry.
    AssistantController &assistant = tab.assistant();
    assistant.chatGPT.signedIn = nullptr;
    assistant.chatGPT.stream = [](QString, std::vector<ChatMessage>, AssistantContext, ChatGPTLink::TextCallback,
                                  CancellationToken, ChatGPTLink::StatusCallback)
        -> QCoro::Task<Expected<void, CodexError>> { co_return Unexpected(CodexError::offline()); };
    int failures = 0;
    QObject counting;
    QObject::connect(&assistant, &AssistantController::errorChanged, &counting, [&] {
        failures += assistant.error().has_value();
    });

    workspace.perform(AssistantPanelAction::toggleVisibility);
    workspace.perform(AssistantPanelAction::chooseAssistant);
    settle(columns);
    ASSERT_EQ(tab.mode(), ComposerMode::assistant);
    auto *panel = qobject_cast<AssistantPanel *>(LayoutProbe::shared().widget(QStringLiteral("assistantPanel")));
    ASSERT_TRUE(panel);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *bar = dynamic_cast<QPlainTextEdit *>(tab.assistantComposer().editor());
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == bar; }));

    QTest::keyClicks(bar, QStringLiteral("o que houve?"));
    QTest::keyClick(bar, Qt::Key_Return);
    AssistantErrorRemedy &remedy = *panel->conversation()->errorRemedy();
    ASSERT_TRUE(waitUntil([&] {
        return failures == 1 && !assistant.isLoading() && remedy.button() && remedy.button()->isVisible()
            && remedy.button()->isEnabled();
    }));
    ASSERT_EQ(remedy.button()->text(), QStringLiteral("Tentar de novo"));

    QTest::mouseClick(remedy.button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return failures == 2 && !assistant.isLoading() && tab.outbox().empty()
            && tab.assistantComposer().text() == QStringLiteral("o que houve?");
    })) << "the question went again and came back to the bar";
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == bar; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

} // namespace
