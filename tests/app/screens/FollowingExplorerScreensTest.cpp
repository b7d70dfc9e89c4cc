// The explorer that follows a typed ssh, on a real X server in the dark and
// the light theme: beside a local tab whose shell went to a local sshd,
// listing the remote folder, then the notice of a further host.
#include "app/screens/XServer.h"

#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Explorer/RemoteContextExplorerView.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/ThemeScope.h"
#include "Workspace/Workspace.h"
#include "app/MainWindow.h"
#include "app/TypedSshFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class FollowingExplorerScreens : public TypedSshFixture
{
protected:
    void SetUp() override
    {
        TypedSshFixture::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        startServerAndApplication(QStringLiteral("ovix-follow-screen-"));
    }
    void TearDown() override
    {
        m_application.reset();
        m_aliasFile.reset();
        ThemeStore::shared().useAutomatic();
        TypedSshFixture::TearDown();
    }

    static QRect area(const QWidget &widget)
    {
        return {widget.mapToGlobal(QPoint(0, 0)) - widget.window()->frameGeometry().topLeft(), widget.size()};
    }

    QTemporaryDir m_runtime;
};

TEST_F(FollowingExplorerScreens, ALocalTabFollowingItsSshAndTheNestedNotice)
{
    const PatientRemoteWaits patience;
    QTemporaryDir files(QStringLiteral("/tmp/ovix-follow-screen-XXXXXX"));
    ASSERT_TRUE(files.isValid());
    const QString root = QDir(files.path()).canonicalPath();
    for (const char *name : {"docs", "logs", "src"})
        ASSERT_TRUE(QDir(root).mkdir(QString::fromLatin1(name)));

    app::MainWindow &window = *m_application->openWindow();
    window.move(0, 0);
    window.resize(1200, 760);
    TerminalSession &session = *window.session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
    ASSERT_TRUE(session.submit(QStringLiteral("ssh ") + m_alias));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext().has_value(); }))
        << viewText(session).toStdString();
    ASSERT_TRUE(session.submit(QStringLiteral("cd ") + root));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext()->cwd == root; }));
    window.workspace().setShowExplorer(true);
    RemoteContextExplorerView *view = window.contextExplorer();
    ASSERT_TRUE(view);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == root; }));

    const QString themes[] = {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")};
    for (const QString &theme : themes) {
        SCOPED_TRACE(theme.toStdString());
        ThemeStore::shared().useFixed(theme);
        view->setContext(*session.remoteContext());
        const ThemeTokens tokens = ThemeScope::tokensFor(view);
        const QColor chrome = toQColor(tokens.chrome);
        const QColor accent = toQColor(tokens.accent);
        const QColor secondary = toQColor(tokens.textSecondary);

        // A list view lays its rows out on a timer of its own after a new
        // theme redraws them; the picture waits for the three rows.
        QListView *rows = view->listView();
        ASSERT_TRUE(drive([&] {
            return rows->model()->rowCount() == 3 && !rows->visualRect(rows->model()->index(2, 0)).isEmpty();
        }));
        const QImage following = xserver::shoot(window, QStringLiteral("follow-listing-") + theme);
        const QRect column = area(*view);
        EXPECT_GT(column.width(), 150);
        // The column is the chrome, under every row of the list.
        const QRect below(column.left() + 8, area(*view->listView()).bottom() - 30, column.width() - 16, 20);
        EXPECT_EQ(xserver::countNear(following, below, chrome), below.width() * below.height());
        // Three folders: three accent symbols at the rows' start.
        const QRect list = area(*view->listView());
        const QRect symbols(list.left(), list.top(), 40, 120);
        EXPECT_GT(xserver::countNear(following, symbols, accent, 24), 30);
        // The header's title is in the secondary text colour.
        const QRect title = area(*view->titleLabel());
        EXPECT_GT(xserver::countNear(following, title, secondary, 24), 20);

        // A shell further on: the notice, its branch symbol in the secondary
        // colour, and the three buttons off.
        RemoteContext nested = *session.remoteContext();
        nested.isNested = true;
        view->setContext(nested);
        const QImage notice = xserver::shoot(window, QStringLiteral("follow-nested-") + theme);
        EXPECT_EQ(view->shownContent(), static_cast<QWidget *>(view->nestedView()));
        const QRect content = area(*view->nestedView());
        EXPECT_GT(xserver::countNear(notice, content, secondary, 24), 60);
        EXPECT_EQ(xserver::countNear(notice, content, accent, 8), 0) << "no folder symbols behind the notice";
        EXPECT_FALSE(view->refreshButton()->isEnabled());
        EXPECT_FALSE(view->parentButton()->isEnabled());
        EXPECT_FALSE(view->changeDirectoryButton()->isEnabled());
    }
}

} // namespace
