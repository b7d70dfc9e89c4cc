/*
 * Checks DataFolderLock::acquire against real folders. It makes the data folder when missing,
 * writes the taker's runtime folder into the lock file, and refuses a second taker with a Held
 * refusal that carries the holder's note. The lock is free again once the holder object is
 * destroyed. A table of folders that cannot be written, some built with read-only bind mounts and
 * small tmpfs mounts, shows which still lock and which give Unusable, and that no take leaves
 * extra entries in the root. A last test shows that a plain flock on the lock file alone counts as
 * holding the folder.
 */
#include "Platform/DataFolderLock.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Returns "(none)" when the file cannot be opened, so the tables can tell a missing lock file from
// an empty one ("").
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// One holder at a time, noted in the lock file; a refused take changes
// nothing there, and the lock is free again once its holder goes.
TEST(DataFolderLockTest, OneHolderAtATimeWhichNotesItsRuntimeFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("dados/OVIX"));
    const QString lockFile = DataFolderLock::lockPath(data);

    // Held in an optional so the holder can be moved out and reset at a chosen point.
    std::optional<DataFolderLock> first;
    {
        auto taken = DataFolderLock::acquire(data, QStringLiteral("/run/user/1000/ovix"));
        ASSERT_TRUE(taken) << taken.error().description.toStdString();
        first = std::move(*taken);
    }
    EXPECT_TRUE(QFileInfo(data).isDir()) << "made when missing";
    EXPECT_EQ(contents(lockFile), QByteArray("/run/user/1000/ovix"));
    // The modification time is kept to show that the refused take below does not rewrite the file.
    const QDateTime written = QFileInfo(lockFile).lastModified();

    // Another take, even in this process, is refused with the holder's note.
    auto second = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1000"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, DataFolderLock::Refusal::Kind::Held);
    EXPECT_EQ(second.error().holderRuntimeFolder, QStringLiteral("/run/user/1000/ovix"));
    EXPECT_TRUE(second.error().description.contains(data)) << second.error().description.toStdString();
    EXPECT_EQ(contents(lockFile), QByteArray("/run/user/1000/ovix"));
    EXPECT_EQ(QFileInfo(lockFile).lastModified(), written);

    // A move keeps it held; the end of the holder frees it.
    DataFolderLock moved = std::move(*first);
    // Resetting the moved-from optional must not free the lock, since the moved-to object still
    // holds it.
    first.reset();
    EXPECT_FALSE(DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1000")));
    {
        // The holder ends at the close of this scope.
        [[maybe_unused]] DataFolderLock gone = std::move(moved);
    }
    auto third = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1000"));
    ASSERT_TRUE(third);
    // The new holder replaced the note with its own runtime folder.
    EXPECT_EQ(contents(lockFile), QByteArray("/tmp/ovix-1000"));
}

// A folder that cannot be written (read-only, full, a lock file opened by
// nobody for writing) is still locked, so a second OVIX is refused there as
// anywhere; only where there is no folder to lock is the take Unusable, and
// then nothing at all is made. The mounts are real (root only; the rows
// skip elsewhere).
TEST(DataFolderLockTest, FoldersThatCannotBeWrittenAreLockedAllTheSame)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString mount = root.filePath(QStringLiteral("mnt"));
    const QString prepared = root.filePath(QStringLiteral("prepared"));
    ASSERT_TRUE(QDir().mkpath(mount) && QDir().mkpath(prepared));
    // True only when the whole buffer was written.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };

    enum class Expect { Locked, Unusable };
    const struct {
        const char *name;
        bool needsMounts;
        std::function<bool(QString &data)> make; // sets the data folder's path
        Expect expect;
        QByteArray note; // the lock file's text afterwards; "(none)" when there is none
    } cases[] = {
        {"read-only, with the lock file of an earlier run", true,
         [&](QString &data) {
             data = mount;
             // The note is written into the prepared folder before that folder is bound read-only
             // at the mount point, so the mount shows an existing note that cannot be rewritten.
             return write(DataFolderLock::lockPath(prepared), "/run/user/1000/ovix") && bindReadOnly(prepared, mount);
         },
         Expect::Locked, "/run/user/1000/ovix"},
        {"read-only, without a lock file", true,
         [&](QString &data) {
             data = mount;
             return bindReadOnly(prepared, mount);
         },
         Expect::Locked, "(none)"},
        {"missing, on a read-only file system", true,
         [&](QString &data) {
             data = mount + QStringLiteral("/OVIX");
             return bindReadOnly(prepared, mount);
         },
         Expect::Unusable, "(none)"},
        {"no space left", true,
         [&](QString &data) {
             data = mount;
             // A small tmpfs filled to its last byte. The expected note "" means a lock file
             // exists but nothing could be written into it.
             if (!mountTmpfs(mount, 64 * 1024, 64))
                 return false;
             fillBytes(mount);
             return true;
         },
         Expect::Locked, ""},
        {"no inode left", true,
         [&](QString &data) {
             data = mount;
             // Filled to its last inode, so not even the lock file can be made, and the note stays
             // "(none)".
             if (!mountTmpfs(mount, 1024 * 1024, 16))
                 return false;
             fillInodes(mount);
             return true;
         },
         Expect::Locked, "(none)"},
        {"a lock file of mode 0444, another user's where root allows", false,
         [&](QString &data) {
             data = prepared;
             const QByteArray path = QFile::encodeName(DataFolderLock::lockPath(prepared));
             if (!write(DataFolderLock::lockPath(prepared), "/run/user/1000/ovix") || ::chmod(path.constData(), 0444) != 0)
                 return false;
             // As root, the file is also handed to another uid; its 0444 mode does not hold back
             // root, which rewrites the note with its own, hence the expectation that depends on
             // geteuid.
             return ::geteuid() != 0 || ::chown(path.constData(), 65534, 65534) == 0;
         },
         Expect::Locked, ::geteuid() == 0 ? "/tmp/ovix-0" : "/run/user/1000/ovix"},
        {"a file in its place", false,
         [&](QString &data) {
             data = prepared + QStringLiteral("/OVIX");
             return write(data, "x");
         },
         Expect::Unusable, "(none)"},
        {"a dangling link", false,
         [&](QString &data) {
             data = prepared + QStringLiteral("/OVIX");
             // A link to a path that does not exist; the checks below show acquire did not make
             // its target.
             return QFile::link(prepared + QStringLiteral("/nowhere"), data);
         },
         Expect::Unusable, "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString data;
        const bool made = c.make(data);
        // A mount row may fail only when not running as root, and is then skipped after its mount
        // point is cleaned up.
        if (c.needsMounts && !made) {
            ASSERT_NE(::geteuid(), 0u) << "root makes the mounts";
            unmount(mount);
            continue;
        }
        ASSERT_TRUE(made);
        // A snapshot of the root's entries, to show that acquiring leaves nothing new beside the
        // folders.
        const QStringList before = QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

        {
        // Both takes are in one process; the second must still see the first as the holder.
        auto first = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-0"));
        auto second = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1"));
        if (c.expect == Expect::Locked) {
            ASSERT_TRUE(first) << first.error().description.toStdString();
            ASSERT_FALSE(second);
            EXPECT_EQ(second.error().kind, DataFolderLock::Refusal::Kind::Held) << "one holder";
            EXPECT_EQ(contents(DataFolderLock::lockPath(data)), c.note);
        } else {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error().kind, DataFolderLock::Refusal::Kind::Unusable);
            // Unusable carries a nonzero errno and names the path in its description.
            EXPECT_NE(first.error().error, 0);
            EXPECT_TRUE(first.error().description.contains(data)) << first.error().description.toStdString();
            EXPECT_FALSE(QFileInfo::exists(data) && QFileInfo(data).isDir()) << "nothing made";
            EXPECT_FALSE(QFileInfo::exists(prepared + QStringLiteral("/nowhere")));
        }
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
        }
        // Each row tears down its mount and starts the next from an empty prepared folder.
        unmount(mount);
        QDir(prepared).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(prepared));
    }
}

// An OVIX of an earlier build locks the file alone; it still holds the folder.
TEST(DataFolderLockTest, AHolderOfTheFileAloneHoldsTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.path();
    // Opens the lock file directly, writes a 16-byte note and takes an exclusive non-blocking
    // flock, with no DataFolderLock involved.
    const int fd = ::open(QFile::encodeName(DataFolderLock::lockPath(data)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "/run/user/7/ovix", 16), 16);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Called while the flock is still held, before the descriptor is closed.
    auto taken = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-0"));
    ::close(fd);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, DataFolderLock::Refusal::Kind::Held);
    EXPECT_EQ(taken.error().holderRuntimeFolder, QStringLiteral("/run/user/7/ovix"));
}

} // namespace
