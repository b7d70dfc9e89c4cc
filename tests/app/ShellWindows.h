#pragma once

#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/MainWindow.h"

#include "Terminal/SessionFixture.h"

#include "Workspace/Workspace.h"

#include <QFileInfo>
#include <QUuid>

#include <memory>

#include <gtest/gtest.h>

namespace ovix::test {

// A new window of `application` whose selected tab runs `shell`, under a
// profile of its own named after it. Not shown yet.
inline app::MainWindow &openShellWindow(app::Application &application, const QString &shell)
{
    app::MainWindow &window = *application.openWindow();
    Workspace &workspace = window.workspace();
    Profile profile = Workspace::defaultProfile();
    profile.id = QUuid::createUuid();
    profile.name = QFileInfo(shell).fileName();
    profile.shell = shell;
    EXPECT_FALSE(workspace.saveProfile(profile));
    workspace.newTab(profile.id);
    return window;
}

// An application whose windows start in the test's own home folder, with a
// profile past the first steps.
class ShellWindowFixture : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        finishFirstSteps();
        beforeApplication();
        m_application = std::make_unique<app::Application>();
    }
    void TearDown() override
    {
        m_application.reset();
        SessionEnvironment::TearDown();
    }
    // Settings a fixture needs in place before the application starts.
    virtual void beforeApplication() {}

    std::unique_ptr<app::Application> m_application;
};

} // namespace ovix::test
