// Every "Menu › Item" path the README quotes leads somewhere real: a menu of
// the window's bar, the input bar's "Ferramentas" menu, or a pane of the
// settings window. The README is read as it stands, so it cannot drift from
// the menus again. And what it says of the "Blocos" menu's moves holds: off
// before the first command, on once there is a block.
#include "app/MainWindow.h"

#include "UI/Composer/ToolsMenu.h"
#include "UI/Settings/SettingsNavigation.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// The quoted paths of the README, line breaks inside a quote read as blanks.
QList<QStringList> quotedMenuPaths()
{
    QFile file(QStringLiteral(OVIX_README));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    QList<QStringList> paths;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+ › [^\"]+)\""));
    for (auto match = quoted.globalMatch(text); match.hasNext();)
        paths.append(match.next().captured(1).split(QStringLiteral(" › ")));
    return paths;
}

QString plain(QString title)
{
    return title.remove(u'&');
}

// The action a path names under `actions`, going into submenus.
bool reaches(const QList<QAction *> &actions, QStringList rest)
{
    const QString wanted = rest.takeFirst();
    for (QAction *action : actions) {
        if (plain(action->text()) != wanted)
            continue;
        if (rest.isEmpty())
            return true;
        if (action->menu() && reaches(action->menu()->actions(), rest))
            return true;
    }
    return false;
}

class ReadmeMenus : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        finishFirstSteps();
    }
};

TEST_F(ReadmeMenus, EveryPathTheReadmeQuotesExists)
{
    const QList<QStringList> paths = quotedMenuPaths();
    // The README quotes menu paths throughout; none found means it was not read.
    ASSERT_GE(paths.size(), 5);

    app::Application application;
    app::MainWindow &window = *application.openWindow();
    ASSERT_TRUE(window.session() && waitForPrompt(*window.session()));

    QList<QAction *> menus = window.menuBar()->actions();
    const QList<ToolsMenu *> tools = window.findChildren<ToolsMenu *>();
    ASSERT_FALSE(tools.isEmpty());
    QStringList panes;
    for (const SettingsSelection::PaneItem &pane : SettingsSelection::applicationPanes())
        panes.append(pane.title);

    for (const QStringList &path : paths) {
        const QString joined = path.join(QStringLiteral(" › "));
        const QString first = path.first();
        if (first == QStringLiteral("Ferramentas")) {
            EXPECT_TRUE(reaches(tools.first()->menu()->actions(), path.mid(1))) << joined.toStdString();
        } else if (first == QStringLiteral("Ajustes")) {
            EXPECT_TRUE(path.size() == 2 && panes.contains(path.at(1))) << joined.toStdString();
        } else {
            EXPECT_TRUE(reaches(menus, path)) << joined.toStdString();
        }
    }
}

TEST_F(ReadmeMenus, TheBlockMovesAreOffBeforeTheFirstCommand)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    TerminalSession &session = *window.session();
    ASSERT_TRUE(waitForPrompt(session));
    // The prompt is tracked already: a block waiting for its command.
    ASSERT_TRUE(drive([&] { return !session.blocks().isEmpty(); }));

    QList<QAction *> moves;
    for (QAction *top : window.menuBar()->actions()) {
        if (plain(top->text()) != QStringLiteral("Blocos") || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == QStringLiteral("Bloco anterior") || action->text() == QStringLiteral("Próximo bloco"))
                moves << action;
        }
    }
    ASSERT_EQ(moves.size(), 2);
    for (QAction *move : moves)
        EXPECT_FALSE(move->isEnabled()) << move->text().toStdString();

    ASSERT_TRUE(session.submit(QStringLiteral("true")));
    ASSERT_TRUE(drive([&] {
        for (const Block &block : session.blocks()) {
            if (block.isFinished() && block.command == QStringLiteral("true"))
                return true;
        }
        return false;
    }));
    for (QAction *move : moves)
        EXPECT_TRUE(move->isEnabled()) << move->text().toStdString();
}

} // namespace
