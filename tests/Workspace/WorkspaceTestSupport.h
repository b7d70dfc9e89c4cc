#pragma once

#include "FakeHistoryStore.h"
#include "Workspace/Workspace.h"

#include <QTemporaryDir>

#include <memory>

namespace ovix::test {

// A local profile (or an SSH one with `sshTarget`) starting in /tmp.
Profile testProfile(const QString &name, const QString &sshTarget = {},
                    AssistantProvider provider = AssistantProvider::chatGPT);

// A window over a data folder of its own, whose tabs are restored from a
// saved state made of `profiles` and one tab per entry of `tabProfiles`
// (indices into `profiles`), the first selected. Sessions are not started;
// the history is a FakeHistoryStore, or none when opening it fails.
struct TestWorkspace {
    QTemporaryDir folder;
    std::shared_ptr<FakeHistoryStore> store = std::make_shared<FakeHistoryStore>();
    QList<Profile> profiles;
    std::unique_ptr<Workspace> workspace;

    TestWorkspace(QList<Profile> profiles, const QList<int> &tabProfiles, bool withStore = true);
    TestWorkspace()
        : TestWorkspace({testProfile(QStringLiteral("A"))}, {0})
    {
    }
    ~TestWorkspace();

    Workspace *operator->() const { return workspace.get(); }
    TerminalTab &tab(int index) const { return *workspace->tabs().at(index); }
    // Runs the event loop until the store's answers and posted work are in.
    static void settle();
};

// The tab's shell reports a prompt of its own (local) shell in `directory`.
// The session's hooks are dropped first, so that only the test acts on it.
void reportPrompt(TerminalTab &tab, const QString &directory = QStringLiteral("/tmp"));
void silenceSession(TerminalTab &tab);

// The notices of `source` in the window's queue, oldest first.
QList<Notice> noticesOf(const Workspace &workspace, Notice::Source source);

} // namespace ovix::test
