// The application as a process: a second launch hands its folder to the
// running instance, and SIGTERM (or SIGHUP) ends it without a question,
// writing the window state and ending every shell, unsaved settings or a question
// showing notwithstanding. There is never a second full
// instance: a launch that cannot hand over (the instance is stopped, the
// runtime folder is unusable) says so and ends without touching a file.
#include "app/AppProcessEnvironment.h"
#include "app/FirstSteps.h"
#include "support/EventLoop.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The children of `parent`, read from /proc.
QList<pid_t> childProcesses(pid_t parent)
{
    QList<pid_t> children;
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        bool numeric = false;
        const pid_t pid = entries.fileName().toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(path + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read
        // after its closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children.append(pid);
    }
    return children;
}

// Every file and folder under `root` with its size and modification time:
// equal listings mean nothing was written there.
// Stops an instance and its shells, so that nothing of theirs writes while a
// test compares folders (a shell writes in its session folder at a prompt);
// the list is what letGo() continues.
QList<pid_t> holdStill(pid_t instance)
{
    ::kill(instance, SIGSTOP);
    QList<pid_t> held{instance};
    for (const pid_t shell : childProcesses(instance)) {
        ::kill(shell, SIGSTOP);
        held.append(shell);
    }
    return held;
}

void letGo(const QList<pid_t> &held)
{
    for (const pid_t process : held)
        ::kill(process, SIGCONT);
}

QStringList treeListing(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(QDir(root).relativeFilePath(info.filePath()))
                           .arg(info.isDir() ? -1 : info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// Ends a process a test left running, so that a failed test does not hang.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGCONT);
    process.kill();
    process.waitForFinished(10000);
}

class ApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_data.isValid() && m_runtime.isValid());
        m_environment = ovix::test::appProcessEnvironment(QStringLiteral("offscreen"), m_home.path(), m_data.path(),
                                                          m_runtime.path());
    }

    std::unique_ptr<QProcess> launch(const QStringList &arguments,
                                     QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        return launchWith(m_environment, arguments, channels);
    }

    static std::unique_ptr<QProcess> launchWith(const QProcessEnvironment &environment, const QStringList &arguments,
                                                QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(channels);
        process->start(QStringLiteral(OVIX_APP_BINARY), arguments);
        return process;
    }

    QString socketPath() const { return m_runtime.filePath(QStringLiteral("ovix/instance.sock")); }

    QJsonArray savedTabs() const { return savedTabsIn(m_data.path()); }

    static QJsonArray savedTabsIn(const QString &data)
    {
        QFile file(data + QStringLiteral("/workspace.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("tabs")].toArray();
    }

    QString statePath() const { return m_data.filePath(QStringLiteral("workspace.json")); }

    // A run ended by SIGTERM, which leaves its window state behind.
    void runOnce()
    {
        auto run = launch({});
        ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socketPath()); }, ovix::test::kAppStartTimeoutMs));
        ::kill(pid_t(run->processId()), SIGTERM);
        ASSERT_TRUE(run->waitForFinished(30000));
        ASSERT_EQ(savedTabs().size(), 1);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
};

TEST_F(ApplicationProcess, ASecondLaunchOpensATabAndSigtermEndsEverything)
{
    // The last run left a draft in the bar; it comes back with its tab.
    ASSERT_NO_FATAL_FAILURE(runOnce());
    {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray tabs = state[QStringLiteral("tabs")].toArray();
        QJsonObject tab = tabs[0].toObject();
        tab[QStringLiteral("terminalDraft")] = QStringLiteral("rascunho");
        tabs[0] = tab;
        state[QStringLiteral("tabs")] = tabs;
        file.resize(0);
        file.write(QJsonDocument(state).toJson());
    }

    auto first = launch({});
    ASSERT_TRUE(first->waitForStarted(ovix::test::kAppStartTimeoutMs));
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socketPath()); }, ovix::test::kAppStartTimeoutMs)) << "the instance listens";

    const QString folder = m_home.filePath(QStringLiteral("obra"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto second = launch({folder});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << "handed over";
    EXPECT_EQ(first->state(), QProcess::Running);

    // Two shells: the first tab's and the folder's.
    const pid_t pid = pid_t(first->processId());
    QList<pid_t> shells;
    ASSERT_TRUE(ovix::test::waitUntil(
        [&] {
            shells = childProcesses(pid);
            return shells.size() >= 2;
        },
        30000))
        << shells.size();

    // The new tab is saved as it opens; from then on nothing changes, so
    // only the save at SIGTERM can write the state again.
    ASSERT_TRUE(ovix::test::waitUntil([&] { return savedTabs().size() == 2; }, 30000));
    ASSERT_TRUE(QFile::remove(statePath()));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000)) << "SIGTERM asks nothing";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    const QJsonArray tabs = savedTabs();
    ASSERT_EQ(tabs.size(), 2) << "written at SIGTERM";
    EXPECT_EQ(tabs[0].toObject()[QStringLiteral("terminalDraft")].toString(), QStringLiteral("rascunho"));
    EXPECT_EQ(tabs[1].toObject()[QStringLiteral("directory")].toString(), folder);
    for (const pid_t shell : shells)
        EXPECT_TRUE(ovix::test::waitUntil([&] { return ::kill(shell, 0) != 0; }, 10000)) << "shell " << shell;
}

// Unsaved settings never hold a termination signal up: the edit is dropped,
// the window state written with the draft typed just before, and the process
// ends, once or twice signalled, a quit's question showing or not. SIGHUP,
// the terminal OVIX was started from going away, is no different.
TEST_F(ApplicationProcess, TerminationSignalsEndItWithUnsavedSettings)
{
    ovix::test::finishFirstSteps(m_home.path());
    const struct {
        const char *mode;
        int signal;
        int count;
    } cases[] = {{"draft", SIGTERM, 1}, {"draft", SIGTERM, 2}, {"asking", SIGTERM, 1},
                 {"draft", SIGHUP, 1},  {"draft", SIGHUP, 2},  {"asking", SIGHUP, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + strsignal(c.signal) + " x" + std::to_string(c.count));
        QFile::remove(statePath());
        QProcess peer;
        peer.setProcessEnvironment(m_environment);
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral(OVIX_QUIT_PEER), {QString::fromLatin1(c.mode)});
        QByteArray output;
        ASSERT_TRUE(ovix::test::waitUntil(
            [&] {
                output += peer.readAllStandardOutput();
                return output.contains("ready") || peer.state() == QProcess::NotRunning;
            },
            ovix::test::kAppStartTimeoutMs));
        ASSERT_TRUE(output.contains("ready"));
        for (int sent = 0; sent < c.count; ++sent)
            ::kill(pid_t(peer.processId()), c.signal);
        const bool ended = peer.waitForFinished(30000);
        stop(peer);
        ASSERT_TRUE(ended) << "a termination signal asks nothing and waits for nothing";
        // A second signal may come once the state is written: it ends the
        // process at once.
        if (peer.exitStatus() == QProcess::CrashExit)
            EXPECT_TRUE(c.count > 1 && peer.exitCode() == c.signal) << peer.exitCode();
        else
            EXPECT_EQ(peer.exitCode(), 0);
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "written at the signal";
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray tabs = state[QStringLiteral("tabs")].toArray();
        ASSERT_EQ(tabs.size(), 1);
        EXPECT_EQ(tabs[0].toObject()[QStringLiteral("terminalDraft")].toString(), QStringLiteral("rascunho digitado"));
        const QJsonArray profiles = state[QStringLiteral("profiles")].toArray();
        ASSERT_FALSE(profiles.isEmpty());
        for (const QJsonValue &profile : profiles)
            EXPECT_NE(profile.toObject()[QStringLiteral("name")].toString(), QStringLiteral("Rascunho não salvo"));
    }
}

// A stopped instance cannot take a request: the second launch says so and
// ends having written nothing, and the request it gave up on is not served
// behind its back once the instance runs again.
TEST_F(ApplicationProcess, ALaunchThatCannotHandOverEndsWithAMessageAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(runOnce());
    auto first = launch({});
    ASSERT_TRUE(first->waitForStarted(ovix::test::kAppStartTimeoutMs));
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socketPath()); }, ovix::test::kAppStartTimeoutMs)) << "the instance listens";
    const pid_t pid = pid_t(first->processId());
    const QList<pid_t> held = holdStill(pid);

    const QStringList data = treeListing(m_data.path());
    const QStringList home = treeListing(m_home.path());
    const QString folder = m_runtime.filePath(QStringLiteral("obra"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto second = launch({folder}, QProcess::SeparateChannels);
    const bool ended = second->waitForFinished(60000);
    stop(*second);
    ASSERT_TRUE(ended) << "no second instance";
    EXPECT_NE(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().contains("não respondeu"));
    EXPECT_EQ(treeListing(m_data.path()).join(u'\n').toStdString(), data.join(u'\n').toStdString());
    EXPECT_EQ(treeListing(m_home.path()).join(u'\n').toStdString(), home.join(u'\n').toStdString());

    // Running again, the instance meets the abandoned request before a new
    // one: once the new one is answered, the old one has had its turn.
    letGo(held);
    const QString later = m_runtime.filePath(QStringLiteral("depois"));
    ASSERT_TRUE(QDir().mkpath(later));
    auto third = launch({later});
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0) << "handed over";
    ::kill(pid, SIGTERM);
    const bool quit = first->waitForFinished(30000);
    stop(*first);
    ASSERT_TRUE(quit);
    QStringList directories;
    for (const QJsonValue &tab : savedTabs())
        directories.append(tab.toObject()[QStringLiteral("directory")].toString());
    EXPECT_TRUE(directories.contains(later)) << directories.join(u' ').toStdString();
    EXPECT_FALSE(directories.contains(folder)) << "the folder the second launch gave up on was not opened";
}

// Of two launches started together, one becomes the instance and the other
// only hands its folder over: it builds nothing, so its own data and
// configuration folders stay empty.
TEST_F(ApplicationProcess, OfTwoLaunchesStartedTogetherOnlyOneBecomesTheInstance)
{
    QTemporaryDir otherHome;
    QTemporaryDir otherData;
    ASSERT_TRUE(otherHome.isValid() && otherData.isValid());
    const QString folders[] = {m_home.filePath(QStringLiteral("um")), otherHome.filePath(QStringLiteral("dois"))};
    for (const QString &folder : folders)
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString homes[] = {m_home.path(), otherHome.path()};
    const QString datas[] = {m_data.path(), otherData.path()};

    std::unique_ptr<QProcess> launches[2];
    for (int i = 0; i < 2; ++i) {
        launches[i] = launchWith(ovix::test::appProcessEnvironment(QStringLiteral("offscreen"), homes[i], datas[i],
                                                                   m_runtime.path()),
                                 {folders[i]});
    }
    int loser = -1;
    ASSERT_TRUE(ovix::test::waitUntil(
        [&] {
            for (int i = 0; i < 2; ++i) {
                if (launches[i]->state() == QProcess::NotRunning)
                    loser = i;
            }
            return loser >= 0;
        },
        60000));
    const int winner = 1 - loser;
    EXPECT_EQ(launches[loser]->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launches[loser]->exitCode(), 0) << "handed over";
    EXPECT_EQ(launches[winner]->state(), QProcess::Running);
    EXPECT_EQ(treeListing(datas[loser]).join(u'\n').toStdString(), "") << "the loser wrote no data";
    EXPECT_FALSE(QFileInfo::exists(homes[loser] + QStringLiteral("/.config"))) << "nor preferences";

    // The winner opened both folders.
    const auto opened = [&] {
        QStringList directories;
        for (const QJsonValue &tab : savedTabsIn(datas[winner]))
            directories.append(tab.toObject()[QStringLiteral("directory")].toString());
        return directories;
    };
    EXPECT_TRUE(ovix::test::waitUntil([&] { return opened().contains(folders[loser]); }, 30000))
        << opened().join(u' ').toStdString();
    ::kill(pid_t(launches[winner]->processId()), SIGTERM);
    EXPECT_TRUE(launches[winner]->waitForFinished(30000));
    stop(*launches[winner]);
    EXPECT_TRUE(opened().contains(folders[winner]));
    EXPECT_TRUE(opened().contains(folders[loser]));
}

// Launches whose environment names another runtime folder (a file, none,
// another folder) still find the instance through the data folder they share
// and hand their folder over; when the instance's runtime folder cannot be
// reached, the launch says why and writes nothing. Never two instances.
TEST_F(ApplicationProcess, LaunchesThatDisagreeAboutTheRuntimeFolderNeverRunTwoInstancesOnOneDataFolder)
{
    QTemporaryDir temporary; // the fallback runtime folder lies here, not in the shared /tmp
    QTemporaryDir elsewhere;
    ASSERT_TRUE(temporary.isValid() && elsewhere.isValid());
    m_environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    const QString runtimeFile = temporary.filePath(QStringLiteral("runtime-file"));
    {
        QFile file(runtimeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    auto first = launch({});
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socketPath()); }, ovix::test::kAppStartTimeoutMs))
        << "the instance listens";

    const struct {
        const char *name;
        std::optional<QString> runtime; // none: unset
    } cases[] = {
        {"the same runtime folder", m_runtime.path()},
        {"a runtime folder that is a file", runtimeFile},
        {"no runtime folder", std::nullopt},
        {"another runtime folder", elsewhere.path()},
    };
    QStringList handed;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = m_environment;
        if (c.runtime)
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.runtime);
        else
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString folder = m_home.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto second = launchWith(environment, {folder}, QProcess::SeparateChannels);
        const bool ended = second->waitForFinished(60000);
        stop(*second);
        ASSERT_TRUE(ended) << "no second instance";
        EXPECT_EQ(second->exitCode(), 0) << "handed over: " << second->readAllStandardError().toStdString();
        handed.append(folder);
    }

    // The instance's runtime folder gone from where it noted it: nothing can
    // reach it, so the launch refuses and writes nothing. The instance is
    // held still meanwhile, so that any change would be the launch's.
    const QString moved = m_runtime.filePath(QStringLiteral("movida"));
    ASSERT_TRUE(QDir().rename(m_runtime.filePath(QStringLiteral("ovix")), moved));
    const QList<pid_t> held = holdStill(pid_t(first->processId()));
    const QStringList data = treeListing(m_data.path());
    QProcessEnvironment environment = m_environment;
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    auto refused = launchWith(environment, {}, QProcess::SeparateChannels);
    const bool ended = refused->waitForFinished(60000);
    stop(*refused);
    ASSERT_TRUE(ended) << "no second instance";
    EXPECT_EQ(refused->exitCode(), 1);
    const QString error = QString::fromLocal8Bit(refused->readAllStandardError());
    EXPECT_TRUE(error.contains(m_data.path()) && error.contains(QStringLiteral("em uso por outro OVIX")))
        << error.toStdString();
    EXPECT_EQ(treeListing(m_data.path()).join(u'\n').toStdString(), data.join(u'\n').toStdString());
    letGo(held);
    ASSERT_TRUE(QDir().rename(moved, m_runtime.filePath(QStringLiteral("ovix"))));

    ASSERT_TRUE(ovix::test::waitUntil(
        [&] {
            QStringList directories;
            for (const QJsonValue &tab : savedTabs())
                directories.append(tab.toObject()[QStringLiteral("directory")].toString());
            return std::all_of(handed.begin(), handed.end(),
                               [&](const QString &folder) { return directories.contains(folder); });
        },
        30000))
        << "the instance opened every folder handed over";
    ::kill(pid_t(first->processId()), SIGTERM);
    const bool quit = first->waitForFinished(30000);
    stop(*first);
    EXPECT_TRUE(quit);
}

// A data folder that cannot be written (read-only, full, not there and not
// makeable) still opens a window whose tab runs its shell, says once on
// standard error that nothing will be saved, and nothing is; a second launch that worked out another runtime folder
// never makes a second OVIX that could write it: a locked folder hands over
// or refuses, and where there is no folder to lock neither run writes.
TEST_F(ApplicationProcess, ADataFolderThatCannotBeWrittenOpensAndNeverHasTwoWriters)
{
    if (!ovix::test::enterPrivateMounts())
        GTEST_SKIP() << "needs root for real read-only and full file systems";
    ASSERT_NO_FATAL_FAILURE(runOnce()); // an earlier run's window state and lock
    QTemporaryDir mounts;
    QTemporaryDir temporary; // the fallback runtime folder lies here, not in the shared /tmp
    QTemporaryDir elsewhere;
    ASSERT_TRUE(mounts.isValid() && temporary.isValid() && elsewhere.isValid());
    const QString mount = mounts.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mount));
    const QString kNothingSaved = QStringLiteral("nada será salvo nesta execução");

    const struct {
        const char *name;
        std::function<bool(QString &data)> make;
        bool locked;
    } cases[] = {
        {"read-only, with an earlier run's files",
         [&](QString &data) {
             data = mount;
             return ovix::test::bindReadOnly(m_data.path(), mount);
         },
         true},
        {"no space left",
         [&](QString &data) {
             data = mount;
             if (!ovix::test::mountTmpfs(mount, 256 * 1024, 1024))
                 return false;
             ovix::test::fillBytes(mount);
             return true;
         },
         true},
        {"not there, on a read-only file system",
         [&](QString &data) {
             data = mount + QStringLiteral("/OVIX");
             return ovix::test::bindReadOnly(m_home.path(), mount);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString data;
        ASSERT_TRUE(c.make(data));
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("OVIX_DATA_DIR"), data);
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());

        auto first = launchWith(environment, {}, QProcess::SeparateChannels);
        const pid_t pid = pid_t(first->processId());
        ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socketPath()); }, ovix::test::kAppStartTimeoutMs))
            << "it opens: " << first->readAllStandardError().toStdString();
        EXPECT_TRUE(ovix::test::waitUntil([&] { return !childProcesses(pid).isEmpty(); }, 30000)) << "its tab runs a shell";

        // Another runtime folder: never a second OVIX that could write here.
        QProcessEnvironment other = environment;
        other.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere.path());
        auto second = launchWith(other, {}, QProcess::SeparateChannels);
        if (c.locked) {
            const bool ended = second->waitForFinished(60000);
            stop(*second);
            EXPECT_TRUE(ended) << "no second instance";
        } else {
            ASSERT_TRUE(ovix::test::waitUntil(
                [&] { return QFile::exists(elsewhere.filePath(QStringLiteral("ovix/instance.sock"))); },
                ovix::test::kAppStartTimeoutMs))
                << "with no folder to lock, the runtime folder decides";
            EXPECT_TRUE(ovix::test::waitUntil([&] { return !childProcesses(pid_t(second->processId())).isEmpty(); }, 30000));
            ::kill(pid_t(second->processId()), SIGTERM);
            EXPECT_TRUE(second->waitForFinished(30000));
            stop(*second);
            EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()).count(kNothingSaved), 1);
        }

        ::kill(pid, SIGTERM);
        const bool quit = first->waitForFinished(30000);
        stop(*first);
        EXPECT_TRUE(quit);
        EXPECT_EQ(first->exitCode(), 0);
        const QString said = QString::fromLocal8Bit(first->readAllStandardError());
        EXPECT_EQ(said.count(kNothingSaved), 1) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Read-only")) || said.contains(QStringLiteral("No space")))
            << "no English system text: " << said.toStdString();
        ASSERT_TRUE(ovix::test::unmount(mount));
        QFile::remove(socketPath());
        QFile::remove(elsewhere.filePath(QStringLiteral("ovix/instance.sock")));
    }
}

// A runtime folder others could reach, or that is not a folder at all, is
// reported and nothing starts: the data folder stays empty.
TEST_F(ApplicationProcess, AnUnusableRuntimeFolderIsReportedAndNothingStarts)
{
    const QString folder = m_runtime.filePath(QStringLiteral("ovix"));
    const QByteArray path = QFile::encodeName(folder);
    const struct {
        const char *name;
        std::function<bool()> make;
        bool needsRoot;
    } cases[] = {
        {"mode 0755", [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), 0755) == 0; },
         false},
        {"owned by another user",
         [&] { return ::mkdir(path.constData(), 0700) == 0 && ::chown(path.constData(), 65534, 65534) == 0; }, true},
        {"a file in its place",
         [&] {
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        ASSERT_TRUE(c.make());
        auto process = launch({}, QProcess::SeparateChannels);
        const bool ended = process->waitForFinished(60000);
        stop(*process);
        ASSERT_TRUE(ended) << "nothing starts";
        EXPECT_NE(process->exitCode(), 0);
        const QString error = QString::fromLocal8Bit(process->readAllStandardError());
        EXPECT_TRUE(error.contains(folder)) << error.toStdString();
        EXPECT_EQ(treeListing(m_data.path()).join(u'\n').toStdString(), "");
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    }
}

} // namespace
