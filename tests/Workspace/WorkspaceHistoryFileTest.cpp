#include "History/HistoryStore.h"
#include "Workspace/WorkspaceFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// The rows `sql` reads from the history file, as the sqlite3 program prints
// them (columns joined by "|").
QStringList historyRows(const QString &path, const QString &sql)
{
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {QStringLiteral("-separator"), QStringLiteral("|"), path, sql});
    if (!reader.waitForFinished(kShellTimeoutMs))
        return {QStringLiteral("<sqlite3 (Debian package sqlite3) did not answer>")};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class HistoryFileShellTest : public WorkspaceEnvironment, public ::testing::WithParamInterface<const char *>
{
};

// A command finished at a continuation prompt is stored once, whole, with
// its status, also when another program held the history's write lock
// while it finished: no half of it without a status is written at closing.
TEST_P(HistoryFileShellTest, ACommandContinuedInTheShellIsStoredOnce)
{
    auto workspace = makeWorkspace(false, true, [](const QString &path) { return HistoryStore::open(path); });
    const Profile profile = addProfile(*workspace, QString::fromLatin1(GetParam()));
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    const QString path = dataPath(Workspace::kHistoryFileName);

    type(*workspace, *tab, QStringLiteral("echo 'x"));
    ASSERT_TRUE(waitUntil([&] { return tab->session().presentation() == TerminalPresentation::raw; },
                          kShellTimeoutMs))
        << viewText(tab->session()).toStdString();
    ASSERT_EQ(tab->runningCommands.size(), 1);

    // The sqlite3 program takes the write lock and lets it go by itself,
    // within the store's busy wait.
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(holder.waitForStarted()) << "sqlite3 (Debian package sqlite3) is needed";
    holder.write("BEGIN IMMEDIATE;\n.print locked\n.shell sleep 0.5\nCOMMIT;\n");
    holder.closeWriteChannel();
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] {
        said += holder.readAllStandardOutput();
        return said.contains("locked\n");
    }));

    // The rest of the command, typed at the continuation prompt.
    type(*workspace, *tab, QStringLiteral("y'"));
    const QString whole = QStringLiteral("echo 'x\ny'");
    ASSERT_TRUE(drive([&] { return !tab->history().isEmpty() && holder.state() == QProcess::NotRunning; },
                      kShellTimeoutMs))
        << "the finished command was not recorded\n"
        << viewText(tab->session()).toStdString();
    EXPECT_EQ(tab->history().first().command, whole);
    EXPECT_EQ(tab->history().first().exitCode, 0);
    EXPECT_TRUE(tab->runningCommands.isEmpty());
    EXPECT_FALSE(workspace->visibleNotice()) << workspace->visibleNotice()->message.toStdString();

    workspace->closeSessions();
    const QStringList rows =
        historyRows(path, QStringLiteral("SELECT replace(command, char(10), '/'), exit_code, uses FROM commands"));
    EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(), "echo 'x/y'|0|1");
}

INSTANTIATE_TEST_SUITE_P(Shells, HistoryFileShellTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"));

} // namespace
