// The SSH-profile tab's explorer over a real session to a local sshd: the
// files it lists are this machine's, reached through the tab's own master.

#include "UI/Explorer/RemoteFileExplorerView.h"

#include "Shell/SessionFolders.h"
#include "Terminal/SessionFixture.h"
#include "Terminal/TerminalSession.h"
#include "UI/Explorer/RemoteEntryList.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/RemotePreviewSheet.h"
#include "support/EventLoop.h"
#include "support/SshServer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace ovix::test {
namespace {

class RemoteFileExplorerViewTest : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        // Test mode refuses SSH connections; these tests make real ones.
        m_environment.set("OVIX_TEST_MODE", "0");
        if (auto why = SshServer::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        auto server = SshServer::start();
        ASSERT_TRUE(server) << qPrintable(server.error());
        m_server = std::move(*server);
        m_alias = QStringLiteral("ovix-explorer-view-%1").arg(m_server->port());
        m_aliasFile = std::make_unique<SystemSshAlias>(m_alias, *m_server);
        if (!m_aliasFile->created())
            GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
        ASSERT_TRUE(m_files.isValid());
        m_folder = QDir(m_files.path()).canonicalPath();

        Profile profile = localProfile(QStringLiteral("/bin/bash"), m_home.path());
        profile.sshTarget = QStringLiteral(" ") + m_alias + QStringLiteral("\n");
        m_session = std::make_unique<TerminalSession>(QUuid::createUuid(), profile);
        m_session->start();
        ASSERT_TRUE(waitUntil([&] {
            return m_session->sshControlPath() && QFileInfo::exists(*m_session->sshControlPath());
        }, kRemoteTimeoutMs)) << viewText(*m_session).toStdString() << qPrintable(m_server->log());
    }
    void TearDown() override
    {
        m_view.reset();
        if (m_session)
            m_session->terminate();
        m_session.reset();
        m_aliasFile.reset();
        SessionEnvironment::TearDown();
    }

    RemoteFileExplorerView &view()
    {
        if (!m_view) {
            m_view = std::make_unique<RemoteFileExplorerView>(
                m_session.get(), [this](const QString &path) { m_inserted.append(path); });
            m_view->resize(320, 600);
            m_view->show();
        }
        return *m_view;
    }

    bool listed(const QString &directory)
    {
        return waitUntil([&] { return !view().loading() && view().directory() == directory; }, kRemoteTimeoutMs);
    }

    // What a failed wait shows: the view's reason and both ends' logs.
    std::string why()
    {
        return qPrintable(QStringLiteral("error: %1\nserver:\n%2")
                              .arg(view().error().value_or(QStringLiteral("none")), m_server->log()));
    }

    int rowNamed(const QString &name)
    {
        const auto &rows = view().listModel()->visible();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row].name == name)
                return row;
        }
        return -1;
    }

    void makeFile(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_folder + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<SshServer> m_server;
    QString m_alias;
    std::unique_ptr<SystemSshAlias> m_aliasFile;
    QTemporaryDir m_files;
    QString m_folder;
    std::unique_ptr<TerminalSession> m_session;
    std::unique_ptr<RemoteFileExplorerView> m_view;
    QStringList m_inserted;
};

TEST_F(RemoteFileExplorerViewTest, ListsTheHomeThenFoldersLinksAndHiddenFiles)
{
    const passwd *account = ::getpwuid(::getuid());
    ASSERT_TRUE(account);
    const QString home = QDir(QString::fromLocal8Bit(account->pw_dir)).canonicalPath();
    ASSERT_TRUE(QDir(m_folder).mkpath(QStringLiteral("pasta/.so-oculto")));
    ASSERT_TRUE(QFile::link(m_folder + QStringLiteral("/pasta"), m_folder + QStringLiteral("/atalho")));
    ASSERT_TRUE(QFile::link(m_folder + QStringLiteral("/nada"), m_folder + QStringLiteral("/quebrado")));
    // A name that is not UTF-8, made on the server's side.
    const QByteArray lossyName = QFile::encodeName(m_folder) + "/nome-\xff";
    const int made = ::open(lossyName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    // Qt cannot name it to remove it with the temporary folder.
    const auto removeLossy = qScopeGuard([&lossyName] { ::unlink(lossyName.constData()); });

    // Until the first listing ends, the folder bar shows the host.
    EXPECT_EQ(view().titleLabel()->text(), m_alias);
    EXPECT_TRUE(view().loading());
    EXPECT_EQ(view().pathLabel()->text(), m_session->host());
    EXPECT_FALSE(view().parentButton()->isEnabled());
    ASSERT_TRUE(listed(home)) << why();
    EXPECT_EQ(view().pathLabel()->text(), home);
    EXPECT_EQ(view().shownContent(), view().listView());

    view().load(QStringLiteral("/"));
    ASSERT_TRUE(listed(QStringLiteral("/"))) << why();
    EXPECT_FALSE(view().parentButton()->isEnabled());

    // Two listings in a row: only the second is ever shown.
    QStringList shown;
    QObject::connect(&view(), &RemoteFileExplorerView::stateChanged, &view(),
                     [&] { shown.append(view().directory()); });
    view().load(home);
    view().load(m_folder);
    ASSERT_TRUE(listed(m_folder)) << why();
    EXPECT_FALSE(shown.contains(home)) << qPrintable(shown.join(u','));

    // The repaired name: shown, disabled, explained, without a menu.
    const int lossy = rowNamed(QStringLiteral("nome-\uFFFD"));
    ASSERT_GE(lossy, 0);
    const QModelIndex index = view().listModel()->index(lossy);
    EXPECT_FALSE(index.flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), RemoteEntryListModel::lossyNameTip());
    std::unique_ptr<QMenu> empty(view().rowMenu(lossy, nullptr));
    EXPECT_TRUE(empty->actions().isEmpty());
    const int file = rowNamed(QStringLiteral("quebrado"));
    ASSERT_GE(file, 0);
    std::unique_ptr<QMenu> menu(view().rowMenu(file, nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Inserir caminho no editor"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Copiar caminho"));
    menu->actions()[1]->trigger();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(copied->text(), m_folder + QStringLiteral("/quebrado"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(m_inserted, QStringList{m_folder + QStringLiteral("/quebrado")});

    // The link to a folder opens under its own path; hidden files toggle
    // without a listing.
    view().open(view().listModel()->entry(rowNamed(QStringLiteral("atalho"))));
    // The server's canonical form of the link's path is its folder's.
    ASSERT_TRUE(listed(m_folder + QStringLiteral("/pasta"))) << why();
    EXPECT_TRUE(view().listModel()->visible().isEmpty());
    view().hiddenToggle()->click();
    EXPECT_FALSE(view().requestRunning());
    ASSERT_EQ(view().listModel()->visible().size(), 1);
    EXPECT_EQ(view().listModel()->entry(0).name, QStringLiteral(".so-oculto"));
    EXPECT_TRUE(view().isVisible());

    // Up to the folder again; the broken link opens the preview, which
    // reports the failure.
    view().parentButton()->click();
    ASSERT_TRUE(listed(m_folder)) << why();
    view().open(view().listModel()->entry(rowNamed(QStringLiteral("quebrado"))));
    ASSERT_TRUE(waitUntil([&] { return view().previewError().has_value(); }, kRemoteTimeoutMs));
    EXPECT_TRUE(view().previewSheet()->isVisible());
    EXPECT_EQ(view().previewSheet()->shownContent(), view().previewSheet()->unavailableView());
    EXPECT_EQ(view().selected()->name, QStringLiteral("quebrado"));
}

TEST_F(RemoteFileExplorerViewTest, APreviewShowsTheTextAndInsertsItsPath)
{
    makeFile(QStringLiteral("nota's.txt"), "linha um\n\tlinha <b>dois</b>\n");
    ASSERT_TRUE(listed(QDir(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir)).canonicalPath())) << why();
    view().load(m_folder);
    ASSERT_TRUE(listed(m_folder)) << why();
    const RemoteEntry note = view().listModel()->entry(rowNamed(QStringLiteral("nota's.txt")));
    view().open(note);
    RemotePreviewSheet &sheet = *view().previewSheet();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.size(), QSize(700, 500));
    ASSERT_TRUE(waitUntil([&] { return view().preview().has_value(); }, kRemoteTimeoutMs));
    EXPECT_EQ(sheet.shownContent(), static_cast<QWidget *>(sheet.textView()));
    EXPECT_EQ(sheet.textView()->toPlainText(), QStringLiteral("linha um\n\tlinha <b>dois</b>\n"));
    sheet.insertButton()->click();
    EXPECT_EQ(m_inserted, QStringList{note.path});
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(view().selected());
}

// A new SSH-profile tab: its explorer waits for the tab's own connection,
// without a reason shown, and lists the remote home by itself once the
// master is up; handed that tab, a view shows nothing of the previous tab's
// folder.
TEST_F(RemoteFileExplorerViewTest, ANewTabsExplorerListsTheHomeOnceItsConnectionIsUp)
{
    makeFile(QStringLiteral("nota.txt"), "x");
    view().load(m_folder);
    ASSERT_TRUE(listed(m_folder)) << why();

    Profile profile = localProfile(QStringLiteral("/bin/bash"), m_home.path());
    profile.sshTarget = m_alias;
    auto fresh = std::make_unique<TerminalSession>(QUuid::createUuid(), profile);
    const auto stop = qScopeGuard([&] { fresh->terminate(); });
    fresh->start();
    bool errorShown = false;
    QObject::connect(&view(), &RemoteFileExplorerView::stateChanged, &view(), [&] {
        errorShown = errorShown || view().error().has_value();
    });
    view().setSession(fresh.get(), [](const QString &) {});
    EXPECT_NE(view().pathLabel()->text(), m_folder);
    EXPECT_TRUE(view().entries().isEmpty());
    if (!(fresh->sshControlPath() && QFileInfo::exists(*fresh->sshControlPath()))) {
        EXPECT_TRUE(view().loading());
        EXPECT_EQ(view().waitingFor(), QString());
    }
    ASSERT_TRUE(waitUntil([&] { return !view().loading() && !view().directory().isEmpty(); }, kRemoteTimeoutMs))
        << why();
    EXPECT_FALSE(errorShown) << why();
    EXPECT_EQ(view().directory(), QDir(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir)).canonicalPath()) << why();
    EXPECT_EQ(view().shownContent(), static_cast<QWidget *>(view().listView()));
}

// Both faults once the session has lost its master: a refresh during a
// listing shows the reason instead of a spinner for good, and a preview
// says why it cannot read instead of "Lendo arquivo…" for good; in an SSH
// profile's tab the reason is the ended connection.
TEST_F(RemoteFileExplorerViewTest, WithoutTheSessionsMasterTheReasonShows)
{
    ASSERT_TRUE(waitUntil([&] { return !view().loading(); }, kRemoteTimeoutMs));
    makeFile(QStringLiteral("nota.txt"), "x");
    view().load(m_folder);
    ASSERT_TRUE(listed(m_folder)) << why();
    const RemoteEntry note = view().listModel()->entry(rowNamed(QStringLiteral("nota.txt")));
    view().load(m_folder);
    ASSERT_TRUE(view().loading());
    m_session->terminate();
    ASSERT_TRUE(waitUntil([&] { return !m_session->sshControlPath(); }, kShellTimeoutMs));

    view().refreshButton()->click();
    EXPECT_FALSE(view().loading());
    EXPECT_EQ(view().error(), RemoteFileExplorerView::endedConnectionText());
    EXPECT_EQ(view().shownContent(), static_cast<QWidget *>(view().unavailableView()));
    EXPECT_EQ(view().directory(), m_folder) << "the last listing stays";

    view().open(note);
    EXPECT_EQ(view().previewError(), RemoteFileExplorerView::endedConnectionText());
    EXPECT_EQ(view().previewSheet()->shownContent(),
              static_cast<QWidget *>(view().previewSheet()->unavailableView()));
    view().previewSheet()->reject();
    EXPECT_FALSE(view().selected());
}

} // namespace
} // namespace ovix::test
