/*
 * Tests launching an SSH tab against a local sshd harness. The first test checks how the harness
 * shares sshd's privilege-separation folder: holders of one path share it, and it is removed only
 * when a harness created it and the last holder lets go. The second test builds a launch plan for
 * a profile whose host is a system-wide alias and runs it in a pseudo-terminal until the remote
 * shell answers. It then asks SSHMasterExit to end the control master, and expects the bootstrap
 * folder to vanish and the session to end.
 */
#include "Engine/LocalProcess.h"
#include "Models/Profile.h"
#include "Shell/SSHMasterExit.h"
#include "Shell/ShellLaunchPlan.h"
#include "Support/Uuid.h"

#include "support/EventLoop.h"
#include "support/PtyShell.h"
#include "support/SshServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ovix;
using ovix::test::SshServer;
using ovix::test::SystemSshAlias;

namespace {

// sshd's privilege-separation folder is removed by the last harness out,
// and only when a harness made it.
TEST(SSHLaunch, HarnessesRemoveOnlyThePrivilegeSeparationFolderTheyMade)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("sshd"));
    using test::PrivilegeSeparationFolder;

    auto alone = PrivilegeSeparationFolder::hold(path);
    ASSERT_TRUE(alone) << qPrintable(alone.error());
    EXPECT_TRUE((*alone)->created());
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Resetting the holder destroys it, which is the release being tested.
    alone->reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "made here, so removed";

    auto first = PrivilegeSeparationFolder::hold(path);
    auto second = PrivilegeSeparationFolder::hold(path);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE((*first)->created());
    // The second holder finds the folder the first one made, so it reports that it did not create
    // it.
    EXPECT_FALSE((*second)->created());
    first->reset();
    EXPECT_TRUE(QFileInfo(path).isDir()) << "still in use";
    second->reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "the last one out removes what a harness made";

    // A folder that exists before any harness holds it must survive every release.
    ASSERT_TRUE(QDir().mkdir(path));
    auto borrowed = PrivilegeSeparationFolder::hold(path);
    ASSERT_TRUE(borrowed);
    EXPECT_FALSE((*borrowed)->created());
    borrowed->reset();
    EXPECT_TRUE(QFileInfo(path).isDir()) << "not made by a harness, so kept";
}

TEST(SSHLaunch, ThePlanOpensAControlMasterThatTheExitRequestRemoves)
{
    if (auto why = SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    // The alias carries the server's port, so a server on port 2222 is reached as
    // "ovix-test-2222".
    const QString alias = QStringLiteral("ovix-test-%1").arg((*server)->port());
    SystemSshAlias aliasFile(alias, **server);
    // Writing under /etc/ssh/ssh_config.d needs privileges, so without them the test is skipped
    // rather than failed.
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";

    QTemporaryDir support;
    const Profile profile{QUuid::createUuid(), QStringLiteral("Servidor"), QStringLiteral("/"), alias,
                          QStringLiteral("/bin/bash"), {AssistantProvider{}, {}}, false, 13};
    auto plan = ShellIntegration::launch(profile, uuidText(QUuid::createUuid()), TestMode::Off, support.path(),
                                         ShellIntegration::processEnvironment());
    ASSERT_TRUE(plan) << qPrintable(plan.error().description);
    ASSERT_TRUE(plan->sshControlPath && plan->bootstrapDirectory);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(*plan->bootstrapDirectory).constData(), &folder), 0);
    // The bootstrap folder must be private to the user: owner read, write and search only.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    test::PtyRecorder recorder;
    engine::LocalProcess process(&recorder, QCoreApplication::instance());
    engine::StartRequest request;
    request.executable = plan->executable;
    request.arguments = plan->arguments;
    request.environment = plan->environment;
    request.workingDirectory = QDir::homePath();
    // start is expected to return nothing when the process launched.
    ASSERT_FALSE(process.start(request));
    // The typed line contains "remote-%s" and "ready" apart, so only the remote output, not the
    // terminal's echo, can contain "remote-ready". The trailing carriage return is Enter.
    process.write(QByteArray("printf 'remote-%s\\n' ready\r"));
    ASSERT_TRUE(recorder.waitForOutput("remote-ready", 0, 45000)) << recorder.output().toStdString();
    EXPECT_TRUE(QFileInfo(*plan->sshControlPath).exists()) << "the master's socket";

    // With a control path and the alias given, removal goes through an ssh exit request to the
    // master before the folder is deleted.
    SSHMasterExit::removeFolder(*plan->bootstrapDirectory, plan->sshControlPath, alias);
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(*plan->bootstrapDirectory); }, 15000));
    // The tab's ssh shares the master's connection, so ending the master must also end the
    // recorded session.
    EXPECT_TRUE(recorder.waitForExit(15000)) << "the session ends with its master";
}

} // namespace
