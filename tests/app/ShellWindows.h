#pragma once

#include "app/Application.h"
#include "app/MainWindow.h"

#include "Workspace/Workspace.h"

#include <QFileInfo>
#include <QUuid>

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

} // namespace ovix::test
