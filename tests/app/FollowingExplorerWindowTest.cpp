// The explorer beside a local tab follows the ssh typed in it, over a real
// bash or zsh tab and a real sshd: it lists the remote shell's folder,
// follows its cd, moves it with the terminal button, refuses a folder whose
// name would break out of the command, says when its own key is refused,
// and starts afresh when the tab comes back.
#include "app/MainWindow.h"

#include "app/ShellWindows.h"
#include "app/TypedSshFixture.h"

#include "Terminal/TerminalSession.h"
#include "UI/Explorer/RemoteContextExplorerView.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/UntrackedRemoteExplorerView.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class FollowingExplorerWindow : public TypedSshFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        TypedSshFixture::SetUp();
        startServerAndApplication(QStringLiteral("ovix-follow-"));
    }

    app::MainWindow &openWindow(const QString &shell)
    {
        app::MainWindow &window = openShellWindow(*m_application, shell);
        window.show();
        return window;
    }

    // Types `command` at the remote prompt and waits for the prompt that
    // reports `folder`.
    bool cdRemote(TerminalSession &session, const QString &command, const QString &folder)
    {
        if (!drive([&] { return session.isShellReady(); }) || !session.submit(command))
            return false;
        return drive([&] {
            return session.isShellReady() && session.remoteContext() && session.remoteContext()->cwd == folder;
        });
    }

    static std::optional<RemoteEntry> entryNamed(const RemoteContextExplorerView &view, const QString &name)
    {
        for (const RemoteEntry &entry : view.entries()) {
            if (entry.name == name)
                return entry;
        }
        return std::nullopt;
    }
};

TEST_P(FollowingExplorerWindow, FollowsTheTypedSshAndMovesItsShell)
{
    const PatientRemoteWaits patience;
    // The server is this machine: the folders made here are the remote ones.
    QTemporaryDir files(QStringLiteral("/tmp/ovix-follow-XXXXXX"));
    ASSERT_TRUE(files.isValid());
    const QString root = QDir(files.path()).canonicalPath();
    const QString quoted = root + QStringLiteral("/it's here");
    const QString escaped = root + QStringLiteral("/esc\x1b[201~x");
    ASSERT_TRUE(QDir().mkpath(quoted) && QDir().mkpath(escaped));

    app::MainWindow &window = openWindow(QString::fromLatin1(GetParam()));
    Workspace &workspace = window.workspace();
    TerminalTab &tab = *workspace.selectedTab();
    TerminalSession &session = tab.session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();

    // Into the server with the explorer closed; by the time it opens, the
    // key the explorer's own master would use is refused.
    ASSERT_TRUE(session.submit(QStringLiteral("ssh ") + m_alias));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext().has_value(); }))
        << session.integrationStatus().toStdString() << "\n" << viewText(session).toStdString();
    placeAlias(SystemSshAlias::Options{m_server->strangerKey(), {}, {}});
    workspace.setShowExplorer(true);
    ASSERT_TRUE(window.contextExplorer());
    RemoteContextExplorerView *view = window.contextExplorer();
    ASSERT_TRUE(drive([&] { return view->shownContent() == static_cast<QWidget *>(view->modelUnavailableView()); }))
        << view->error().value_or(QString()).toStdString();
    EXPECT_FALSE(view->modelUnavailableView()->description().isEmpty());

    // The key is accepted again: "Tentar novamente" lists the shell's folder.
    placeAlias(SystemSshAlias::Options{});
    view->modelUnavailableView()->actionButton()->click();
    const QString home = session.remoteContext()->cwd;
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == home; }))
        << view->error().value_or(QString()).toStdString();
    EXPECT_EQ(view->shownContent(), static_cast<QWidget *>(view->listView()));

    // A cd in the shell is followed.
    ASSERT_TRUE(cdRemote(session, QStringLiteral("cd /tmp"), QStringLiteral("/tmp"))) << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == QStringLiteral("/tmp"); }));
    EXPECT_FALSE(view->changeDirectoryButton()->isEnabled());

    // The button moves the shell into a folder whose name holds a quote.
    view->load(root);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == root; }));
    const std::optional<RemoteEntry> quotedEntry = entryNamed(*view, QStringLiteral("it's here"));
    ASSERT_TRUE(quotedEntry);
    view->open(*quotedEntry);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == quoted; }));
    ASSERT_TRUE(view->changeDirectoryButton()->isEnabled());
    // The shell's report of the new folder brings one more listing of it.
    bool relisted = false;
    const QMetaObject::Connection watch = QObject::connect(view, &RemoteContextExplorerView::stateChanged, [&] {
        relisted = relisted || (view->loading() && session.remoteContext()->cwd == quoted);
    });
    view->changeDirectoryButton()->click();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext()->cwd == quoted; }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return relisted && !view->loading(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(view->directory(), quoted);
    EXPECT_FALSE(view->changeDirectoryButton()->isEnabled());

    // A folder named with an escape sequence is refused, and nothing typed.
    view->load(root);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == root; }));
    const std::optional<RemoteEntry> escapedEntry = entryNamed(*view, QStringLiteral("esc\x1b[201~x"));
    ASSERT_TRUE(escapedEntry);
    view->open(*escapedEntry);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == escaped; }));
    const qsizetype blocks = session.blocks().size();
    ASSERT_TRUE(view->changeDirectoryButton()->isEnabled());
    view->changeDirectoryButton()->click();
    const std::optional<Notice> notice = workspace.visibleNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, errorDescription(TerminalSessionError::invalidCommand));
    EXPECT_EQ(session.blocks().size(), blocks);
    EXPECT_EQ(session.remoteContext()->cwd, quoted);

    // Another tab, then back: a new view that lists at once.
    const QUuid first = tab.id();
    workspace.newTab();
    ASSERT_TRUE(drive([&] { return !window.contextExplorer(); }));
    workspace.selectTab(first);
    ASSERT_TRUE(window.contextExplorer());
    EXPECT_TRUE(window.contextExplorer()->loading());
    EXPECT_TRUE(window.contextExplorer()->directory().isEmpty());
    ASSERT_TRUE(drive([&] {
        RemoteContextExplorerView *shown = window.contextExplorer();
        return shown && !shown->loading() && shown->directory() == quoted;
    }));

    // Leaving the server leaves no explorer behind.
    ASSERT_TRUE(session.submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && !session.remoteContext(); }));
    EXPECT_FALSE(window.contextExplorer());
}

// A second ssh typed in the remote shell reaches another machine (a server
// under a host name of its own): once its shell reports, the explorer says
// it follows only the first host, and lists that host's folder again when
// the second session ends.
TEST_P(FollowingExplorerWindow, ASecondSshInTheRemoteShellShowsTheNestedNotice)
{
    const PatientRemoteWaits patience;
    if (auto why = SshServer::hostNameUnavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    SshServer::Options elsewhere;
    elsewhere.hostName = QStringLiteral("ovix-outro");
    auto far = SshServer::start(elsewhere);
    ASSERT_TRUE(far) << qPrintable(far.error());
    const QString farAlias = QStringLiteral("ovix-follow-far-%1").arg((*far)->port());
    SystemSshAlias farFile(farAlias, **far);
    if (!farFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";

    app::MainWindow &window = openWindow(QString::fromLatin1(GetParam()));
    Workspace &workspace = window.workspace();
    TerminalSession &session = workspace.selectedTab()->session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
    ASSERT_TRUE(session.submit(QStringLiteral("ssh ") + m_alias));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext().has_value(); }))
        << session.integrationStatus().toStdString() << "\n" << viewText(session).toStdString();
    const QString home = session.remoteContext()->cwd;
    workspace.setShowExplorer(true);
    RemoteContextExplorerView *view = window.contextExplorer();
    ASSERT_TRUE(view);
    ASSERT_TRUE(drive([&] { return !view->loading() && view->directory() == home; }))
        << view->error().value_or(QString()).toStdString();

    // The shell on the other machine is integrated by hand, as a user would
    // from the tools menu.
    ASSERT_TRUE(session.submit(QStringLiteral("ssh ") + farAlias));
    ASSERT_TRUE(drive([&] { return viewText(session).contains(QStringLiteral("@ovix-outro")); }))
        << viewText(session).toStdString();
    session.enableShellIntegration();
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.remoteContext()->isNested; }))
        << session.integrationStatus().toStdString() << "\n" << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return view->shownContent() == static_cast<QWidget *>(view->nestedView()); }));
    EXPECT_EQ(view->nestedView()->title(), QStringLiteral("ssh dentro de ") + m_alias);
    EXPECT_FALSE(view->changeDirectoryButton()->isEnabled());

    ASSERT_TRUE(session.submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && !session.remoteContext()->isNested; }))
        << viewText(session).toStdString();
    ASSERT_TRUE(drive([&] { return view->shownContent() == static_cast<QWidget *>(view->listView()) && !view->loading(); }));
    EXPECT_EQ(view->directory(), home);
}

// A remote shell opened by a program other than ssh (a stand-in named
// mosh) has no context to follow: the column says so, and the local
// explorer comes back when that shell ends.
TEST_P(FollowingExplorerWindow, ARemoteShellOpenedWithoutSshShowsTheUntrackedNotice)
{
    const PatientRemoteWaits patience;
    const QString mosh = homePath(QStringLiteral("bin/mosh"));
    ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("bin"))));
    QFile program(mosh);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexec ssh \"$@\"\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    app::MainWindow &window = openWindow(QString::fromLatin1(GetParam()));
    Workspace &workspace = window.workspace();
    TerminalSession &session = workspace.selectedTab()->session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
    workspace.setShowExplorer(true);
    ASSERT_TRUE(window.localExplorer());
    EXPECT_FALSE(window.untrackedExplorer());

    ASSERT_TRUE(session.submit(mosh + u' ' + m_alias));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && !session.isLocalContext(); }))
        << session.integrationStatus().toStdString() << "\n" << viewText(session).toStdString();
    EXPECT_FALSE(session.remoteContext());
    ASSERT_TRUE(drive([&] { return window.untrackedExplorer() != nullptr; }));
    EXPECT_EQ(window.untrackedExplorer()->notice()->title(), QStringLiteral("Explorador remoto indisponível nesta sessão"));
    EXPECT_EQ(window.untrackedExplorer()->notice()->description(),
              QStringLiteral("O explorador só acompanha um shell remoto aberto por um comando ssh digitado nesta aba."));
    EXPECT_FALSE(window.localExplorer());
    EXPECT_FALSE(window.contextExplorer());

    ASSERT_TRUE(session.submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.isLocalContext(); }));
    ASSERT_TRUE(drive([&] { return !window.untrackedExplorer() && window.localExplorer(); }));
}

INSTANTIATE_TEST_SUITE_P(Shells, FollowingExplorerWindow, ::testing::Values("/bin/bash", "/bin/zsh"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QString::fromLatin1(info.param)).fileName().toStdString();
                         });

} // namespace
