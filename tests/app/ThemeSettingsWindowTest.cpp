// The way into the "Temas" pane from a window, and the pane's choice
// reaching every open window.
#include "app/MainWindow.h"

#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/ThemeSettingsView.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/ThemeMenuButton.h"
#include "app/Application.h"
#include "app/FirstSteps.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <optional>
#include <vector>

using namespace ovix;
using namespace ovix::test;

namespace {

// Shares one SettingsNavigation and one ThemeStore across tests, so both are put back to neutral
// on each side of a test.
class ThemeSettingsWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        finishFirstSteps();
        // Clears any pane left requested, so every test starts with none.
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
    }
    void TearDown() override
    {
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
        // Returns the shared store to the automatic theme, so a theme fixed by this test does not
        // carry into later tests.
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }
};

// Looks for the entry by the menu's and the item's visible text, and gives null when either is
// missing.
QAction *viewMenuThemesEntry(app::MainWindow &window)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (top->text() != QStringLiteral("Visualizar") || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("Ajustes de temas…"))
                return action;
        }
    }
    return nullptr;
}

// Both entries ask for "Temas" before the window opens, whatever pane was
// asked for before.
TEST_F(ThemeSettingsWindow, BothThemeSettingsEntriesOpenTheThemesPane)
{
    app::Application application;
    std::vector<std::optional<SettingsSelection>> requested;
    // Replaces the real opening of settings: each open records the pane that was requested at that
    // moment.
    application.openSettings = [&requested] { requested.push_back(SettingsNavigation::shared().takeRequestedPane()); };
    app::MainWindow &window = *application.openWindow();
    auto *themeMenu = window.findChild<ThemeMenuButton *>();
    ASSERT_TRUE(themeMenu);
    QAction *viewEntry = viewMenuThemesEntry(window);
    ASSERT_TRUE(viewEntry);
    EXPECT_FALSE(viewEntry->menu()) << "one item, no list of themes";
    EXPECT_TRUE(viewEntry->isEnabled());

    // The toolbar entry runs both before and after the menu entry. Before each trigger the request
    // is set to updates, so each entry has to overwrite a request that is already there.
    for (QAction *entry : {themeMenu->settingsAction(), viewEntry, themeMenu->settingsAction()}) {
        SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::updates);
        requested.clear();
        entry->trigger();
        // Each trigger must open settings exactly once.
        ASSERT_EQ(requested.size(), 1u);
        EXPECT_EQ(requested.front(), std::optional(SettingsSelection(SettingsSelection::Kind::themes)));
    }
    window.session()->terminate();
}

TEST_F(ThemeSettingsWindow, ACardClickRecoloursEveryOpenWindowAtOnce)
{
    app::Application application;
    app::MainWindow &first = *application.openWindow();
    app::MainWindow &second = *application.openWindow();
    ThemeStore &store = ThemeStore::shared();
    // Starts from a fixed theme other than both of those clicked, so each click is a real change.
    store.useFixed(QStringLiteral("ovix-dark"));
    ThemeSettingsView pane(store);
    pane.resize(600, 700);
    pane.show();

    for (const QString &id : {QStringLiteral("papel"), QStringLiteral("brasa")}) {
        SCOPED_TRACE(id.toStdString());
        ThemePreviewCard *card = pane.card(id);
        ASSERT_TRUE(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        const ThemeTokens wanted(*store.theme(id));
        // Checked straight after the click with no event-loop turn, so both windows must be
        // recoloured synchronously.
        for (app::MainWindow *window : {&first, &second})
            EXPECT_EQ(ThemeScope::tokensFor(window), wanted) << "without waiting";
        EXPECT_EQ(card->role(), ThemePreviewCard::Role::inUse);
    }
    first.session()->terminate();
    second.session()->terminate();
}

} // namespace
