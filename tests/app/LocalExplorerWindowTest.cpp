// The local explorer in a real window over real shells: its change-folder
// button moves the shell into folders whose names a shell would otherwise
// read as code, and the folder the shell then reports is the one the panel
// shows; a name no editor may type is refused with a notice and nothing is
// typed.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/ShellWindows.h"

#include "Explorer/ExplorerNames.h"
#include "Permissions/PermissionsModel.h"
#include "Shell/TerminalSessionError.h"
#include "Terminal/SessionFixture.h"
#include "UI/Explorer/FileExplorerView.h"
#include "UI/Explorer/RemoteFileExplorerView.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QDir>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// The helpers reach the explorer's widgets through the window's widget tree, by visibility,
// accessible name or object name.
class LocalExplorerWindow : public ShellWindowFixture
{
protected:
    // Opens a window on `shell` with the explorer shown and waits for it to become active. A
    // failed wait is only a non-fatal failure, so the window is still returned.
    app::MainWindow &openWindow(const QString &shell)
    {
        app::MainWindow &window = openShellWindow(*m_application, shell);
        window.workspace().setShowExplorer(true);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    // More than one FileExplorerView can exist at once, since a replaced panel lingers until it is
    // deleted, so only a visible one counts. Returns null when none is visible, as when the remote
    // explorer is shown instead.
    static FileExplorerView *panel(app::MainWindow &window)
    {
        for (FileExplorerView *view : window.findChildren<FileExplorerView *>()) {
            if (view->isVisible())
                return view;
        }
        return nullptr;
    }

    // Found by its accessible name: the button whose click types the cd into the shell.
    static QToolButton *changeFolderButton(FileExplorerView &view)
    {
        for (QToolButton *button : view.findChildren<QToolButton *>()) {
            if (button->accessibleName() == QLatin1String("Ir para esta pasta no terminal"))
                return button;
        }
        return nullptr;
    }

    // The folder menu button, whose tooltip carries the folder as ExplorerNames shows it.
    static QToolButton *folderButton(FileExplorerView &view)
    {
        return view.findChild<QToolButton *>(QStringLiteral("explorerFolderMenu"));
    }
};

// Runs the same tests once for each shell path given as the parameter.
class LocalExplorerShells : public LocalExplorerWindow, public ::testing::WithParamInterface<const char *>
{
protected:
    app::MainWindow &openWindow() { return LocalExplorerWindow::openWindow(QString::fromLatin1(GetParam())); }
};

TEST_F(LocalExplorerWindow, AnSSHProfileTabShowsTheRemoteExplorerAndALocalTabAFreshLocalOne)
{
    app::MainWindow &window = openWindow(QStringLiteral("/bin/bash"));
    Workspace &workspace = window.workspace();
    TerminalTab &local = *workspace.selectedTab();
    ASSERT_TRUE(waitForPrompt(local.session())) << viewText(local.session()).toStdString();
    QPointer<FileExplorerView> first = panel(window);
    ASSERT_TRUE(first);
    EXPECT_EQ(&first->tab(), &local);

    // A fresh id and an ssh target with surrounding spaces. The test expects saveProfile to return
    // a false value, so the profile exists before a tab opens on it.
    Profile remote = Workspace::defaultProfile();
    remote.id = QUuid::createUuid();
    remote.name = QStringLiteral("servidor");
    remote.sshTarget = QStringLiteral("  usuario@127.0.0.1 ");
    ASSERT_FALSE(workspace.saveProfile(remote));
    workspace.newTab(remote.id);
    ASSERT_NE(workspace.selectedTab(), &local);
    ASSERT_TRUE(window.remoteExplorer());
    EXPECT_TRUE(window.remoteExplorer()->isVisible());
    EXPECT_FALSE(panel(window)) << "the remote explorer wins over the local one";

    // On the way back to the local tab, the remote explorer hides and a new local panel is built
    // rather than the first one returning.
    workspace.selectTab(local.id());
    EXPECT_FALSE(window.remoteExplorer()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return panel(window) != nullptr; }));
    FileExplorerView *second = panel(window);
    EXPECT_EQ(&second->tab(), &local);
    EXPECT_NE(second, first.data());
    // The panel it replaced goes with its loader.
    ASSERT_TRUE(waitUntil([&] {
        // Runs pending deferred deletions so the QPointer to the replaced panel can turn null;
        // otherwise the wait could spin on a panel not yet deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
}

TEST_P(LocalExplorerShells, TheChangeFolderButtonMovesTheShellIntoAwkwardNames)
{
    app::MainWindow &window = openWindow();
    TerminalTab &tab = *window.workspace().selectedTab();
    TerminalSession &session = tab.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    FileExplorerView *view = panel(window);
    ASSERT_TRUE(view) << "a local tab at its prompt shows the local explorer";
    EXPECT_FALSE(window.remoteExplorer() && window.remoteExplorer()->isVisible());
    QToolButton *button = changeFolderButton(*view);
    ASSERT_TRUE(button);

    // Each name would run, split or end the command were it not quoted.
    const QStringList names{QStringLiteral("with space"),       QStringLiteral("it's here"),
                            QStringLiteral("$(echo nope)"),     QStringLiteral("`echo nope`"),
                            QStringLiteral("one;two"),          QStringLiteral("line\nfeed"),
                            QStringLiteral("ação çedilha ñ ü"), QStringLiteral("\"double\" \\ & | * ? !x")};
    // Each name gets its own folder under work. After the loop, no folder named "nope" may exist
    // under work.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = homePath(QStringLiteral("work/") + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        tab.showInExplorer(folder);
        // The failure text reads the button as enabled only when the explorer shows a folder away
        // from the shell's and the shell sits at its prompt.
        ASSERT_TRUE(drive([&] { return button->isEnabled(); }, kShellTimeoutMs))
            << "away from the shell at its prompt: " << button->toolTip().toStdString();
        // The folder bar shows a newline escaped; the cd takes the real name.
        EXPECT_EQ(folderButton(*view)->toolTip(), ExplorerNames::shown(folder));
        button->click();
        // Success needs both the shell's reported folder and a return to the prompt, which shows
        // the cd ran to completion as one command.
        ASSERT_TRUE(drive([&] {
            return session.workingDirectory() == folder && session.presentation() == TerminalPresentation::prompt;
        }, kShellTimeoutMs)) << "shell at " << session.workingDirectory().toStdString() << "\n"
                             << viewText(session).toStdString();
        EXPECT_EQ(session.workingDirectory(), folder);
        EXPECT_EQ(tab.explorerRoot(), folder);
        // Once the shell is in the folder shown, the button goes disabled again, and no notice may
        // appear for any of these names.
        ASSERT_TRUE(drive([&] { return !button->isEnabled(); }, kShellTimeoutMs))
            << "the shell is in the folder shown";
        EXPECT_FALSE(window.workspace().visibleNotice());
    }
    EXPECT_FALSE(QFileInfo::exists(homePath(QStringLiteral("work/nope"))));
}

TEST_P(LocalExplorerShells, AFolderNamedWithEscapeIsRefusedAndNothingIsTyped)
{
    app::MainWindow &window = openWindow();
    TerminalTab &tab = *window.workspace().selectedTab();
    TerminalSession &session = tab.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    FileExplorerView *view = panel(window);
    ASSERT_TRUE(view);
    QToolButton *button = changeFolderButton(*view);
    ASSERT_TRUE(button);

    // Kept to prove later that the refused click left the shell where it was.
    const QString before = session.workingDirectory();
    const QString folder = homePath(QStringLiteral("work/esc\x1b[31mred"));
    ASSERT_TRUE(QDir().mkpath(folder));
    tab.showInExplorer(folder);
    ASSERT_TRUE(drive([&] { return button->isEnabled(); }, kShellTimeoutMs));
    button->click();

    // The notice is read right after the click with no waiting, so the refusal happens before
    // anything reaches the shell.
    const auto notice = window.workspace().visibleNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, errorDescription(TerminalSessionError::invalidCommand));
    EXPECT_EQ(session.presentation(), TerminalPresentation::prompt);
    // The composer stays empty as well: nothing is left half-typed for the user.
    EXPECT_TRUE(tab.terminalComposer().text().isEmpty());
    // The next command runs as the first thing the shell reads.
    ASSERT_TRUE(session.submit(QStringLiteral("echo marker-$((6*7))")));
    ASSERT_TRUE(drive([&] {
        return session.presentation() == TerminalPresentation::prompt
            && viewText(session).contains(QStringLiteral("marker-42"));
    }, kShellTimeoutMs)) << viewText(session).toStdString();
    EXPECT_EQ(session.workingDirectory(), before);
    // No "cd " anywhere in the terminal text, so no part of the refused command was ever shown or
    // typed.
    EXPECT_FALSE(viewText(session).contains(QStringLiteral("cd "))) << viewText(session).toStdString();
}

// Test names use the shell's base name; for example, "/bin/zsh" gives "zsh".
INSTANTIATE_TEST_SUITE_P(Shells, LocalExplorerShells, ::testing::Values("/bin/bash", "/bin/zsh"),
                         [](const auto &info) { return QFileInfo(QString::fromLatin1(info.param)).baseName().toStdString(); });

} // namespace
