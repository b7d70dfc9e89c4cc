// The window around the terminal takes the theme's appearance: with a dark
// theme its menu bar, status line and command field are dark too.
#include "app/MainWindow.h"

#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/AssistantToggle.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/ThemeMenuButton.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>

using namespace ovix;
using namespace ovix::test;

namespace {

// Keeps first steps done so a window opens straight to a terminal tab, and restores the automatic
// theme afterwards.
class ThemedWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        finishFirstSteps();
    }
    void TearDown() override
    {
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }
};

// The colour of a widget's own background, as painted.
QColor paintedBackground(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    // Reads one pixel, three in from the right edge at half height. The result is whatever is
    // painted at that spot.
    return image.pixelColor(image.width() - 3, image.height() / 2);
}

TEST_F(ThemedWindow, MenuBarStatusLineAndInputBarFollowTheTheme)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    QMenuBar *menuBar = window.menuBar();
    ASSERT_TRUE(window.tabContent());
    QWidget *status = window.tabContent()->statusLine();
    QWidget *editor = window.tabContent()->composer()->hosted();
    ASSERT_TRUE(status && editor);
    const QList<QMenu *> menus = menuBar->findChildren<QMenu *>();
    ASSERT_FALSE(menus.isEmpty());

    ThemeStore &store = ThemeStore::shared();
    // Goes back to dark after light, so the test also checks switching away from a theme already
    // applied, not just the first one applied.
    for (const QString &id : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light"), QStringLiteral("ovix-dark")}) {
        SCOPED_TRACE(id.toStdString());
        store.useFixed(id);
        ASSERT_EQ(store.current().id, id);
        const bool dark = store.current().isDark();
        for (QWidget *widget : {static_cast<QWidget *>(menuBar), status, editor}) {
            SCOPED_TRACE(widget->metaObject()->className());
            // A lightness below 128 counts as dark; the painted fill must agree with the theme's
            // own isDark.
            EXPECT_EQ(paintedBackground(widget).lightness() < 128, dark)
                << paintedBackground(widget).name().toStdString();
            // The text must be the opposite: light on dark and dark on light, read from each
            // widget's foreground role.
            const QColor text = widget->palette().color(widget->foregroundRole());
            EXPECT_EQ(text.lightness() > 128, dark) << "readable text";
        }
        // The menus are checked through their palettes without being opened.
        for (QMenu *menu : menus)
            EXPECT_EQ(menu->palette().color(QPalette::Window).lightness() < 128, dark) << "menus open in it too";
    }
    window.session()->terminate();
}

// The toolbar's theme control and assistant toggle stand in their order and
// draw their symbols in the theme's text colour on the window's tinted fill.
TEST_F(ThemedWindow, ToolbarControlsStandInOrderOnTheTintedFill)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    auto *toolBar = window.findChild<QToolBar *>();
    ASSERT_TRUE(toolBar);
    QList<QWidget *> order;
    for (QAction *action : toolBar->actions()) {
        // Hidden actions and actions without a widget are left out, so order lists only what the
        // toolbar shows.
        if (QWidget *widget = toolBar->widgetForAction(action); widget && action->isVisible())
            order << widget;
    }
    auto *themeMenu = window.findChild<ThemeMenuButton *>();
    auto *toggle = window.findChild<AssistantToggle *>();
    ASSERT_TRUE(themeMenu && toggle);
    EXPECT_EQ(order.last(), toggle) << "the assistant toggle ends the toolbar";
    const qsizetype themeAt = order.indexOf(themeMenu);
    // These two checks come first so the at() calls on either side of the theme control stay
    // within the list.
    ASSERT_GT(themeAt, 0);
    ASSERT_LT(themeAt + 1, order.size());
    EXPECT_EQ(qobject_cast<QToolButton *>(order.at(themeAt - 1))->text(), QStringLiteral("Nova aba"));
    EXPECT_EQ(qobject_cast<QToolButton *>(order.at(themeAt + 1))->text(), QStringLiteral("Ajustes"));
    EXPECT_EQ(qobject_cast<QToolButton *>(order.at(themeAt + 1))->toolTip(), QStringLiteral("Ajustes · Ctrl+,"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Mostrar ou ocultar o Assistente · Ctrl+Shift+J"));
    for (QAction *action : toolBar->actions())
        EXPECT_NE(action->text(), QStringLiteral("Assistente")) << "the toggle replaces the plain action";

    // A blue window colour gives the toolbar a tint, so the expected fill is LabelPalette's
    // toolbar colour for blue.
    window.workspace().setWindowColor(LabelColor::blue);
    ThemeStore &store = ThemeStore::shared();
    for (const QString &id : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")}) {
        SCOPED_TRACE(id.toStdString());
        store.useFixed(id);
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        ASSERT_EQ(tokens.isDark, store.current().isDark());
        const QColor fill = toQColor(LabelPalette{tokens}.toolbar(LabelColor::blue));
        const QColor ink = toQColor(tokens.textPrimary);
        for (QWidget *control : {static_cast<QWidget *>(themeMenu), static_cast<QWidget *>(toggle)}) {
            SCOPED_TRACE(control->metaObject()->className());
            const QImage image = control->grab().toImage();
            // The pixel at (1, 1) is taken as the control's background.
            EXPECT_EQ(image.pixelColor(1, 1), fill);
            // The symbol's strokes: antialiased, but their middles come close
            // to the ink.
            auto distance = [](const QColor &a, const QColor &b) {
                // Sums the red, green and blue differences, which gives 0 to 765.
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            // A pixel counts as ink when it is within a quarter of the fill's distance to the ink.
            // With fill and ink 400 apart, a pixel under 100 from the ink qualifies, which allows
            // for antialiased edges.
            bool inked = false;
            for (int x = 0; x < image.width() && !inked; ++x) {
                for (int y = 0; y < image.height() && !inked; ++y)
                    inked = distance(image.pixelColor(x, y), ink) * 4 < distance(fill, ink);
            }
            EXPECT_TRUE(inked);
        }
    }
    window.session()->terminate();
}

} // namespace
