#include "Workspace/WorkspaceFixture.h"
#include "support/SshServer.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

// A tab that went into a server with a typed ssh is duplicated: the new tab
// types the same ssh once, at its first local prompt, and lands in the same
// remote folder.
TEST_F(WorkspaceEnvironment, ADuplicatedTabTypesItsSshOnce)
{
    // Test mode refuses SSH connections; this test makes a real one.
    m_environment.set("OVIX_TEST_MODE", "0");
    if (auto why = SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    const PatientRemoteWaits patience;
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    const QString alias = QStringLiteral("ovix-workspace-%1").arg((*server)->port());
    SystemSshAlias aliasFile(alias, **server);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";

    auto workspace = makeWorkspace();
    const Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    TerminalTab *source = openShell(*workspace, profile);
    ASSERT_TRUE(source);
    const QString ssh = QStringLiteral("ssh ") + alias;
    type(*workspace, *source, ssh);
    const auto remoteIn = [](TerminalTab &tab, const QString &folder) {
        const TerminalSession &session = tab.session();
        return session.presentation() == TerminalPresentation::prompt && !session.isLocalContext()
            && session.workingDirectory() == folder;
    };
    ASSERT_TRUE(drive([&] { return source->session().presentation() == TerminalPresentation::prompt
                                   && !source->session().isLocalContext(); }))
        << viewText(source->session()).toStdString();
    type(*workspace, *source, QStringLiteral("cd /tmp"));
    ASSERT_TRUE(drive([&] { return remoteIn(*source, QStringLiteral("/tmp")); }))
        << viewText(source->session()).toStdString();

    workspace->duplicateTab(source->id());
    TerminalTab *copy = workspace->selectedTab();
    ASSERT_NE(copy, source);
    const StatusTrail trail(copy->session());
    EXPECT_EQ(workspace->tabs().indexOf(copy), workspace->tabs().indexOf(source) + 1);
    ASSERT_TRUE(drive([&] { return remoteIn(*copy, QStringLiteral("/tmp")); }))
        << trail.text() << "\n" << viewText(copy->session()).toStdString();
    EXPECT_FALSE(copy->pendingSSHReplay);
    const auto typedSsh = [&] {
        return std::count_if(copy->runningCommands.cbegin(), copy->runningCommands.cend(),
                             [&](const CommandRecord &record) { return record.command == ssh; });
    };
    EXPECT_EQ(typedSsh(), 1);
    // Later prompts of the remote shell type nothing more.
    type(*workspace, *copy, QStringLiteral("true"));
    ASSERT_TRUE(drive([&] { return copy->runningCommands.size() == 1; }));
    EXPECT_EQ(typedSsh(), 1);
    workspace->closeSessions();
}
