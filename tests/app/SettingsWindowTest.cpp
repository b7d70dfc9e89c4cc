// The places that open the settings window: one window for the application,
// raised when open, on the pane a view asked for; the history search opens
// it on "Autocompletar", and what it searches for stays when the window
// moves to another workspace; the update check follows the updater.
#include "app/MainWindow.h"

#include "History/HistoryStore.h"
#include "UI/History/AutocompleteHistoryList.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/SettingsView.h"
#include "Updates/AppUpdater.h"
#include "Workspace/CloseConfirmation.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

class SettingsWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        finishFirstSteps();
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
    }
    void TearDown() override
    {
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
        SessionEnvironment::TearDown();
    }

    static QAction *item(QMenuBar *bar, const QString &menu, const QString &title)
    {
        for (QAction *top : bar->actions()) {
            if (top->text() != menu || !top->menu())
                continue;
            for (QAction *action : top->menu()->actions()) {
                if (action->text() == title)
                    return action;
            }
        }
        return nullptr;
    }
};

TEST_F(SettingsWindow, OneWindowOpensOnTheRequestFromEveryPlace)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    ASSERT_TRUE(window.session() && waitForPrompt(*window.session()));
    QAction *settings = item(window.menuBar(), QStringLiteral("OVIX"), QStringLiteral("Ajustes…"));
    ASSERT_TRUE(settings);
    EXPECT_FALSE(application.settingsWindow());
    settings->trigger();
    SettingsView *view = application.settingsWindow();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(&view->workspace(), &application.registry().primary());
    const QUuid profile = window.workspace().selectedTab()->profileID();
    EXPECT_EQ(view->selection(), SettingsSelection::profile(profile));

    // Asked again: the same window, on the pane requested.
    window.workspace().setShowSettings(true);
    EXPECT_EQ(application.settingsWindow(), view);
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(SettingsSelection::Kind::account));
    application.openSettings();
    EXPECT_EQ(view->selection(), SettingsSelection(SettingsSelection::Kind::account));
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += qobject_cast<SettingsView *>(top) != nullptr;
    EXPECT_EQ(windows, 1);

    // The history search opens "Autocompletar" and gives its field the keys.
    QAction *find = item(window.menuBar(), QStringLiteral("Editar"), QStringLiteral("Buscar no histórico…"));
    ASSERT_TRUE(find);
    find->trigger();
    ASSERT_TRUE(view->autocompletePane());
    QLineEdit *search = view->autocompletePane()->historyList()->searchField();
    EXPECT_TRUE(waitUntil([&] { return view->focusWidget() == search; }));

    // Closed, then opened from the menu again: back on the tab's profile.
    view->close();
    settings->trigger();
    EXPECT_EQ(view->selection(), SettingsSelection::profile(profile));
    window.session()->terminate();
}

// The settings window follows the primary workspace. When the first window
// closes it moves to the next one, and the history search typed in
// "Autocompletar" is still there and still filters.
TEST_F(SettingsWindow, TheHistorySearchStaysWhenTheFirstWindowCloses)
{
    app::Application application;
    QPointer<app::MainWindow> first = application.openWindow();
    app::MainWindow &second = *application.openWindow();
    ASSERT_TRUE(waitForPrompt(*first->session()));
    ASSERT_TRUE(waitForPrompt(*second.session()));
    ASSERT_EQ(&application.registry().primary(), &first->workspace());

    // Two commands in the history both windows share.
    HistoryStore *store = first->workspace().historyStore();
    ASSERT_TRUE(store);
    const QUuid profile = first->workspace().selectedTab()->profileID();
    const auto recorded = std::make_shared<int>(0);
    for (const QString &command : {QStringLiteral("echo alfa"), QStringLiteral("echo beta")}) {
        store->record(CommandRecord{QUuid::createUuid(), profile, command, homePath(), QStringLiteral("local"),
                                    HistoryContext::local(), Timestamp::now(), 0},
                      [recorded](const Expected<void, HistoryError> &done) { *recorded += done.hasValue(); });
    }
    ASSERT_TRUE(drive([&] { return *recorded == 2; }));

    SettingsNavigation::shared().setRequestedPane(SettingsSelection(SettingsSelection::Kind::autocomplete));
    application.openSettings();
    SettingsView *view = application.settingsWindow();
    ASSERT_TRUE(view && view->autocompletePane());
    const auto listed = [view] {
        QStringList commands;
        if (const AutocompleteSettingsView *pane = view->autocompletePane()) {
            for (const HistoryEntry &entry : pane->history().entries())
                commands << entry.command;
        }
        commands.sort();
        return commands;
    };
    ASSERT_TRUE(drive([&] { return listed() == QStringList{QStringLiteral("echo alfa"), QStringLiteral("echo beta")}; }));
    QTest::keyClicks(view->autocompletePane()->historyList()->searchField(), QStringLiteral("alfa"));
    // The search waits for the end of the typing, on the session's clock.
    ASSERT_TRUE(drive([&] { return listed() == QStringList{QStringLiteral("echo alfa")}; }));

    first->close();
    ASSERT_TRUE(drive([&] { return &view->workspace() == &second.workspace(); }));
    AutocompleteSettingsView *pane = view->autocompletePane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->history().query(), QStringLiteral("alfa"));
    EXPECT_EQ(pane->historyList()->searchField()->text(), QStringLiteral("alfa"));
    EXPECT_TRUE(drive([&] { return pane->history().hasLoaded() && listed() == QStringList{QStringLiteral("echo alfa")}; }))
        << listed().join(u',').toStdString();
}

TEST_F(SettingsWindow, TheUpdateCheckFollowsTheUpdater)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    QAction *check = item(window.menuBar(), QStringLiteral("OVIX"), QStringLiteral("Verificar atualizações…"));
    ASSERT_TRUE(check);
    EXPECT_EQ(&application.updater(), &application.updater()) << "one updater";
    EXPECT_FALSE(application.updater().isAvailable()) << "a build without update options";
    EXPECT_FALSE(check->isEnabled());
    emit application.updater().canCheckForUpdatesChanged(true);
    EXPECT_TRUE(check->isEnabled()) << "bound to the updater's can-check state";
    if (window.session())
        window.session()->terminate();
}

// The settings window has no menus of its own: while it holds the keyboard
// the application's own keys still quit and open a window.
TEST_F(SettingsWindow, TheApplicationsKeysWorkWhileItHoldsTheKeyboard)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    // A command running: quitting asks first.
    TerminalSession *session = window.session();
    ASSERT_TRUE(session && waitForPrompt(*session));
    QWidget *bar = window.tabContent()->composer()->hosted();
    QTest::keyClicks(bar, QStringLiteral("sleep 100"));
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return session->presentation() == TerminalPresentation::foreground; },
                          kShellTimeoutMs));
    int asked = 0;
    application.ask = [&asked](const CloseConfirmation &, QWidget *) {
        ++asked;
        return false;
    };
    application.openSettings();
    SettingsView *view = application.settingsWindow();
    ASSERT_TRUE(view && QTest::qWaitForWindowActive(view));
    // From the field that has the keyboard, as a user types.
    QWidget *typing = view->focusWidget() ? view->focusWidget() : view;

    QTest::keyClick(typing, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(application.isQuitting());

    QTest::keyClick(typing, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(application.windows().size(), 2);
    for (app::MainWindow *open : application.windows()) {
        if (open->session())
            open->session()->terminate();
    }
}

} // namespace
