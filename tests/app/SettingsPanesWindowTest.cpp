// The "Geral" and "Terminal" panes over real windows: what they change
// reaches every open window and every tab at once, the ones behind
// included, without reopening anything.
#include "app/GeneralSettingsTexts.h"
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Blocks/BlockPreferences.h"
#include "Platform/UserDefaults.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/RenderingPreferences.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/CursorSettingsView.h"
#include "UI/Settings/GeneralSettingsView.h"
#include "UI/Settings/RenderingStatus.h"
#include "UI/Settings/SegmentedControl.h"
#include "UI/Workspace/TabStrip.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// A fixture with a fresh config folder in the test home, that home as the initial directory, the
// defaults store reopened there, and the first steps finished before each test.
class SettingsPanesWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        // The variables are set before reopenStandard, so the reopened store uses the test's
        // config folder.
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        UserDefaults::reopenStandard();
        finishFirstSteps();
    }
    void TearDown() override
    {
        // The shared stores outlive the test: back to their defaults.
        CursorPreferences::shared().reset();
        BlockPreferences::shared().setEnabled(true);
        RenderingPreferences::shared().setRendering(TerminalRendering::automatic);
        SessionEnvironment::TearDown();
        UserDefaults::reopenStandard();
    }
};

// Reads the cursor style from the emulator's screen through its read callback.
engine::CaretStyle caretStyle(TerminalTab &tab)
{
    return tab.session().terminalView()->emulator().read([](const engine::ScreenReader &s) { return s.cursor().style; });
}

TEST_F(SettingsPanesWindow, LabelSettingsChangeAWindowThatIsNotActiveAtOnce)
{
    app::Application application;
    // Every confirmation is accepted, so the closes at the end are never stopped.
    application.ask = [](const CloseConfirmation &, QWidget *) { return true; };
    QPointer<app::MainWindow> front = application.openWindow();
    QPointer<app::MainWindow> behind = application.openWindow();
    // Activating `front` leaves `behind` inactive, and `behind` is the window the changes must
    // still reach.
    front->activateWindow();
    QCoreApplication::processEvents();

    // The pane is built straight on the primary workspace, outside any settings window.
    GeneralSettingsView pane(application.registry().primary());
    // The shortcut texts supply the key labels that the next checks look for in the picker name
    // and the note.
    pane.setShortcutTexts(app::generalSettingsShortcutTexts());
    pane.show();
    EXPECT_EQ(pane.newTabPicker()->accessibleName(), "Nova aba (Ctrl+Shift+T)");
    EXPECT_TRUE(pane.labelsNoteLabel()->text().contains("(Ctrl+Alt+Shift+T)"));
    EXPECT_TRUE(pane.labelsNoteLabel()->text().contains("(Ctrl+Alt+Shift+N)"));
    // The labels start on, so the click below turns them off.
    ASSERT_TRUE(behind->tabStrip().labelsEnabled());

    // The toggle and segment 2 of the title size picker, which the checks tie to TitleSize::large,
    // must both reach the two windows with no reopen.
    QTest::mouseClick(pane.labelsToggle(), Qt::LeftButton);
    QTest::mouseClick(pane.titleSizePicker()->segment(2), Qt::LeftButton);
    for (app::MainWindow *window : {front.data(), behind.data()}) {
        EXPECT_FALSE(window->tabStrip().labelsEnabled());
        EXPECT_EQ(window->tabStrip().titleSize(), TitleSize::large);
    }
    // A second click turns the labels back on, and again in the window behind.
    QTest::mouseClick(pane.labelsToggle(), Qt::LeftButton);
    EXPECT_TRUE(behind->tabStrip().labelsEnabled());
    for (app::MainWindow *window : {front.data(), behind.data()})
        window->close();
}

TEST_F(SettingsPanesWindow, TerminalChoicesChangeEveryOpenTabAtOnce)
{
    app::Application application;
    application.ask = [](const CloseConfirmation &, QWidget *) { return true; };
    QPointer<app::MainWindow> window = application.openWindow();
    Workspace &workspace = application.registry().primary();
    // A second tab is opened, so one tab sits behind the current one.
    workspace.newTab();
    ASSERT_EQ(workspace.tabs().size(), 2u);
    std::vector<TerminalTab *> tabs;
    for (const auto &tab : workspace.tabs()) {
        tabs.push_back(tab);
        // Both shells must reach their prompt before the choices change.
        ASSERT_TRUE(waitForPrompt(tab->session())) << viewText(tab->session()).toStdString();
    }

    CursorSettingsView pane(CursorPreferences::shared(), RenderingPreferences::shared(), BlockPreferences::shared(),
                            ThemeStore::shared());
    pane.show();
    // The checks tie segment 1 of the shape picker to a blinking bar, and segment 2 of the
    // rendering picker to CPU rendering; the toggle turns the blocks off.
    QTest::mouseClick(pane.shapePicker()->segment(1), Qt::LeftButton);
    QTest::mouseClick(pane.blocksToggle(), Qt::LeftButton);
    QTest::mouseClick(pane.renderingPicker()->segment(2), Qt::LeftButton);
    for (TerminalTab *tab : tabs) {
        EXPECT_EQ(caretStyle(*tab), engine::CaretStyle::BlinkingBar);
        EXPECT_FALSE(tab->session().blocksEnabled());
        EXPECT_EQ(tab->session().terminalView()->chosenRendering(), TerminalRendering::cpu);
    }
    // End moves the blink picker to its last choice, which turns BlinkingBar into SteadyBar in
    // every tab.
    pane.blinkPicker()->setFocus();
    QTest::keyClick(pane.blinkPicker(), Qt::Key_End);
    for (TerminalTab *tab : tabs)
        EXPECT_EQ(caretStyle(*tab), engine::CaretStyle::SteadyBar);
    // The terminals shown say what draws them.
    ASSERT_TRUE(waitUntil([&] { return RenderingPreferences::shared().outcome().has_value(); }));
    // The status shown in the pane must be the summary of the outcome the preferences report.
    EXPECT_EQ(pane.renderingStatus()->content().text, RenderingPreferences::shared().outcome()->summary());

    // A command still runs in both, with the blocks off.
    for (TerminalTab *tab : tabs) {
        // The shell expands $((40+2)) to 42, so finding "pronto-42" proves the command ran, since
        // the typed text itself holds no 42.
        ASSERT_TRUE(bool(tab->session().submit(QStringLiteral("echo pronto-$((40+2))"))));
        EXPECT_TRUE(waitUntil([&] { return viewText(tab->session()).contains("pronto-42"); }, kShellTimeoutMs));
    }
    // Closing the window at the end is accepted by the stub.
    window->close();
}

} // namespace
