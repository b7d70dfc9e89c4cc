#include "History/HistoryStore.h"
#include "Shell/ShellQuoting.h"
#include "Support/RawText.h"
#include "Workspace/WorkspaceFixture.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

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

// Folder names need not be UTF-8 (old archives, other encodings): a command
// run in one gets its block, status and history row as anywhere, the row
// keeps the folder's real bytes, the folder is shown escaped, and a new tab
// "here" starts in that very folder.
TEST_P(HistoryFileShellTest, ACommandInAFolderNamedInAnotherEncodingGetsItsBlockAndItsRow)
{
    auto workspace = makeWorkspace(false, true, [](const QString &path) { return HistoryStore::open(path); });
    const Profile profile = addProfile(*workspace, QString::fromLatin1(GetParam()));
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    // A name of 255 bytes with a newline, bytes that look like an escape
    // sequence and a lone continuation byte, and the plain case.
    const QByteArray nasty = QByteArray(200, '\xff') + "\n\x1b]0;x\x07\x80" + QByteArray(47, '\xfe');
    ASSERT_EQ(nasty.size(), 255);
    const QByteArray names[] = {"d\xffx", nasty};
    QStringList expectedRows;
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QByteArray real = QFile::encodeName(homePath()) + '/' + name;
        ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
        const QString folder = rawtext::decode(real);

        type(*workspace, *tab, QStringLiteral("cd ") + ShellQuoting::ansiLiteral(folder));
        ASSERT_TRUE(drive([&] { return tab->session().workingDirectory() == folder; }, kShellTimeoutMs))
            << viewText(tab->session()).toStdString();
        type(*workspace, *tab, QStringLiteral("false"));
        ASSERT_TRUE(drive(
            [&] {
                return !tab->history().isEmpty() && tab->history().first().command == u"false"
                    && tab->history().first().directory == folder;
            },
            kShellTimeoutMs))
            << "the command was recorded\n" << viewText(tab->session()).toStdString();
        EXPECT_EQ(rawtext::encode(tab->history().first().directory), real);
        EXPECT_EQ(tab->history().first().exitCode, 1);
        const QList<Block> &blocks = tab->session().blocks();
        const auto block = std::find_if(blocks.rbegin(), blocks.rend(),
                                        [&](const Block &b) { return b.command == u"false" && b.cwd == folder; });
        ASSERT_NE(block, blocks.rend()) << "the command has its block";
        EXPECT_EQ(block->exitStatus(), 1);
        const QString shown = rawtext::shown(folder);
        EXPECT_TRUE(shown.startsWith(u"$'") && !shown.contains(u'\n') && !shown.contains(u'\x1b')) << shown.toStdString();
        expectedRows.append(QString::fromLatin1(real.toHex().toUpper()));

        // A new tab here starts in the very folder.
        workspace->newTabInSameFolder(tab->id());
        TerminalTab *here = workspace->selectedTab();
        ASSERT_TRUE(here && here != tab);
        ASSERT_TRUE(drive([&] { return here->session().workingDirectory() == folder; }, kShellTimeoutMs))
            << rawtext::encode(here->session().workingDirectory()).toHex().toStdString();
    }
    EXPECT_FALSE(workspace->visibleNotice()) << workspace->visibleNotice()->message.toStdString();

    workspace->closeSessions();
    QStringList rows = historyRows(dataPath(Workspace::kHistoryFileName),
                                   QStringLiteral("SELECT hex(directory) FROM commands WHERE command = 'false'"));
    rows.sort();
    expectedRows.sort();
    EXPECT_EQ(rows, expectedRows) << "the rows keep the folders' bytes";
}

INSTANTIATE_TEST_SUITE_P(Shells, HistoryFileShellTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"));

} // namespace
