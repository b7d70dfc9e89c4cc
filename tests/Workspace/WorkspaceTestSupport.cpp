/*
 * Builds the fixtures the workspace tests share. TestWorkspace writes a saved state of profiles
 * and tabs into its temporary folder first, then opens a Workspace over that folder with an opener
 * that yields the fixture's FakeHistoryStore or a HistoryError. settle() drains the event loop
 * after construction and after teardown. The free helpers act on one tab's TerminalSession or
 * filter the notice queue.
 */
#include "WorkspaceTestSupport.h"

#include "Terminal/TerminalSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/WorkspacePersistence.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace ovix::test {

Profile testProfile(const QString &name, const QString &sshTarget, AssistantProvider provider)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = name;
    profile.directory = QStringLiteral("/tmp");
    profile.sshTarget = sshTarget;
    profile.shell = QStringLiteral("/bin/bash");
    profile.assistant = AssistantConfiguration{provider, QString()};
    profile.saveHistory = true;
    profile.fontSize = Profile::kDefaultFontSize;
    return profile;
}

TestWorkspace::TestWorkspace(QList<Profile> profileList, const QList<int> &tabProfiles, bool withStore)
    : profiles(std::move(profileList))
{
    SavedWorkspace saved;
    saved.profiles = profiles;
    for (int index : tabProfiles) {
        SavedTab tab;
        tab.id = QUuid::createUuid();
        // Each entry must be a valid index into profiles: {0, 0} gives two tabs of the first
        // profile.
        tab.profileID = profiles.at(index).id;
        tab.directory = QStringLiteral("/tmp");
        saved.tabs.append(tab);
    }
    saved.showAssistant = false;
    EXPECT_TRUE(WorkspacePersistence(folder.path()).save(saved));

    // Called by the workspace to open its history. It shares the fixture's store rather than
    // handing it over, and with withStore false every call fails instead.
    Workspace::HistoryOpener opener = [this, withStore](const QString &)
        -> Expected<std::shared_ptr<HistoryStore>, HistoryError> {
        if (!withStore)
            return Unexpected(HistoryError{QStringLiteral("sem banco")});
        return std::shared_ptr<HistoryStore>(store);
    };
    workspace = std::make_unique<Workspace>(folder.path(), false, true, nullptr, opener);
    workspace->setPersistsState(false);
    settle();
}

TestWorkspace::~TestWorkspace()
{
    // Answers still held would keep their callers' captures alive for ever.
    store->holding = false;
    // Cleared before the workspace is reset; settle then runs whatever its destruction posted.
    store->releaseAll();
    workspace.reset();
    settle();
}

void TestWorkspace::settle()
{
    // processEvents handles only what is already queued, so work posted by a handled event needs
    // another pass. Five passes bound the chains the tests rely on.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void silenceSession(TerminalTab &tab)
{
    TerminalSession &session = tab.session();
    session.onCommandCompleted = nullptr;
    session.onHistoryContextChanged = nullptr;
    session.onForegroundEnded = nullptr;
    session.onPrompt = nullptr;
}

void reportPrompt(TerminalTab &tab, const QString &directory)
{
    silenceSession(tab);
    TerminalSession &session = tab.session();
    ShellEvent event;
    event.nonce = session.localNonce();
    event.kind = ShellEvent::Prompt{directory, QStringLiteral("local"), QStringLiteral("bash")};
    session.receive({event});
}

QList<Notice> noticesOf(const Workspace &workspace, Notice::Source source)
{
    QList<Notice> found;
    for (const Notice &notice : workspace.noticeQueue().notices()) {
        if (notice.source == source)
            found.append(notice);
    }
    return found;
}

} // namespace ovix::test
