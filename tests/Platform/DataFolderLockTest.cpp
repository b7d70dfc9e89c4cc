#include "Platform/DataFolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ovix;

namespace {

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

    std::optional<DataFolderLock> first;
    {
        auto taken = DataFolderLock::acquire(data, QStringLiteral("/run/user/1000/ovix"));
        ASSERT_TRUE(taken) << taken.error().description.toStdString();
        first = std::move(*taken);
    }
    EXPECT_TRUE(QFileInfo(data).isDir()) << "made when missing";
    EXPECT_EQ(contents(lockFile), QByteArray("/run/user/1000/ovix"));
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
    first.reset();
    EXPECT_FALSE(DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1000")));
    {
        [[maybe_unused]] DataFolderLock gone = std::move(moved);
    }
    auto third = DataFolderLock::acquire(data, QStringLiteral("/tmp/ovix-1000"));
    ASSERT_TRUE(third);
    EXPECT_EQ(contents(lockFile), QByteArray("/tmp/ovix-1000"));
}

TEST(DataFolderLockTest, AFileInPlaceOfTheFolderIsUnusable)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("OVIX"));
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto taken = DataFolderLock::acquire(data, QStringLiteral("/run/user/1000/ovix"));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, DataFolderLock::Refusal::Kind::Unusable);
    EXPECT_TRUE(taken.error().description.contains(data));
}

} // namespace
