// The remote explorer model over its private master: statuses with a
// scripted ssh, then the whole path against a real sshd.

#include "Explorer/RemoteExplorerModel.h"
#include "ExplorerTestSupport.h"
#include "Shell/SSHMasterExit.h"
#include "Support/SystemErrorText.h"
#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/SshServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace ovix::test {
namespace {

using Status = RemoteExplorerModel::Status;

// Every ssh run a link asked for, in order, shared with the link's thread.
class Recorder
{
public:
    // Returns a runner that logs each call and then hands it unchanged to inner. A call starting
    // with -O is a control command and is logged by its second argument, such as check; any other
    // call is logged as master. Tests can then compare the sequence of ssh runs as a short list of
    // words.
    RemoteMasterLink::Runner wrap(RemoteMasterLink::Runner inner)
    {
        return [this, inner](const QStringList &arguments, std::chrono::milliseconds limit,
                             const RemoteMasterLink::Stopped &stopped) {
            {
                const std::lock_guard guard(m_lock);
                m_runs.append(arguments.value(0) == QStringLiteral("-O") ? arguments.value(1) : QStringLiteral("master"));
            }
            return inner(arguments, limit, stopped);
        };
    }
    // Returns a copy taken under the lock, so the caller never reads the list while a run appends
    // to it.
    QStringList runs() const
    {
        const std::lock_guard guard(m_lock);
        return m_runs;
    }
    void clear()
    {
        const std::lock_guard guard(m_lock);
        m_runs.clear();
    }

private:
    mutable std::mutex m_lock;
    QStringList m_runs;
};

// Builds a RemoteContext for alias with the given ssh options and the remaining fields fixed as
// written; only the alias and options vary between tests.
RemoteContext contextFor(const QString &alias, QStringList options = {})
{
    return RemoteContext{alias, std::move(options), alias, QStringLiteral("/"), false, {}};
}

// Polls through waitUntil until nothing exists at path, and gives false if it never goes within
// that helper's wait.
bool waitUntilGone(const QString &path)
{
    return waitUntil([&] { return !QFileInfo::exists(path); });
}

// The Portuguese text the model's unavailable status is expected to carry, filled in with the
// alias.
QString unavailableText(const QString &alias)
{
    return QStringLiteral("Sem acesso por chave a %1; explorador indisponível").arg(alias);
}

// Drives the model's status through each failure, with a fake runner in every link the model
// makes. The failures are a link folder that cannot be created, ssh exiting 255, a start with no
// socket, and a start that never finishes. changes counts statusChanged signals, showing that
// retry turns an unavailable status back to idle and that a retry from idle signals nothing.
TEST(RemoteExplorerModelStatus, FollowsEachOutcomeWithAScriptedMaster)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    // What the scripted ssh answers a master start, and whether it leaves a
    // socket file behind; a check always fails, so each step starts anew.
    struct Script {
        std::optional<int> start;
        bool makesSocket = false;
    };
    Script script;
    // Starts as a path that does not exist, so creating the link folder inside it fails with
    // ENOENT.
    QString folderParent = parent.filePath(QStringLiteral("absent"));
    RemoteExplorerModel model;
    // The model calls makeLink whenever it needs a new link. The runner copies script at that
    // moment, so a later change to script reaches only links made afterwards; that is why each
    // step shuts the model down.
    model.makeLink = [&](const QString &destination, const QStringList &options, const QString &) {
        auto link = RemoteMasterLink::create(destination, options, folderParent);
        if (link) {
            const QString socket = (*link)->socketPath();
            (*link)->runner = [script, socket](const QStringList &arguments, std::chrono::milliseconds,
                                               const RemoteMasterLink::Stopped &) -> std::optional<int> {
                if (arguments.value(0) == QStringLiteral("-O"))
                    return 255;
                if (script.makesSocket)
                    QFile(socket).open(QIODevice::WriteOnly);
                return script.start;
            };
        }
        return link;
    };
    int changes = 0;
    QObject::connect(&model, &RemoteExplorerModel::statusChanged, [&] { ++changes; });
    const QString alias = QStringLiteral("127.0.0.1");
    const RemoteContext context = contextFor(alias);
    // Lists the empty path and awaits the result on this thread; every step below goes through it.
    const auto list = [&] { return await(model.list(QString(), context)); };

    EXPECT_EQ(model.status(), Status::idle());
    // The folder cannot be made.
    auto failed = list();
    ASSERT_FALSE(failed);
    // The reason is the system's text for ENOENT, from the failed creation of the link folder.
    const Status noFolder = Status::unavailable(alias, systemErrorText(ENOENT));
    EXPECT_EQ(model.status(), noFolder);
    EXPECT_EQ(changes, 1);
    model.retry();
    EXPECT_EQ(model.status(), Status::idle());
    EXPECT_EQ(changes, 2);
    model.retry();
    EXPECT_EQ(changes, 2) << "an unchanged status notifies nobody";

    folderParent = parent.path();
    struct Step {
        Script script;
        Status expected;
    };
    // Every row ends unavailable with the same text: the model gives one status whether ssh
    // refused, started without leaving a socket, or ran past its limit.
    const Step steps[] = {
        // No key-based access: ssh answers 255.
        {{255, false}, Status::unavailable(alias, unavailableText(alias))},
        // Started, but no socket came.
        {{0, false}, Status::unavailable(alias, unavailableText(alias))},
        // A start that never ended in time.
        {{std::nullopt, false}, Status::unavailable(alias, unavailableText(alias))},
    };
    for (const Step &step : steps) {
        model.retry();
        script = step.script;
        model.shutdown(); // the next request makes a link with this script
        auto outcome = list();
        ASSERT_FALSE(outcome);
        EXPECT_TRUE(outcome.error().isUnavailable());
        EXPECT_EQ(model.status(), step.expected);
    }
    // A master whose socket the SFTP client cannot use: the client's own
    // failure comes back and the status stays as it was.
    model.retry();
    // The runner now exits 0 and leaves an empty regular file at the socket path. The start is
    // taken as done, but SFTP through that file fails, and that failure is what comes back.
    script = {0, true};
    model.shutdown();
    auto sftp = list();
    ASSERT_FALSE(sftp);
    EXPECT_FALSE(sftp.error().isUnavailable());
    EXPECT_EQ(model.status(), Status::idle());

    // The link survives the SFTP failure; its folder is read now so its removal can be checked
    // after shutdown.
    const QString folder = model.currentLink()->directory();
    model.shutdown();
    EXPECT_EQ(model.status(), Status::idle());
    EXPECT_FALSE(model.currentLink());
    // finishRunning waits for pending master exits; only after it returns is the link folder
    // expected to be gone.
    SSHMasterExit::finishRunning();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// ensure on a link whose socket path already holds a file that answers no check deletes that file,
// starts a master, and keeps the same socket path. The runner notes whether the file still existed
// at the start, then creates it so the start succeeds.
TEST(RemoteMasterLinkScripted, AStaleSocketIsReplacedInTheSameFolder)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    auto link = RemoteMasterLink::create(QStringLiteral("web"), {}, parent.path());
    ASSERT_TRUE(link);
    Recorder recorder;
    bool socketAtStart = false;
    const QString socket = (*link)->socketPath();
    (*link)->runner = recorder.wrap([&](const QStringList &arguments, std::chrono::milliseconds,
                                        const RemoteMasterLink::Stopped &) -> std::optional<int> {
        if (arguments.value(0) == QStringLiteral("-O"))
            return 255;
        socketAtStart = QFileInfo::exists(socket);
        QFile(socket).open(QIODevice::WriteOnly);
        return 0;
    });
    // Leaves a file at the socket path before ensure runs, so the check meets a socket path that
    // answers nothing.
    QFile(socket).open(QIODevice::WriteOnly);
    EXPECT_TRUE((*link)->ensure());
    // The check ran first and failed with 255; only then was a master started.
    EXPECT_EQ(recorder.runs(), (QStringList{QStringLiteral("check"), QStringLiteral("master")}));
    EXPECT_FALSE(socketAtStart) << "the silent socket is deleted before the start";
    EXPECT_EQ((*link)->socketPath(), socket);
    (*link)->exit();
}

// Runs each test against a real sshd from SshServer and skips when the machine cannot run one.
// m_alias includes the server's port, so each server gets its own alias.
class RemoteExplorerSshTest : public LocaleFixture
{
protected:
    void SetUp() override
    {
        LocaleFixture::SetUp();
        if (auto why = SshServer::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        auto server = SshServer::start();
        ASSERT_TRUE(server) << qPrintable(server.error());
        m_server = std::move(*server);
        m_alias = QStringLiteral("ovix-explorer-%1").arg(m_server->port());
    }
    void TearDown() override
    {
        // No test leaves a master or a folder behind.
        SSHMasterExit::finishRunning();
        LocaleFixture::TearDown();
    }

    // A model whose links report every ssh run to `recorder`; the masters
    // write what they did to a log a failure shows.
    void record(RemoteExplorerModel &model, Recorder &recorder)
    {
        // Wraps each new link's runner so the recorder sees every run. A master start gets -v -E
        // log in front, which sends ssh's verbose output to the file logs() reads; control runs
        // pass unchanged.
        model.makeLink = [&recorder, log = clientLogPath()](const QString &destination, const QStringList &options,
                                                            const QString &workingDirectory) {
            // Unlike the scripted test, the link is made under RemoteMasterLink::root() and in the
            // working folder the context supplies.
            auto link = RemoteMasterLink::create(destination, options, RemoteMasterLink::root(), workingDirectory);
            if (!link)
                return link;
            auto inner = (*link)->runner;
            (*link)->runner = recorder.wrap([inner, log](QStringList arguments, std::chrono::milliseconds limit,
                                                         const RemoteMasterLink::Stopped &stopped) {
                if (arguments.value(0) != QStringLiteral("-O"))
                    arguments = QStringList{QStringLiteral("-v"), QStringLiteral("-E"), log} + arguments;
                return inner(arguments, limit, stopped);
            });
            return link;
        };
    }

    QString clientLogPath() const { return m_logs.filePath(QStringLiteral("ssh.log")); }

    // What the server and the explorer's masters logged.
    std::string logs() const
    {
        QFile client(clientLogPath());
        // A missing or unreadable client log shows as empty text instead of stopping the report.
        const QString clientText = client.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(client.readAll()) : QString();
        return QStringLiteral("\n--- sshd ---\n%1\n--- ssh ---\n%2").arg(m_server->log(), clientText).toStdString();
    }

    std::unique_ptr<SshServer> m_server;
    QString m_alias;
    QTemporaryDir m_logs;
};

// One master serves a listing of home, a listing of the folder, a resolution and a preview, so the
// recorder sees one master start and then one check per later request. A request with a different
// option list makes a new link in its own folder under /tmp, named ovix-exp- followed by eight and
// then three uppercase hex digits. The old link's folder is removed once pending exits finish.
TEST_F(RemoteExplorerSshTest, OneMasterServesEveryRequestAndAnotherOptionReplacesIt)
{
    // SystemSshAlias places a host entry for the alias in the system ssh configuration, so the
    // model reaches the server by alias alone; where that cannot be written, the test is skipped.
    SystemSshAlias aliasFile(m_alias, *m_server);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString folder = QDir(files.path()).canonicalPath();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("pasta")));
    QFile note(folder + QStringLiteral("/nota.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("olá\n");
    note.close();

    RemoteExplorerModel model;
    Recorder recorder;
    record(model, recorder);
    const RemoteContext context = contextFor(m_alias);

    auto home = await(model.list(QString(), context));
    ASSERT_TRUE(home) << qPrintable(home.error().description()) << logs();
    EXPECT_EQ(model.status(), Status::ready());
    const std::shared_ptr<RemoteMasterLink> first = model.currentLink();
    ASSERT_TRUE(first);
    auto listing = await(model.list(folder, context));
    ASSERT_TRUE(listing) << qPrintable(listing.error().description()) << logs();
    // The two entries are nota.txt and pasta.
    EXPECT_EQ(listing->entries.size(), 2);
    auto resolution = await(model.resolvesToDirectory(folder + QStringLiteral("/pasta"), context));
    ASSERT_TRUE(resolution) << qPrintable(resolution.error().description()) << logs();
    EXPECT_EQ(*resolution, RemoteResolution::directory);
    auto preview = await(model.preview(folder + QStringLiteral("/nota.txt"), context));
    ASSERT_TRUE(preview) << qPrintable(preview.error().description()) << logs();
    EXPECT_EQ(*preview, u"olá\n");
    EXPECT_EQ(recorder.runs(), (QStringList{QStringLiteral("master"), QStringLiteral("check"),
                                            QStringLiteral("check"), QStringLiteral("check")}));
    // Still the first link object, so no request after the first started a master.
    EXPECT_EQ(model.currentLink(), first);

    // The server's refusal is the client's failure; the status stays ready.
    auto missing = await(model.list(folder + QStringLiteral("/ausente"), context));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().isUnavailable());
    EXPECT_EQ(model.status(), Status::ready());

    // Another option: a new link in a new folder; the old one goes away.
    auto other = await(model.list(folder, contextFor(m_alias, {QStringLiteral("-4")})));
    ASSERT_TRUE(other) << qPrintable(other.error().description()) << logs();
    const std::shared_ptr<RemoteMasterLink> second = model.currentLink();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/tmp/ovix-exp-[0-9A-F]{8}-[0-9A-F]{3}$"))
                    .match(second->directory())
                    .hasMatch())
        << qPrintable(second->directory());
    SSHMasterExit::finishRunning();
    EXPECT_FALSE(QFileInfo::exists(first->directory()));
    // The new link's socket remains while the old link's folder has gone.
    EXPECT_TRUE(QFileInfo::exists(second->socketPath()));

    // Quitting: the workspace shuts the model down, then the end of the
    // process waits for the exit requests.
    model.shutdown();
    EXPECT_EQ(SSHMasterExit::finishRunning(), 0);
    EXPECT_FALSE(QFileInfo::exists(second->directory()));
}

// `ssh -F sshcfg -i chave box` typed in a folder holding both files: the
// explorer's master reads them from that folder, not from ours.
TEST_F(RemoteExplorerSshTest, RelativeOptionsAreReadInTheFolderTheSshRanIn)
{
    QTemporaryDir typedIn;
    ASSERT_TRUE(typedIn.isValid());
    const QString folder = QDir(typedIn.path()).canonicalPath();
    // The test's own current folder must differ from the typed folder; otherwise resolving the
    // relative options from either place would pass.
    ASSERT_NE(QDir::currentPath(), folder);
    ASSERT_TRUE(QFile::copy(m_server->clientKey(), folder + QStringLiteral("/chave")));
    // ssh refuses a private key that others can read, so the copy is narrowed to owner read and
    // write.
    QFile::setPermissions(folder + QStringLiteral("/chave"), QFile::ReadOwner | QFile::WriteOwner);
    QFile config(folder + QStringLiteral("/sshcfg"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // With StrictHostKeyChecking yes against the server's known hosts file, the connection never
    // stops to ask about the host key.
    config.write(QStringLiteral("Host box\n  HostName %1\n  Port %2\n  User %3\n  IdentitiesOnly yes\n"
                                "  UserKnownHostsFile %4\n  GlobalKnownHostsFile /dev/null\n"
                                "  StrictHostKeyChecking yes\n")
                     .arg(m_server->host(), QString::number(m_server->port()), m_server->user(),
                          m_server->knownHosts())
                     .toLocal8Bit());
    config.close();

    RemoteExplorerModel model;
    Recorder recorder;
    record(model, recorder);
    const QStringList typed{QStringLiteral("-F"), QStringLiteral("sshcfg"), QStringLiteral("-i"),
                            QStringLiteral("chave")};
    RemoteContext context = contextFor(QStringLiteral("box"), typed);
    context.localDirectory = folder;
    auto listing = await(model.list(folder, context));
    ASSERT_TRUE(listing) << qPrintable(listing.error().description()) << logs();
    EXPECT_EQ(listing->entries.size(), 2);
    // The link keeps the folder the typed ssh ran in as its working directory, and that is where
    // the relative -F and -i files are read.
    EXPECT_EQ(model.currentLink()->workingDirectory(), folder);

    // Where the files are not, the same words find nothing to read.
    context.localDirectory.clear();
    auto elsewhere = await(model.list(folder, context));
    ASSERT_FALSE(elsewhere);
    EXPECT_TRUE(elsewhere.error().isUnavailable());
    model.shutdown();
}

// A key the server does not accept gives the unavailable status without the connection waiting on
// a prompt, and retry turns the status back to idle.
TEST_F(RemoteExplorerSshTest, AStrangerKeyIsUnavailableWithoutAPromptUntilRetry)
{
    SystemSshAlias::Options stranger;
    stranger.key = m_server->strangerKey();
    SystemSshAlias aliasFile(m_alias, *m_server, stranger);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    RemoteExplorerModel model;
    const RemoteContext context = contextFor(m_alias);
    auto outcome = await(model.list(QString(), context));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().isUnavailable());
    EXPECT_EQ(model.status(), Status::unavailable(m_alias, unavailableText(m_alias)));
    model.retry();
    EXPECT_EQ(model.status(), Status::idle());
    model.shutdown();
}

// A second ensure on a live master runs only a check. After the master is stopped through its
// socket and the socket is gone, ensure starts a master straight away without a check.
TEST_F(RemoteExplorerSshTest, AMasterStoppedFromOutsideIsStartedAgainWithoutACheck)
{
    SystemSshAlias aliasFile(m_alias, *m_server);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto link = RemoteMasterLink::create(m_alias, {});
    ASSERT_TRUE(link);
    Recorder recorder;
    (*link)->runner = recorder.wrap((*link)->runner);
    ASSERT_TRUE((*link)->ensure()) << qPrintable(m_server->log());
    ASSERT_TRUE((*link)->ensure());
    EXPECT_EQ(recorder.runs(), (QStringList{QStringLiteral("master"), QStringLiteral("check")}));

    const SshServer::Run stop = SshServer::runClient(
        {QStringLiteral("-O"), QStringLiteral("exit"), QStringLiteral("-o"),
         QStringLiteral("ControlPath=") + (*link)->socketPath(), m_alias});
    ASSERT_EQ(stop.exitCode, 0) << qPrintable(stop.standardError);
    // Waits for the socket to disappear, so ensure meets a stopped master and not one still
    // shutting down.
    ASSERT_TRUE(waitUntilGone((*link)->socketPath()));
    recorder.clear();
    ASSERT_TRUE((*link)->ensure());
    EXPECT_EQ(recorder.runs(), QStringList{QStringLiteral("master")});
    (*link)->exit();
    // Once exit returns, the link's folder is already gone.
    EXPECT_FALSE(QFileInfo::exists((*link)->directory()));
}

} // namespace
} // namespace ovix::test
