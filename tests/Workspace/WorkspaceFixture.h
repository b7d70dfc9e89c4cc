#pragma once

// A workspace under test: the session environment (fixture HOME, data
// folder, manual clock) plus a settings folder of its own, and helpers that
// make workspaces over that data folder.
#include "Terminal/SessionFixture.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QFile>

#include <memory>

namespace ovix::test {

class WorkspaceEnvironment : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
    }

    QString dataPath(const QString &relative = {}) const
    {
        return relative.isEmpty() ? m_data.path() : m_data.filePath(relative);
    }

    QString statePath() const { return dataPath(WorkspacePersistence::kFileName); }

    // The saved state as it stands once the background writes queued for it
    // have landed.
    bool stateExists() const
    {
        WorkspacePersistence(dataPath()).waitForBackgroundSaves();
        return QFile::exists(statePath());
    }

    QByteArray stateBytes() const
    {
        WorkspacePersistence(dataPath()).waitForBackgroundSaves();
        QFile file(statePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    std::unique_ptr<Workspace> makeWorkspace(bool startSessions = false, bool restoresTabs = true,
                                             Workspace::HistoryOpener opener = {})
    {
        if (!opener) {
            opener = [](const QString &) -> Expected<std::shared_ptr<HistoryStore>, HistoryError> {
                return std::shared_ptr<HistoryStore>();
            };
        }
        return std::make_unique<Workspace>(dataPath(), startSessions, restoresTabs, nullptr, std::move(opener));
    }

    // A local profile of `shell` in the fixture HOME, stored in the workspace.
    Profile addProfile(Workspace &workspace, const QString &shell, const QString &name = QStringLiteral("Teste"))
    {
        Profile profile = localProfile(shell, homePath());
        profile.name = name;
        profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
        EXPECT_EQ(workspace.saveProfile(profile), std::nullopt);
        return profile;
    }

    // Opens a started tab of `profile` and waits for its first prompt.
    TerminalTab *openShell(Workspace &workspace, const Profile &profile)
    {
        workspace.newTab(profile.id);
        TerminalTab *tab = workspace.selectedTab();
        EXPECT_TRUE(tab && waitForPrompt(tab->session()));
        return tab;
    }

    // Types a command into the tab's input bar and presses Return.
    void type(Workspace &workspace, TerminalTab &tab, const QString &command)
    {
        tab.terminalComposer().replace(command);
        workspace.submit(tab, ComposerMode::terminal);
    }
};

} // namespace ovix::test
