#pragma once

// A window's workspace for view tests: a data folder of its own holding a
// saved state with one tab per entry of `remote` (true: an SSH profile), the
// first selected. Sessions are not started and there is no history store.
#include "Support/Clock.h"
#include "Workspace/SavedWorkspace.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspacePersistence.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ovix::test {

struct ViewWorkspace {
    QTemporaryDir folder;
    std::unique_ptr<Workspace> workspace;

    explicit ViewWorkspace(const QList<bool> &remote = {false})
    {
        SavedWorkspace saved;
        for (qsizetype i = 0; i < remote.size(); ++i) {
            Profile profile;
            profile.id = QUuid::createUuid();
            profile.name = QStringLiteral("Perfil %1").arg(i);
            profile.directory = QStringLiteral("/tmp");
            profile.sshTarget = remote.at(i) ? QStringLiteral("servidor") : QString();
            profile.shell = QStringLiteral("/bin/bash");
            profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
            profile.fontSize = Profile::kDefaultFontSize;
            saved.profiles.append(profile);
            SavedTab tab;
            tab.id = QUuid::createUuid();
            tab.profileID = profile.id;
            tab.directory = QStringLiteral("/tmp");
            saved.tabs.append(tab);
        }
        saved.showAssistant = false;
        EXPECT_TRUE(WorkspacePersistence(folder.path()).save(saved));
        Workspace::HistoryOpener opener = [](const QString &) -> Expected<std::shared_ptr<HistoryStore>, HistoryError> {
            return std::shared_ptr<HistoryStore>();
        };
        workspace = std::make_unique<Workspace>(folder.path(), false, true, nullptr, opener);
        workspace->setPersistsState(false);
        settle();
    }

    ~ViewWorkspace()
    {
        workspace.reset();
        settle();
    }

    Workspace &operator*() const { return *workspace; }
    Workspace *operator->() const { return workspace.get(); }
    TerminalTab &tab(int index) const { return *workspace->tabs().at(index); }

    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// Installs a manual clock for the test's lifetime.
struct ManualClockScope {
    ManualClock clock;
    ManualClockScope() { Clock::install(&clock); }
    ~ManualClockScope() { Clock::install(nullptr); }
};

} // namespace ovix::test
