// A data folder that takes no writes (a file in its place, read-only, full,
// out of inodes), at start or from some moment on, is said once on standard
// error and once in the window, in Portuguese; every tab still gets a usable
// shell, and nothing else speaks of the same fault.
#include "Workspace/WorkspaceFixture.h"

#include "History/HistoryStore.h"
#include "Platform/DataFolderLock.h"
#include "Shell/ShellLaunchPlan.h"
#include "Support/DataFolderWrites.h"
#include "Support/SystemErrorText.h"
#include "WorkspaceTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace ovix::test {
namespace {

// Mounts need root; a folder's mode binds everyone but root.
enum class Who { anyone, root, notRoot };

// anyone runs everywhere; root and notRoot compare the wanted side with whether the effective user
// id is 0, so each runs on exactly one side.
bool runsHere(Who who)
{
    return who == Who::anyone || (who == Who::root) == (::geteuid() == 0);
}

// Collects what the shared DataFolderWrites prints, and remembers a mount and the folder lock so
// that a case failing midway still leaves no mount behind.
class UnwritableDataFolder : public WorkspaceEnvironment
{
protected:
    void SetUp() override
    {
        WorkspaceEnvironment::SetUp();
        // The printer is replaced so tests can count lines; TearDown clears it so later tests
        // never call into a destroyed fixture.
        DataFolderWrites::shared().setErrorPrinter([this](const QString &line) { m_printed.append(line); });
    }

    void TearDown() override
    {
        DataFolderWrites::shared().setErrorPrinter({});
        // A failed ASSERT leaves the case before its own unmount, so the mount is undone here.
        if (!m_mounted.isEmpty())
            unmount(m_mounted);
        WorkspaceEnvironment::TearDown();
    }

    // What main() does once the data folder is claimed.
    void startOver(const QString &support)
    {
        // A lock failure becomes the FileError handed to checkAtStart; a taken lock is kept in
        // m_lock until the case releases it.
        auto lock = DataFolderLock::acquire(support, dataPath(QStringLiteral("runtime")));
        std::optional<FileError> unusable;
        if (!lock)
            unusable = FileError{lock.error().error, lock.error().description};
        else
            m_lock.emplace(std::move(*lock));
        DataFolderWrites::shared().checkAtStart(support, unusable);
    }

    // Every notice of the window, whatever its source.
    static QList<Notice> allNotices(const Workspace &workspace) { return workspace.noticeQueue().notices(); }

    // Lines the error printer received, cleared at the start of each case.
    QStringList m_printed;
    // Mount point to unmount; empty when nothing is mounted.
    QString m_mounted;
    std::optional<DataFolderLock> m_lock;
};

TEST_F(UnwritableDataFolder, AtStartItIsSaidOnceAndEveryTabStillRunsItsShell)
{
    // A tmpfs of that size, filled to its last byte or inode.
    const auto filledTmpfs = [this](qint64 bytes, qint64 inodes, void (*fill)(const QString &)) {
        // support is set before anything can fail, so the caller records the path even on failure.
        return [this, bytes, inodes, fill](QString &support) {
            support = dataPath(QStringLiteral("mounted"));
            if (!QDir().mkpath(support) || !mountTmpfs(support, bytes, inodes))
                return false;
            fill(support);
            return true;
        };
    };
    const struct {
        const char *name;
        Who who;
        std::function<bool(QString &support)> make;
        int error; // the reason the texts give
    } cases[] = {
        {"a file in its place", Who::anyone,
         [&](QString &support) {
             support = dataPath(QStringLiteral("file"));
             QFile file(support);
             return file.open(QIODevice::WriteOnly);
         },
         ENOTDIR},
        {"under a regular file", Who::anyone,
         [&](QString &support) {
             // Here the parent component is the regular file, which also gives ENOTDIR.
             QFile file(dataPath(QStringLiteral("plain")));
             support = dataPath(QStringLiteral("plain/OVIX"));
             return file.open(QIODevice::WriteOnly);
         },
         ENOTDIR},
        {"a folder of mode 0500", Who::notRoot,
         [&](QString &support) {
             support = dataPath(QStringLiteral("locked"));
             // Mode 0500 lets the owner read and enter but not write; root ignores the mode, hence
             // notRoot.
             return QDir().mkpath(support) && ::chmod(QFile::encodeName(support).constData(), 0500) == 0;
         },
         EACCES},
        {"a read-only file system", Who::root,
         [&](QString &support) {
             support = dataPath(QStringLiteral("mounted"));
             QDir().mkpath(dataPath(QStringLiteral("prepared")));
             // An empty folder bound read-only onto the data path makes a read-only file system
             // there.
             return QDir().mkpath(support) && bindReadOnly(dataPath(QStringLiteral("prepared")), support);
         },
         EROFS},
        {"no space left", Who::root, filledTmpfs(64 * 1024, 64, fillBytes), ENOSPC},
        {"no inode left", Who::root, filledTmpfs(1024 * 1024, 16, fillInodes), ENOSPC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!runsHere(c.who))
            continue;
        // Each case expects exactly one printed line and one notice, so shared state from an
        // earlier case is cleared first.
        DataFolderWrites::shared().reset();
        m_printed.clear();
        QString support;
        ASSERT_TRUE(c.make(support));
        // Only root cases mount; the path is kept so TearDown can unmount after a failed
        // assertion.
        if (c.who == Who::root)
            m_mounted = support;
        m_environment.set("OVIX_DATA_DIR", QFile::encodeName(support));
        startOver(support);

        // Exactly one line is printed at start, before any window exists.
        ASSERT_EQ(m_printed.size(), 1) << m_printed.join(u'\n').toStdString();
        EXPECT_EQ(m_printed[0], QStringLiteral("ovix: a pasta de dados %1 não aceita gravações (%2): nada será salvo "
                                               "nesta execução, nem janelas, nem rascunhos, nem histórico.")
                                    .arg(support, systemErrorText(c.error)));

        // The real history store, whose own failure the one notice covers.
        Workspace workspace(support, false, true, nullptr,
                            [](const QString &path) { return HistoryStore::open(path); });
        const Profile profile = addProfile(workspace, QStringLiteral("/bin/bash"));
        workspace.newTab(profile.id);
        TerminalTab *tab = workspace.selectedTab();
        ASSERT_TRUE(tab);
        TerminalSession &session = tab->session();
        // The shell runs even though the integration status reports it has no session folder.
        EXPECT_TRUE(session.isRunning()) << session.integrationStatus().toStdString();
        EXPECT_EQ(session.integrationStatus(), QString::fromUtf8(ShellIntegration::kNoSessionFolderReason));
        // The typed line holds "6 * 7" but not "42", so "\n42" can only come from the shell's
        // output at the start of a line.
        type(workspace, *tab, QStringLiteral("echo $((6 * 7))"));
        EXPECT_TRUE(drive([&] { return viewText(session).contains(QStringLiteral("\n42")); }, kShellTimeoutMs))
            << viewText(session).toStdString();
        // Saving state on the unwritable folder must add no second notice.
        workspace.saveSessionState();

        const QList<Notice> notices = allNotices(workspace);
        ASSERT_EQ(notices.size(), 1) << "said once";
        EXPECT_EQ(notices[0].message,
                  QStringLiteral("A pasta de dados não aceita gravações (%1): nada será salvo nesta execução.")
                      .arg(systemErrorText(c.error)));
        // Critical notices stay until dismissed, as the message says.
        EXPECT_EQ(notices[0].severity, Notice::Severity::critical) << "stays until dismissed";
        EXPECT_FALSE(workspace.mayOverwriteState()) << "the quit question promises no drafts";
        // A second window on the same folder shows nothing and prints nothing more.
        Workspace other(support, false, false);
        EXPECT_TRUE(allNotices(other).isEmpty()) << "one window says it";
        EXPECT_EQ(m_printed.size(), 1);

        workspace.closeSessions();
        other.closeSessions();
        // The lock is released before the next case locks another folder.
        m_lock.reset();
        if (!m_mounted.isEmpty()) {
            ASSERT_TRUE(unmount(m_mounted));
            m_mounted.clear();
        }
        ::chmod(QFile::encodeName(support).constData(), 0700);
    }
}

// The folder stops taking writes while OVIX runs: the running shell, the
// typed command and a new tab carry on; saving, recording and the new tab's
// session folder fail, which is said once; once the folder takes writes
// again, the quit question promises the drafts again.
TEST_F(UnwritableDataFolder, BecomingUnwritableWhileRunningIsSaidOnce)
{
    const struct {
        const char *name;
        Who who;
        int error;
    } cases[] = {
        {"remounted read-only", Who::root, EROFS},
        {"a folder of mode 0500", Who::notRoot, EACCES},
        {"files that cannot grow, as on a full disk", Who::anyone, EFBIG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!runsHere(c.who))
            continue;
        DataFolderWrites::shared().reset();
        m_printed.clear();
        // The errno number in the folder name gives each case its own folder.
        const QString support = dataPath(QStringLiteral("live-%1").arg(c.error));
        ASSERT_TRUE(QDir().mkpath(support));
        m_environment.set("OVIX_DATA_DIR", QFile::encodeName(support));
        startOver(support);
        // The folder starts writable, so nothing is printed at start.
        ASSERT_TRUE(m_printed.isEmpty());

        Workspace workspace(support, false, true, nullptr,
                            [](const QString &path) { return HistoryStore::open(path); });
        const Profile profile = addProfile(workspace, QStringLiteral("/bin/bash"));
        TerminalTab *first = openShell(workspace, profile);
        ASSERT_TRUE(first);
        // A save while writable sets the baseline: no notice and drafts promised.
        workspace.saveSessionState();
        ASSERT_TRUE(allNotices(workspace).isEmpty());
        ASSERT_TRUE(workspace.mayOverwriteState());

        // Kept in an optional so that resetting it lifts the limit later in the case.
        std::optional<FileSizeLimit> limit;
        switch (c.error) {
        case EROFS:
            // Binding the folder read-only onto itself keeps the files already written but blocks
            // new writes.
            ASSERT_TRUE(bindReadOnly(support, support));
            m_mounted = support;
            break;
        case EACCES:
            ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0500), 0);
            break;
        default:
            // A zero file size limit means no file can grow; isSet guards against a case passing
            // with no limit in force.
            limit.emplace(0);
            ASSERT_TRUE(limit->isSet());
        }

        // The shell started before the fault keeps working.
        type(workspace, *first, QStringLiteral("echo $((6 * 7))"));
        EXPECT_TRUE(waitUntil([&] { return viewText(first->session()).contains(QStringLiteral("\n42")); },
                              kShellTimeoutMs))
            << "nothing typed is lost: " << viewText(first->session()).toStdString();
        // Save, new tab and save again each meet the fault, yet it must be reported only once.
        workspace.saveSessionState();
        workspace.newTab(profile.id);
        TerminalTab *second = workspace.selectedTab();
        ASSERT_TRUE(second && second != first);
        EXPECT_TRUE(second->session().isRunning());
        workspace.saveSessionState();
        // Pending work finishes before counting, so a notice posted late would still be counted.
        TestWorkspace::settle();

        const QList<Notice> notices = allNotices(workspace);
        ASSERT_EQ(notices.size(), 1) << "said once";
        EXPECT_EQ(notices[0].message, QStringLiteral("A pasta de dados deixou de aceitar gravações (%1): janelas, "
                                                     "rascunhos e histórico não estão sendo salvos.")
                                          .arg(systemErrorText(c.error)));
        ASSERT_EQ(m_printed.size(), 1) << m_printed.join(u'\n').toStdString();
        // Only the start of the printed line is checked.
        EXPECT_TRUE(m_printed[0].startsWith(QStringLiteral("ovix: a pasta de dados %1 deixou de aceitar gravações (%2)")
                                                .arg(support, systemErrorText(c.error))))
            << m_printed[0].toStdString();
        EXPECT_FALSE(workspace.mayOverwriteState());

        // Writable again: the next save lands, and the quit question trusts it.
        limit.reset();
        if (!m_mounted.isEmpty()) {
            ASSERT_TRUE(unmount(m_mounted));
            m_mounted.clear();
        }
        ::chmod(QFile::encodeName(support).constData(), 0700);
        // After the folder takes writes again, a save succeeds and drafts are promised again,
        // while the earlier notice stays, neither removed nor repeated.
        workspace.saveSessionState();
        EXPECT_TRUE(workspace.mayOverwriteState());
        EXPECT_EQ(allNotices(workspace).size(), 1);
        workspace.closeSessions();
        m_lock.reset();
    }
}

} // namespace
} // namespace ovix::test
