/*
 * Tests for SSHMasterExit, which deletes a session folder and first asks any ssh control master
 * living in it to exit. Most tests inject a RecordingExecutor in place of real process launching.
 * It logs each requested command, can refuse to start, and holds the completion so the test
 * decides when the request ends. Other tests drive spawn directly with /bin/sleep and /bin/sh,
 * checking its completion, deadline, running count and the finishRunning wait at quit. The last
 * test ends a real master opened against a local sshd.
 */
#include "Shell/SSHMasterExit.h"

#include "support/EventLoop.h"
#include "support/SshServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Stands in for the launcher. It records each call and can be made to refuse with a spawn error.
// Otherwise it keeps the completion unrun, so the folder's removal waits on the test.
struct RecordingExecutor {
    struct Call {
        QString executable;
        QStringList arguments;
    };
    QList<Call> calls;
    std::optional<SpawnError> refusal;
    SSHMasterExit::Completion pending;

    SSHMasterExit::Executor executor()
    {
        // The lambda captures this, so the recorder must outlive every use of the executor it
        // hands out.
        return [this](const QString &executable, const QStringList &arguments, SSHMasterExit::Completion completion)
                   -> Expected<void, SpawnError> {
            calls.append({executable, arguments});
            if (refusal)
                return Unexpected(*refusal);
            // Storing rather than calling the completion models a request that is still running.
            pending = std::move(completion);
            return {};
        };
    }
};

class SSHMasterExitTest : public ::testing::Test
{
protected:
    // Creates a folder shaped like a socket folder, with an owner file, afresh for each test.
    // Calling it again recreates a folder an earlier step removed.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.filePath(QStringLiteral("ovix-0123abcd-ef01-23"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        QFile owner(m_folder + QStringLiteral("/.ovix-owner"));
        ASSERT_TRUE(owner.open(QIODevice::WriteOnly));
        owner.write("1");
    }
    QString socketPath() const { return m_folder + QStringLiteral("/ssh"); }
    void makeSocketFile()
    {
        // mknod with S_IFSOCK makes a socket inode that nothing listens on, enough for a socket to
        // appear to exist.
        ASSERT_EQ(::mknod(QFile::encodeName(socketPath()).constData(), S_IFSOCK | 0600, 0), 0);
    }

    QTemporaryDir m_root;
    QString m_folder;
};

TEST_F(SSHMasterExitTest, exitRequestArgumentsReadNoUserConfigurationAndAskNothing)
{
    // -F /dev/null skips the user's ssh configuration and BatchMode=yes forbids prompts. The "--"
    // keeps a target such as "-oProxyCommand=x" from being read as an option.
    EXPECT_EQ(SSHMasterExit::arguments(QStringLiteral("/tmp/ovix-x/ssh"), QStringLiteral("-oProxyCommand=x")),
              (QStringList{"-F", "/dev/null", "-o", "BatchMode=yes", "-o", "ControlPath=/tmp/ovix-x/ssh", "-O", "exit",
                           "--", "-oProxyCommand=x"}));
    EXPECT_EQ(SSHMasterExit::ssh(), QStringLiteral("/usr/bin/ssh"));
}

TEST_F(SSHMasterExitTest, withoutAMasterTheFolderGoesAtOnce)
{
    // Each case lacks one thing a master needs: a control path, a non-blank target or an existing
    // socket. In each, no request is made and the folder goes at once.
    const struct {
        const char *what;
        bool controlPath;
        std::optional<QString> target;
        bool socketExists;
    } cases[] = {
        {"local tab", false, std::nullopt, false},
        {"no target", true, std::nullopt, true},
        {"blank target", true, QString(), true},
        {"socket already gone", true, QStringLiteral("user@host"), false},
    };
    for (const auto &c : cases) {
        // The previous case removed the folder, so the fixture's setup is rerun to recreate it.
        SetUp();
        if (c.socketExists)
            makeSocketFile();
        RecordingExecutor recorder;
        SSHMasterExit::removeFolder(m_folder, c.controlPath ? std::optional(socketPath()) : std::nullopt, c.target,
                                    recorder.executor());
        EXPECT_TRUE(recorder.calls.isEmpty()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(m_folder)) << c.what;
    }
}

TEST_F(SSHMasterExitTest, withAMasterTheFolderGoesWhenTheRequestEnds)
{
    makeSocketFile();
    RecordingExecutor recorder;
    SSHMasterExit::removeFolder(m_folder, socketPath(), QStringLiteral("user@host"), recorder.executor());
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls.first().executable, QStringLiteral("/usr/bin/ssh"));
    EXPECT_EQ(recorder.calls.first().arguments, SSHMasterExit::arguments(socketPath(), QStringLiteral("user@host")));
    // The folder must outlive the exit request, since the master's socket is inside it.
    EXPECT_TRUE(QFileInfo::exists(m_folder));
    // Running the held completion stands for the ssh request ending.
    recorder.pending();
    EXPECT_FALSE(QFileInfo::exists(m_folder));
}

TEST_F(SSHMasterExitTest, aRequestThatCannotStartStillRemovesTheFolder)
{
    makeSocketFile();
    RecordingExecutor recorder;
    // A refused start, here as if the ssh program were missing, must not leave the folder behind.
    recorder.refusal = SpawnError{ENOENT, QStringLiteral("No such file or directory")};
    SSHMasterExit::removeFolder(m_folder, socketPath(), QStringLiteral("user@host"), recorder.executor());
    EXPECT_EQ(recorder.calls.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_folder));
}

TEST_F(SSHMasterExitTest, aFolderAlreadyGoneIsNotAnError)
{
    ASSERT_TRUE(QDir(m_folder).removeRecursively());
    // The handler must be a capture-less lambda to convert to QtMessageHandler, so it logs into a
    // static list.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        logged.append(m);
    });
    SSHMasterExit::removeFolder(m_folder, std::nullopt, std::nullopt);
    // The previous handler is restored before asserting, so failures are reported normally.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(logged.isEmpty()) << qPrintable(logged.join(u'\n'));
}

TEST_F(SSHMasterExitTest, spawnCompletesWhenTheProgramEndsOrAtTheDeadline)
{
    const struct {
        const char *what;
        QStringList arguments;
    } cases[] = {
        {"ends by itself", {QStringLiteral("0")}},
        {"never ends", {QStringLiteral("600")}},
    };
    for (const auto &c : cases) {
        // The flag is shared so the completion can still write to it safely after this iteration's
        // locals are gone.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // With a 300 ms deadline, "sleep 0" completes by ending and "sleep 600" can only complete
        // through the deadline.
        const auto started = SSHMasterExit::spawn(
            QStringLiteral("/bin/sleep"), c.arguments, [done] { done->store(true); }, 300ms);
        ASSERT_TRUE(started) << c.what;
        EXPECT_TRUE(test::waitUntil([&] { return done->load(); }, 20000)) << c.what;
    }
    // Both requests must leave the running count once completed.
    EXPECT_TRUE(test::waitUntil([] { return SSHMasterExit::runningCount() == 0; }));
}

// At quit: a request that ends in time is waited for, its completion
// included; one still running past its deadline is given up, and its
// completion never runs, not even once it has ended.
TEST_F(SSHMasterExitTest, finishingWaitsWithinTheDeadlinesAndGivesUpTheRest)
{
    // The stuck request runs a shell that ignores SIGTERM, records its own pid, then execs sleep
    // under that same pid. Ending it at its deadline therefore fails, and only SIGKILL stops it.
    const QString pidFile = m_root.filePath(QStringLiteral("stuck.pid"));
    auto quick = std::make_shared<std::atomic<bool>>(false);
    auto stuck = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(SSHMasterExit::spawn(
        QStringLiteral("/bin/sleep"), {QStringLiteral("0.3")}, [quick] { quick->store(true); }, 2s));
    ASSERT_TRUE(SSHMasterExit::spawn(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo $$ > '%1'; exec sleep 600").arg(pidFile)},
        [stuck] { stuck->store(true); }, 300ms));
    // Waiting for the pid file ensures the trap is set before finishing begins.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(pidFile).size() > 0; }, 20000));

    // The quick request ends within 200 ms and its completion runs. The stuck one is past its 300
    // ms deadline and given up, and the test expects 1 back.
    EXPECT_EQ(SSHMasterExit::finishRunning(200ms), 1);
    EXPECT_TRUE(quick->load());
    EXPECT_FALSE(stuck->load());

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(test::waitUntil([] { return SSHMasterExit::runningCount() == 0; }, 20000));
    EXPECT_FALSE(stuck->load());
}

TEST_F(SSHMasterExitTest, spawnReportsAProgramThatCannotStart)
{
    bool completed = false;
    const auto started = SSHMasterExit::spawn(m_root.filePath(QStringLiteral("missing")), {},
                                              [&] { completed = true; });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().error, ENOENT);
    EXPECT_FALSE(completed);
    EXPECT_EQ(SSHMasterExit::runningCount(), 0);
}

// The whole story against a real server: a master opened as an SSH tab opens
// it, then the session's clean-up ends it and the folder disappears.
TEST(SSHMasterExitServerTest, exitRequestEndsARealMasterAndRemovesItsFolder)
{
    if (auto why = test::SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    auto server = test::SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("ovix-0123abcd-ef01-23"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socket = folder + QStringLiteral("/ssh");

    QProcess master;
    // With no input and output sent to files, the master never waits on a terminal, and its errors
    // can be shown on failure.
    master.setStandardInputFile(QProcess::nullDevice());
    master.setStandardOutputFile(root.filePath(QStringLiteral("master.out")));
    master.setStandardErrorFile(root.filePath(QStringLiteral("master.err")));
    QStringList arguments = (*server)->clientArguments();
    // -N runs no remote command, ControlMaster=auto makes this ssh the master, and
    // ControlPersist=no ties the master's life to this process. ControlPath places the socket
    // inside the session folder.
    arguments << QStringLiteral("-N") << QStringLiteral("-o") << QStringLiteral("ControlMaster=auto")
              << QStringLiteral("-o") << QStringLiteral("ControlPersist=no") << QStringLiteral("-o")
              << QStringLiteral("ControlPath=") + socket << QStringLiteral("--") << (*server)->target();
    master.start(QString::fromLatin1(test::SshServer::kClient), arguments);
    ASSERT_TRUE(master.waitForStarted());
    // The control socket appearing is the sign that the master is ready to take requests.
    const bool opened = test::waitUntil([&] { return QFileInfo::exists(socket); }, 45000);
    if (!opened) {
        QFile error(root.filePath(QStringLiteral("master.err")));
        error.open(QIODevice::ReadOnly);
        // The master is killed before failing so the test leaves no process behind.
        master.kill();
        master.waitForFinished();
        FAIL() << "no control socket; ssh said: " << error.readAll().constData() << "\nsshd log:\n"
               << qPrintable((*server)->log());
    }

    SSHMasterExit::removeFolder(folder, socket, (*server)->target());

    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(folder); }, 20000));
    EXPECT_TRUE(test::waitUntil([&] { return master.state() == QProcess::NotRunning; }, 20000))
        << "the master did not exit";
    // A normal exit shows the master left on request, not by a signal.
    EXPECT_EQ(master.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(test::waitUntil([] { return SSHMasterExit::runningCount() == 0; }));
    // Kills the master if it is still running after a failed expectation, so it does not outlive
    // the test.
    if (master.state() != QProcess::NotRunning) {
        master.kill();
        master.waitForFinished();
    }
}

} // namespace
