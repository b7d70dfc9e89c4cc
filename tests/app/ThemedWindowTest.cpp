// The window around the terminal takes the theme's appearance: with a dark
// theme its menu bar, status line and command field are dark too.
#include "app/MainWindow.h"

#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/Application.h"

#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

using namespace ovix;
using namespace ovix::test;

namespace {

class ThemedWindow : public SessionEnvironment
{
protected:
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
    return image.pixelColor(image.width() - 3, image.height() / 2);
}

TEST_F(ThemedWindow, MenuBarStatusLineAndFieldFollowTheTheme)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    QMenuBar *menuBar = window.menuBar();
    auto *status = window.findChild<QLabel *>(QStringLiteral("status"));
    ASSERT_TRUE(status);
    status->setText(QStringLiteral("estado"));
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("command"));
    ASSERT_TRUE(field);
    const QList<QMenu *> menus = menuBar->findChildren<QMenu *>();
    ASSERT_FALSE(menus.isEmpty());

    ThemeStore &store = ThemeStore::shared();
    for (const QString &id : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light"), QStringLiteral("ovix-dark")}) {
        SCOPED_TRACE(id.toStdString());
        store.useFixed(id);
        ASSERT_EQ(store.current().id, id);
        const bool dark = store.current().isDark();
        for (QWidget *widget : {static_cast<QWidget *>(menuBar), static_cast<QWidget *>(status),
                                static_cast<QWidget *>(field)}) {
            SCOPED_TRACE(widget->metaObject()->className());
            EXPECT_EQ(paintedBackground(widget).lightness() < 128, dark)
                << paintedBackground(widget).name().toStdString();
            const QColor text = widget->palette().color(widget->foregroundRole());
            EXPECT_EQ(text.lightness() > 128, dark) << "readable text";
        }
        for (QMenu *menu : menus)
            EXPECT_EQ(menu->palette().color(QPalette::Window).lightness() < 128, dark) << "menus open in it too";
    }
    window.session()->terminate();
}

} // namespace
