// The assistant panel on a real X server, judged by the server's pictures in
// the dark and the light theme: docked in a wide window (the terminal
// narrowed, the panel's edge line, its chrome), laid over the terminal in a
// narrow one (a shadow darkens the terminal beside it).
#include "app/screens/XServer.h"

#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Composer/AssistantPanelColumns.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/LayoutProbe.h"
#include "UI/ThemeScope.h"
#include "UI/TerminalContainerView.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/MainWindow.h"

#include <QFile>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class AssistantPanelScreens : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        m_application = std::make_unique<app::Application>();
    }
    void TearDown() override
    {
        m_application.reset();
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }

    static const QString &theme(int index)
    {
        static const QString ids[] = {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")};
        return ids[index];
    }

    // A window `width` pixels wide at the screen's corner, its shell at the
    // prompt and its assistant panel open at rest.
    app::MainWindow &openWithPanel(int width)
    {
        app::MainWindow &window = *m_application->openWindow();
        window.move(0, 0);
        window.resize(width, 800);
        EXPECT_TRUE(window.session() && waitForPrompt(*window.session()));
        window.workspace().perform(AssistantPanelAction::toggleVisibility);
        AssistantPanelColumns &columns = *window.tabContent()->centralArea();
        EXPECT_TRUE(waitUntil([&] { return columns.animation() != nullptr; }));
        if (QVariantAnimation *animation = columns.animation())
            animation->setCurrentTime(animation->duration());
        return window;
    }

    static QRect area(const QWidget &widget)
    {
        return {widget.mapToGlobal(QPoint(0, 0)) - widget.window()->frameGeometry().topLeft(), widget.size()};
    }

    QTemporaryDir m_runtime;
    std::unique_ptr<app::Application> m_application;
};

TEST_F(AssistantPanelScreens, DockedBesideANarrowedTerminal)
{
    app::MainWindow &window = openWithPanel(1400);
    AssistantPanelColumns &columns = *window.tabContent()->centralArea();
    ASSERT_EQ(columns.layout().kind, AssistantPanelLayout::Kind::docked);
    QWidget *panel = LayoutProbe::shared().widget(QStringLiteral("assistantPanel"));
    ASSERT_TRUE(panel);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        const QImage picture = xserver::shoot(window, QStringLiteral("assistant-docked-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        const QRect box = area(*panel);
        const QRect terminal = area(*window.tabContent()->terminal());
        EXPECT_EQ(terminal.right() + 1, box.left()) << "the terminal ends where the panel starts";
        EXPECT_EQ(box.width(), 420);
        // The edge line: a column of the separator colour, the chrome beside it.
        const QRect line(box.left(), box.top(), 1, box.height());
        EXPECT_GE(xserver::countNear(picture, line, toQColor(tokens.separator)), box.height() * 9 / 10);
        const QRect inside(box.left() + 20, box.bottom() - 40, box.width() - 40, 20);
        EXPECT_EQ(xserver::countNear(picture, inside, toQColor(tokens.chrome)), inside.width() * inside.height());
        // No shadow: the terminal's last columns are its own background.
        const QRect beside(box.left() - 6, box.bottom() - 40, 5, 20);
        EXPECT_EQ(xserver::countNear(picture, beside, toQColor(tokens.background)), beside.width() * beside.height());
    }
}

TEST_F(AssistantPanelScreens, LaidOverTheTerminalWithAShadow)
{
    app::MainWindow &window = openWithPanel(800);
    AssistantPanelColumns &columns = *window.tabContent()->centralArea();
    ASSERT_EQ(columns.layout().kind, AssistantPanelLayout::Kind::overlay);
    QWidget *panel = LayoutProbe::shared().widget(QStringLiteral("assistantPanel"));
    ASSERT_TRUE(panel);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        const QImage picture = xserver::shoot(window, QStringLiteral("assistant-overlay-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(&window);
        const QRect box = area(*panel);
        const QRect terminal = area(*window.tabContent()->terminal());
        EXPECT_GT(terminal.right(), box.left()) << "the terminal runs on under the panel";
        // Beside the panel, low in the terminal where no text is: darker than
        // the background, more so nearer the edge; far away, the background.
        const int y = box.bottom() - 30;
        const QColor background = toQColor(tokens.background);
        const QColor edge = picture.pixelColor(box.left() - 1, y);
        const QColor farther = picture.pixelColor(box.left() - 8, y);
        const QColor away = picture.pixelColor(box.left() - 60, y);
        EXPECT_TRUE(xserver::near(away, background)) << away.name().toStdString();
        EXPECT_LT(edge.lightness(), background.lightness() - 1) << edge.name().toStdString();
        EXPECT_LT(edge.lightness(), farther.lightness()) << farther.name().toStdString();
        EXPECT_LE(farther.lightness(), background.lightness());
        const QRect inside(box.left() + 20, box.bottom() - 40, box.width() - 40, 20);
        EXPECT_EQ(xserver::countNear(picture, inside, toQColor(tokens.chrome)), inside.width() * inside.height());
    }
}

} // namespace
