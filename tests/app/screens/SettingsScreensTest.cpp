// The settings window on a real X server, dark and light: on a profile its
// selected row, checked box and save button take the theme's accent; on
// "Autocompletar" the pane fills the detail beside the accent row; the text
// size stepper shows a ring once Tab reaches it.
#include "app/screens/XServer.h"

#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/Settings/FontSizeStepper.h"
#include "UI/Settings/ProfileEditorView.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/ThemeScope.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/FirstSteps.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Each test runs once per theme id given at instantiation, on top of the session environment's
// setup and teardown.
class SettingsScreens : public SessionEnvironment, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        // The runtime directory is limited to its owner, as the XDG base directory rules require
        // of `XDG_RUNTIME_DIR`.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Configuration, runtime files and the starting directory of the sessions the application
        // starts all point inside the test's home.
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        // `ThemeStore::shared()` is process-wide, so the theme is fixed before the application
        // builds any window, and TearDown puts it back to automatic.
        ThemeStore::shared().useFixed(QString::fromLatin1(GetParam()));
        // The shared navigation request is cleared so that a request left over from an earlier
        // test cannot open settings on another pane.
        SettingsNavigation::shared().setRequestedPane(std::nullopt);
        m_application = std::make_unique<app::Application>();
    }
    void TearDown() override
    {
        // The application, and so its windows, goes away before the theme is changed back and
        // before the base environment is torn down.
        m_application.reset();
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }

    static QRect area(const QWidget &widget, const QRect &inside)
    {
        // Global position minus the frame's top-left corner gives coordinates measured from the
        // frame corner. For example, a widget at global (40, 70) with the frame at (0, 0) lies at
        // (40, 70).
        return {widget.mapToGlobal(inside.topLeft()) - widget.window()->frameGeometry().topLeft(), inside.size()};
    }
    // This overload covers the whole widget; the other one places a sub-rectangle, such as a list
    // item's rect in its viewport.
    static QRect area(const QWidget &widget) { return area(widget, widget.rect()); }

    QTemporaryDir m_runtime;
    std::unique_ptr<app::Application> m_application;
};

TEST_P(SettingsScreens, TheWindowTakesTheThemesAccent)
{
    app::MainWindow &window = *m_application->openWindow();
    // The settings window is opened only after the shell's prompt is up.
    ASSERT_TRUE(window.session() && waitForPrompt(*window.session()));
    m_application->openSettings();
    SettingsView *settings = m_application->settingsWindow();
    ASSERT_TRUE(settings);
    settings->move(0, 0);
    const ThemeTokens tokens = ThemeStore::shared().tokens();
    const QColor accent = toQColor(tokens.accentFill);
    // The accent and the chrome must differ by more than 60, or the counts below could not tell
    // the accent from the background.
    ASSERT_FALSE(xserver::near(accent, toQColor(tokens.chrome), 60));
    // The style shades a selected row a little over its height.
    constexpr int kRowShade = 20;

    const QString theme = QString::fromLatin1(GetParam());
    // With no pane requested in SetUp, this first picture is the profile pane.
    const QImage profile = xserver::shoot(*settings, QStringLiteral("settings-profile-") + theme);
    QListWidget &list = *settings->sidebar()->list();
    // `visualItemRect` is in viewport coordinates, so it is placed through the viewport rather
    // than the list.
    const QRect selected = area(*list.viewport(), list.visualItemRect(list.currentItem()));
    // At least a third of the row's pixels must be near the accent. For example, a 200×30 row
    // needs 2000 of its 6000 pixels.
    EXPECT_GE(xserver::countNear(profile, selected, accent, kRowShade), selected.width() * selected.height() / 3)
        << "the selected profile's row";
    const QRect save = area(*settings->editor()->saveButton());
    // The save button uses a tolerance of 6, tighter than the row's, since no row shading applies
    // to it.
    EXPECT_GE(xserver::countNear(profile, save, accent, 6), save.width() * save.height() / 3) << "Salvar perfil";
    const QRect detail = area(*settings->editor());
    EXPECT_GE(xserver::countNear(profile, detail, toQColor(tokens.chrome), 6), detail.width() * detail.height() / 3)
        << "the form on the theme's chrome";

    // The request is made while settings is already open; the next assert expects the open window
    // to follow it at once.
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(SettingsSelection::Kind::autocomplete));
    ASSERT_TRUE(settings->autocompletePane());
    const QImage autocomplete = xserver::shoot(*settings, QStringLiteral("settings-autocomplete-") + theme);
    const QRect row = area(*list.viewport(), list.visualItemRect(list.currentItem()));
    EXPECT_EQ(list.currentItem()->text(), QStringLiteral("Autocompletar"));
    EXPECT_GE(xserver::countNear(autocomplete, row, accent, kRowShade), row.width() * row.height() / 3);
    // The same pixel is compared across the two pictures, so a row that was accent-coloured all
    // along cannot pass.
    EXPECT_FALSE(xserver::near(autocomplete.pixelColor(row.center()), profile.pixelColor(row.center()), 6))
        << "the row was not selected before";
    const QRect pane = area(*settings->autocompletePane());
    // The autocomplete pane may fall at most 20 pixels short of the detail minimum.
    EXPECT_GE(pane.width(), SettingsView::kDetailMinimum - 20);
}

TEST_P(SettingsScreens, TheTextSizeStepperShowsItHoldsTheKeyboard)
{
    // The first steps are finished here so that no first-run sheet takes the keyboard.
    finishFirstSteps();
    app::MainWindow &window = *m_application->openWindow();
    ASSERT_TRUE(window.session() && waitForPrompt(*window.session()));
    m_application->openSettings();
    SettingsView *settings = m_application->settingsWindow();
    ASSERT_TRUE(settings);
    settings->move(0, 0);
    // Tab and focus only reach widgets of the active window, so the test waits until settings is
    // active.
    settings->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == settings; }));
    FontSizeStepper &stepper = *settings->editor()->sizeStepper();
    // The ring is drawn in the colour the style's own focus frames take.
    const QColor ring = stepper.palette().color(QPalette::Highlight);
    // The ring colour must differ from the chrome, or the ring could not be told from the
    // background.
    ASSERT_FALSE(xserver::near(ring, toQColor(ThemeStore::shared().tokens().chrome), 20));
    // The band around the stepper's buttons, where the ring lies.
    const QRect outer = area(stepper);
    // The inner rect is 2 pixels in on each side. Outer count minus inner count leaves only the
    // ring-coloured pixels in that 2-pixel band.
    const QRect inner = area(stepper, stepper.rect().adjusted(2, 2, -2, -2));
    const auto ringPixels = [&](const QImage &image) {
        return xserver::countNear(image, outer, ring, 24) - xserver::countNear(image, inner, ring, 24);
    };
    // For a 100×30 stepper the perimeter is 260: a focused picture needs at least 260 ring pixels,
    // and an unfocused one fewer than 65.
    const int perimeter = 2 * (outer.width() + outer.height());

    // Reached by Tab from the field before it, as the keyboard reaches it.
    QWidget *before = stepper.previousInFocusChain();
    // This walks back along the focus chain past widgets without the Tab bit, to the one that Tab
    // leaves from to reach the stepper.
    while (before && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    ASSERT_TRUE(before);
    // TabFocusReason gives the previous widget focus the way the keyboard would.
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return before->hasFocus(); }));
    const QString theme = QString::fromLatin1(GetParam());
    const QImage without = xserver::shoot(*settings, QStringLiteral("settings-stepper-unfocused-") + theme);
    // The key goes to whatever holds focus now, so the stepper has to be reached through the real
    // Tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return stepper.hasFocus(); }));
    const QImage with = xserver::shoot(*settings, QStringLiteral("settings-stepper-focused-") + theme);
    EXPECT_GE(ringPixels(with), perimeter) << "a ring around the stepper";
    // The unfocused picture allows under a quarter of the perimeter, leaving room for the frame
    // the stepper draws anyway.
    EXPECT_LT(ringPixels(without), perimeter / 4) << "no ring before it has the keyboard";
}

// Each test in the suite runs in both the dark and the light theme.
INSTANTIATE_TEST_SUITE_P(Themes, SettingsScreens, ::testing::Values("ovix-dark", "ovix-light"));

} // namespace
