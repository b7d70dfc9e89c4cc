// The first-run sheet in real main windows: the first window of a fresh
// profile shows it, a second window does not, "Concluir" ends it for good,
// and the terminal keeps working underneath.
#include "app/MainWindow.h"

#include "Permissions/PermissionsModel.h"
#include "Platform/UserDefaults.h"
#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/OnboardingView.h"
#include "UI/Settings/SettingsView.h"
#include "app/Application.h"

#include "Terminal/SessionFixture.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

using namespace ovix;
using namespace ovix::test;

namespace {

class OnboardingWindow : public SessionEnvironment
{
protected:
    // A fresh profile, and a shared model that carries no onboarding of an
    // earlier test.
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        UserDefaults::reopenStandard();
        PermissionsModel::shared().finishOnboarding();
        UserDefaults::standard().remove(PermissionsModel::onboardingCompletedVersionKey);
    }
    void TearDown() override
    {
        PermissionsModel::shared().finishOnboarding();
        UserDefaults::reopenStandard();
        SessionEnvironment::TearDown();
    }

    // The sheets on screen over `window`; a closed one may wait for deletion.
    static QList<OnboardingView *> sheets(const QWidget &window)
    {
        QList<OnboardingView *> shown = window.findChildren<OnboardingView *>();
        shown.removeIf([](const OnboardingView *sheet) { return !sheet->isVisible(); });
        return shown;
    }
    // The one sheet over `window`, once the window is on screen.
    static OnboardingView *waitForSheet(const QWidget &window)
    {
        waitUntil([&] { return !sheets(window).isEmpty(); });
        const QList<OnboardingView *> shown = sheets(window);
        return shown.size() == 1 ? shown.front() : nullptr;
    }
};

TEST_F(OnboardingWindow, TheFirstWindowShowsTheOnlySheetAndConcludeEndsItForGood)
{
    app::Application application;
    app::MainWindow &first = *application.openWindow();
    app::MainWindow &second = *application.openWindow();
    ASSERT_NE(waitForSheet(first), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_TRUE(sheets(second).isEmpty());
    OnboardingView &sheet = *sheets(first).front();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::NonModal);
    EXPECT_EQ(PermissionsModel::shared().onboardingOwner(), qint64(first.winId()));

    sheet.flow().setIndex(2);
    sheet.primaryButton().click();
    EXPECT_EQ(UserDefaults::standard().value(PermissionsModel::onboardingCompletedVersionKey), QVariant(1));
    EXPECT_FALSE(PermissionsModel::shared().onboardingRequested());
    EXPECT_TRUE(sheets(first).isEmpty());

    // The terminal under it works.
    TerminalSession &session = *first.session();
    ASSERT_TRUE(waitForPrompt(session));

    // A later window of the same profile shows nothing.
    app::MainWindow &third = *application.openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sheets(third).isEmpty());
}

TEST_F(OnboardingWindow, ClosingTheOwnerHandsTheSheetToAnotherWindow)
{
    app::Application application;
    app::MainWindow *first = application.openWindow();
    app::MainWindow &second = *application.openWindow();
    ASSERT_NE(waitForSheet(*first), nullptr);
    // The window goes as a closed window finally does.
    delete first;
    ASSERT_NE(waitForSheet(second), nullptr);
    EXPECT_EQ(PermissionsModel::shared().onboardingOwner(), qint64(second.winId()));
}

// A profile through the first steps shows no sheet until the steps are asked
// for again, as the Permissões pane does; then the window shows them.
TEST_F(OnboardingWindow, AFinishedProfileShowsTheStepsOnlyWhenAskedAgain)
{
    PermissionsModel::shared().finishOnboarding();
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sheets(window).isEmpty());
    PermissionsModel::shared().showOnboardingAgain();
    ASSERT_NE(waitForSheet(window), nullptr);
    EXPECT_EQ(PermissionsModel::shared().onboardingOwner(), qint64(window.winId()));
}

// The sheet holds only the window's content: the terminal behind it is out
// of reach, while the menus and the settings window's keys still work, as
// its last page sends the user to "Ajustes".
TEST_F(OnboardingWindow, TheSettingsWindowOpensByItsKeysWhileTheSheetShows)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    ASSERT_NE(waitForSheet(window), nullptr);
    OnboardingView &sheet = *sheets(window).front();
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_FALSE(window.centralWidget()->isEnabled());
    // The toolbar too: its window-name button would take the keys of a
    // window clicked behind the sheet.
    for (const QToolBar *bar : window.findChildren<QToolBar *>())
        EXPECT_FALSE(bar->isEnabled());
    EXPECT_TRUE(window.menuBar()->isEnabled());

    // The window, activated again, hands the keyboard to its sheet.
    window.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &sheet; }));

    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(application.settingsWindow(), nullptr);
    EXPECT_TRUE(application.settingsWindow()->isVisible());
    // The sheet stays where it was, on the same step.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.flow().index(), 0);
    application.settingsWindow()->hide();

    // Once it ends, the terminal is back and works.
    sheet.flow().setIndex(2);
    sheet.primaryButton().click();
    EXPECT_TRUE(sheets(window).isEmpty());
    EXPECT_TRUE(window.centralWidget()->isEnabled());
    for (const QToolBar *bar : window.findChildren<QToolBar *>())
        EXPECT_TRUE(bar->isEnabled());
    ASSERT_TRUE(waitForPrompt(*window.session()));
}

} // namespace
