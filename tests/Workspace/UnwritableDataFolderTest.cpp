// A data folder that cannot take a session folder (a file in its place, a
// read-only file system, a full disk) still gives every new tab a shell:
// without integration, said once in a warning for the tab, and usable.
#include "Workspace/WorkspaceFixture.h"

#include "Shell/SessionFolders.h"
#include "Shell/ShellLaunchPlan.h"
#include "WorkspaceTestSupport.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <optional>

#include <sys/mount.h>
#include <unistd.h>

namespace ovix::test {
namespace {

class UnwritableDataFolder : public WorkspaceEnvironment
{
protected:
    void TearDown() override
    {
        if (!m_mounted.isEmpty())
            ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
        WorkspaceEnvironment::TearDown();
    }

    // A fresh folder with a tmpfs of `options` on it; empty when the mount
    // failed.
    QString mountTmpfs(const QByteArray &options)
    {
        const QString folder = dataPath(QStringLiteral("mounted"));
        EXPECT_TRUE(QDir().mkpath(folder));
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
            return {};
        m_mounted = folder;
        return folder;
    }

    QString m_mounted;
};

TEST_F(UnwritableDataFolder, ANewTabStillRunsItsShellWithoutIntegration)
{
    enum class Case { FileInItsPlace, ReadOnly, Full };
    const struct {
        const char *name;
        Case kind;
    } cases[] = {
        {"a file in the data folder's place", Case::FileInItsPlace},
        {"a read-only data folder", Case::ReadOnly},
        {"a full disk", Case::Full},
    };
    const QStringList shells{QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh")};
    for (qsizetype run = 0; run < qsizetype(std::size(cases)) * shells.size(); ++run) {
        const auto &c = cases[run / shells.size()];
        const QString &shell = shells[run % shells.size()];
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(shell.toStdString());
        QString support = dataPath(QStringLiteral("support"));
        switch (c.kind) {
        case Case::FileInItsPlace: {
            QFile file(support);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        case Case::ReadOnly:
            // Only root may mount; without it the other cases still run.
            if (::geteuid() != 0)
                continue;
            support = mountTmpfs("ro,size=64k");
            ASSERT_FALSE(support.isEmpty()) << "root could not mount a read-only tmpfs";
            break;
        case Case::Full:
            ASSERT_TRUE(QDir().mkpath(support));
            break;
        }
        m_environment.set("OVIX_DATA_DIR", QFile::encodeName(support));

        // The real history store, so that its own failure is seen as well.
        Workspace workspace(support, false, true);
        const qsizetype historyNotices = noticesOf(workspace, Notice::Source::history).size();
        EXPECT_EQ(historyNotices, c.kind == Case::Full ? 0 : 1) << "the history store could not be opened";
        const Profile profile = addProfile(workspace, shell);
        {
            std::optional<FileSizeLimit> full;
            if (c.kind == Case::Full)
                full.emplace(0);
            workspace.newTab(profile.id);
        }
        TerminalTab *tab = workspace.selectedTab();
        ASSERT_TRUE(tab);
        TerminalSession &session = tab->session();

        EXPECT_TRUE(session.isRunning()) << session.integrationStatus().toStdString();
        EXPECT_EQ(session.presentation(), TerminalPresentation::raw);
        EXPECT_EQ(session.integrationStatus(), QString::fromUtf8(ShellIntegration::kNoSessionFolderReason));
        const QList<Notice> warnings = noticesOf(workspace, Notice::Source::session);
        ASSERT_EQ(warnings.size(), 1) << "said once";
        EXPECT_EQ(warnings[0].severity, Notice::Severity::warning);
        EXPECT_EQ(warnings[0].tabID, std::optional(tab->id()));
        EXPECT_TRUE(warnings[0].message.startsWith(QStringLiteral("O shell abriu sem integração: ")))
            << warnings[0].message.toStdString();
        EXPECT_EQ(noticesOf(workspace, Notice::Source::history).size(), historyNotices)
            << "the history keeps its own one notice";

        // The line's Return follows on the session's clock, which drive() moves.
        type(workspace, *tab, QStringLiteral("echo $((6 * 7))"));
        EXPECT_TRUE(drive([&] { return viewText(session).contains(QStringLiteral("\n42")); }, kShellTimeoutMs))
            << viewText(session).toStdString();

        // What the failed preparation made goes with the tab.
        const QString leftover = SessionFolders::shellRoot(support) + QLatin1Char('/') + session.localNonce();
        workspace.closeSessions();
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(leftover); }, kShellTimeoutMs)) << leftover.toStdString();

        if (!m_mounted.isEmpty()) {
            ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
            m_mounted.clear();
        }
        QDir(support).removeRecursively();
        QFile::remove(support);
    }
}

} // namespace
} // namespace ovix::test
