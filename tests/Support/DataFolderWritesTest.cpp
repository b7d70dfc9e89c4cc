#include "Support/DataFolderWrites.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace ovix {
namespace {

class DataFolderWritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writes.setErrorPrinter([this](const QString &line) { printed.append(line); });
    }
    void TearDown() override { writes.setErrorPrinter({}); }

    DataFolderWrites &writes = DataFolderWrites::shared();
    QStringList printed;
};

// Only failures of the folder itself are taken over, said once for the
// run; anything else stays with its writer. A write that lands again makes
// saving trustworthy again, without saying anything more.
TEST_F(DataFolderWritesTest, SaysTheFoldersFaultOnceAndLeavesOtherFailuresToTheirWriters)
{
    int waiting = 0;
    const QMetaObject::Connection counted =
        QObject::connect(&writes, &DataFolderWrites::windowNoticeWaiting, [&waiting] { ++waiting; });
    EXPECT_FALSE(writes.absorb({0, QStringLiteral("um número não finito")}));
    EXPECT_FALSE(writes.absorb({EINVAL, QStringLiteral("argumento inválido")}));
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(writes.canSave());
    EXPECT_FALSE(writes.takeWindowNotice());

    EXPECT_TRUE(writes.absorb({ENOSPC, QStringLiteral("disco cheio")}));
    EXPECT_TRUE(writes.absorb({EROFS, QStringLiteral("somente leitura")}));
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(waiting, 1);
    EXPECT_FALSE(writes.canSave());
    EXPECT_EQ(writes.takeWindowNotice(),
              QStringLiteral("A pasta de dados deixou de aceitar gravações (não há espaço livre no dispositivo): "
                             "janelas, rascunhos e histórico não estão sendo salvos."));
    EXPECT_FALSE(writes.takeWindowNotice()) << "one window takes it";

    writes.noteWritten();
    EXPECT_TRUE(writes.canSave());
    EXPECT_TRUE(writes.absorb({ENOSPC, QStringLiteral("disco cheio")}));
    EXPECT_EQ(printed.size(), 1) << "once for the run";
    EXPECT_EQ(waiting, 1);
    QObject::disconnect(counted);
}

// A folder closed at start takes every failure of its writers as its own,
// and the start's notice is what the window shows.
TEST_F(DataFolderWritesTest, AFolderClosedAtStartTakesEveryFailure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writes.checkAtStart(folder.path(), FileError{ELOOP, QStringLiteral("links demais")});
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(createPrivateFolder(folder.filePath(QStringLiteral("Shell"))));
    EXPECT_TRUE(writes.absorb({ELOOP, QStringLiteral("links demais")}));
    EXPECT_FALSE(writes.canSave());
    EXPECT_EQ(writes.takeWindowNotice(),
              QStringLiteral("A pasta de dados não aceita gravações (links simbólicos demais no caminho): nada será "
                             "salvo nesta execução."));
    EXPECT_EQ(printed.size(), 1);

    writes.reset();
    EXPECT_FALSE(createPrivateFolder(folder.filePath(QStringLiteral("Shell")))) << "opened again";
}

} // namespace
} // namespace ovix
