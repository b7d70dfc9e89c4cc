#pragma once

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Terminal/SessionFixture.h"
#include "support/SshServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace ovix::test {

// Windows whose local tabs go to a real sshd on 127.0.0.1 with a typed
// `ssh ALIAS`, the alias placed where the system's ssh reads it. A test
// skips where the server or the alias cannot be had.
class TypedSshFixture : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        // Test mode refuses SSH connections; these tests make real ones.
        m_environment.set("OVIX_TEST_MODE", "0");
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
    }
    void TearDown() override
    {
        m_application.reset();
        m_aliasFile.reset();
        SessionEnvironment::TearDown();
    }

    // Starts the server, places the alias `aliasPrefix` followed by its
    // port, then the application, once the environment is complete.
    void startServerAndApplication(const QString &aliasPrefix)
    {
        if (auto why = SshServer::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        auto server = SshServer::start();
        ASSERT_TRUE(server) << qPrintable(server.error());
        m_server = std::move(*server);
        m_alias = aliasPrefix + QString::number(m_server->port());
        placeAlias(SystemSshAlias::Options{});
        if (IsSkipped())
            return;
        finishFirstSteps();
        m_application = std::make_unique<app::Application>();
    }

    // The alias again, with other options.
    void placeAlias(const SystemSshAlias::Options &options)
    {
        m_aliasFile.reset();
        m_aliasFile = std::make_unique<SystemSshAlias>(m_alias, *m_server, options);
        if (!m_aliasFile->created())
            GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    }

    std::unique_ptr<SshServer> m_server;
    QString m_alias;
    std::unique_ptr<SystemSshAlias> m_aliasFile;
    std::unique_ptr<app::Application> m_application;
};

} // namespace ovix::test
