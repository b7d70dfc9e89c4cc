/*
 * Tests the workspace that owns a window's profiles, tabs, selection, labels, notices and saved
 * state, on top of WorkspaceEnvironment's fake clock, data folder and makeWorkspace. Small JSON
 * builders write state files by hand, so restore tests can feed whole, partial or damaged state.
 * WorkspaceQuietStore answers every history question with an empty success posted to the main
 * thread, for windows that need a store. WorkspaceTest adds writing and reading of the state file.
 * WorkspaceShellTest repeats the session flows against real bash and zsh, typing commands and
 * polling the session until a condition holds or a timeout passes.
 */
#include "Platform/UserDefaults.h"
#include "Support/MainThread.h"
#include "Workspace/AssistantPanelSizing.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/WorkspaceFixture.h"
#include "support/FileSizeLimit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ovix;
using namespace ovix::test;

namespace {

// Fixed, distinct ids, so hand-written state and the tabs restored from it can be matched by id.
const QString kWsProfileID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kWsRemoteProfileID = QStringLiteral("7A9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kWsFirstTab = QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
const QString kWsSecondTab = QStringLiteral("1A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
const QString kWsLostTab = QStringLiteral("2A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");

// Builds one profile entry in the state file's format. Its fields equal the first-start defaults
// checked in AFirstStartHasOneDefaultTabAndWritesOnlyWhenAsked. A non-empty sshTarget is what
// makes the second profile of RestoringKeepsWhatStillFits remote.
QJsonObject wsProfileJson(const QString &id, const QString &directory, const QString &sshTarget = {})
{
    return QJsonObject{{"id", id},
                       {"name", "Pessoal"},
                       {"directory", directory},
                       {"sshTarget", sshTarget},
                       {"shell", "/bin/bash"},
                       {"assistant", QJsonObject{{"provider", "chatGPT"}, {"model", ""}}},
                       {"saveHistory", true},
                       {"fontSize", 16}};
}

// Builds one tab entry. Its drafts "ls -la" and "oi" are what the restore test expects back in the
// two composers.
QJsonObject wsTabJson(const QString &id, const QString &profileID, const QString &directory,
                      const QString &mode = QStringLiteral("terminal"))
{
    return QJsonObject{{"id", id},        {"profileID", profileID}, {"terminalDraft", "ls -la"},
                       {"assistantDraft", "oi"}, {"mode", mode},          {"directory", directory}};
}

// ASSERT_TRUE here returns only from this void helper, not from the calling test, so a failed open
// lets the test go on with no file written.
void wsWrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Answers every question at once with nothing; enough for a window that
// needs a history store to be there.
class WorkspaceQuietStore final : public HistoryStore
{
public:
    // Reply<void> carries no value, so the generic later() helper cannot serve it; an empty
    // success is posted directly instead.
    void record(const CommandRecord &, Reply<void> done) override
    {
        // Posting rather than calling done in place means the caller never sees its reply inside
        // its own call; it comes on a later turn of the main thread.
        postToMainThread([done = std::move(done)] { done(Expected<void, HistoryError>()); });
    }
    void suggestions(const QString &, const QUuid &, const HistoryContext &, const QString &, int, bool,
                     Reply<QList<CommandRecord>> done) override
    {
        later(std::move(done), QList<CommandRecord>());
    }
    void recent(const QUuid &, const HistoryContext &, int, Reply<QList<CommandRecord>> done) override
    {
        later(std::move(done), QList<CommandRecord>());
    }
    void page(const std::optional<QUuid> &, const QString &, int, int, Reply<HistoryPage> done) override
    {
        later(std::move(done), HistoryPage());
    }
    void take(const QList<QUuid> &, Reply<QList<StoredHistoryRow>> done) override
    {
        later(std::move(done), QList<StoredHistoryRow>());
    }
    void restore(const QList<StoredHistoryRow> &, Reply<std::int64_t> done) override
    {
        later(std::move(done), std::int64_t(0));
    }
    void clear(const QUuid &, Reply<void> done) override
    {
        postToMainThread([done = std::move(done)] { done(Expected<void, HistoryError>()); });
    }

private:
    // Wraps any value in a successful Expected<T, HistoryError> and delivers it through
    // postToMainThread. The lambda is mutable so the captured value can be moved a second time,
    // into the Expected.
    template <class T, class V>
    static void later(Reply<T> done, V value)
    {
        postToMainThread([done = std::move(done), value = std::move(value)]() mutable {
            done(Expected<T, HistoryError>(std::move(value)));
        });
    }
};

} // namespace

// Fixture for the tests that need a state file of their own or a history store that stays silent.
class WorkspaceTest : public WorkspaceEnvironment
{
protected:
    // The opener ignores the path it is given and returns a fresh WorkspaceQuietStore on each
    // call; shell tests pass it to makeWorkspace.
    Workspace::HistoryOpener quietStore()
    {
        return [](const QString &) -> Expected<std::shared_ptr<HistoryStore>, HistoryError> {
            return std::shared_ptr<HistoryStore>(std::make_shared<WorkspaceQuietStore>());
        };
    }

    // Creates the data folder first, because a fresh environment may not have it yet.
    void writeState(const QJsonObject &state)
    {
        ASSERT_TRUE(QDir().mkpath(dataPath()));
        wsWrite(statePath(), QJsonDocument(state).toJson());
    }

    // A minimal version-2 state that loads cleanly. Each damage case below changes one field of
    // it, so the notice can only come from that field.
    QJsonObject validState()
    {
        return QJsonObject{
            {"version", 2},
            {"profiles", QJsonArray{wsProfileJson(kWsProfileID, homePath())}},
            {"tabs", QJsonArray{wsTabJson(kWsFirstTab, kWsProfileID, homePath())}},
            {"selectedTabID", kWsFirstTab},
            {"showExplorer", true},
            {"showAssistant", true},
            {"assistantPanelWidth", 500},
        };
    }

    // Bytes that do not parse as JSON give an empty object, so any missing key reads as its
    // default in the checks.
    QJsonObject writtenState() const { return QJsonDocument::fromJson(stateBytes()).object(); }
};

TEST_F(WorkspaceTest, AFirstStartHasOneDefaultTabAndWritesOnlyWhenAsked)
{
    auto workspace = makeWorkspace();
    ASSERT_EQ(workspace->profiles().size(), 1);
    const Profile &profile = workspace->profiles().first();
    EXPECT_EQ(profile.name, "Pessoal");
    EXPECT_EQ(profile.fontSize, 16);
    EXPECT_TRUE(profile.saveHistory);
    EXPECT_EQ(profile.assistant.provider, AssistantProvider::chatGPT);
    EXPECT_TRUE(profile.assistant.model.isEmpty());
    EXPECT_EQ(profile.directory, homePath());
    // The default shell depends on the machine running the test, so any bash or zsh path is
    // accepted.
    EXPECT_TRUE(profile.shell == "/bin/bash" || profile.shell.endsWith("/zsh") || profile.shell.endsWith("/bash"));
    ASSERT_EQ(workspace->tabs().size(), 1);
    EXPECT_EQ(workspace->selectedTabID(), workspace->tabs().first()->id());
    EXPECT_FALSE(workspace->showExplorer());
    EXPECT_FALSE(workspace->showAssistant());
    // 420 is the default panel width; the written state repeats it later.
    EXPECT_EQ(workspace->assistantSizing().width(), 420);
    // Creating the window alone writes nothing.
    EXPECT_FALSE(stateExists());

    // Three small changes 0.1 s apart: one write, 0.3 s after the third.
    for (int i = 0; i < 3; ++i) {
        workspace->scheduleSave();
        m_clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(stateExists());
    // Saves were scheduled at 0, 100 and 200 ms and the clock now stands at 300 ms. The write is
    // due 300 ms after the last request, at 500 ms, so at 499 ms there is still no file and the
    // next 1 ms brings it.
    m_clock.advance(std::chrono::milliseconds(199));
    EXPECT_FALSE(stateExists());
    m_clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(stateExists());
    // The file is deleted and the clock runs 5 s more. It must not return, so the debounce fired
    // once and did not schedule itself again.
    QFile::remove(statePath());
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(stateExists()) << "written once";

    // An immediate save does not drop the pending one.
    workspace->scheduleSave();
    // The immediate save writes at once. Its file is deleted, and the pending debounced save must
    // still fire 300 ms later.
    workspace->saveSessionState();
    ASSERT_TRUE(QFile::remove(statePath()));
    m_clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(stateExists());
}

TEST_F(WorkspaceTest, AnUnreadableStateIsReportedAndNeverOverwritten)
{
    // One way of damaging the state file per case, named for the trace.
    struct Case {
        const char *name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"not JSON", [this] { wsWrite(statePath(), "{ broken"); }},
        {"version 0",
         [this] {
             QJsonObject state = validState();
             state["version"] = 0;
             writeState(state);
         }},
        {"version 3",
         [this] {
             QJsonObject state = validState();
             state["version"] = 3;
             writeState(state);
         }},
        {"mistyped tabs",
         [this] {
             QJsonObject state = validState();
             state["tabs"] = "none";
             writeState(state);
         }},
        {"a folder in its place", [this] { ASSERT_TRUE(QDir().mkpath(statePath())); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, a file or a folder, and remakes the data folder.
        QFile::remove(statePath());
        QDir(statePath()).removeRecursively();
        QDir().mkpath(dataPath());
        c.damage();
        // The snapshot is taken after the damage, so the final comparison checks that the damaged
        // bytes survive untouched.
        const QByteArray before = stateBytes();
        auto workspace = makeWorkspace();
        ASSERT_TRUE(workspace->visibleNotice());
        const Notice notice = *workspace->visibleNotice();
        // The message begins with the fixed prefix and must go on past it, carrying the reason.
        EXPECT_TRUE(notice.message.startsWith(WorkspaceReadError::kNoticePrefix)) << notice.message.toStdString();
        EXPECT_GT(notice.message.size(), WorkspaceReadError::kNoticePrefix.size()) << "with the reason";
        EXPECT_EQ(notice.severity, Notice::Severity::critical);
        EXPECT_EQ(notice.source, Notice::Source::persistence);
        // Despite the failure, the window opens with the default single tab and profile.
        EXPECT_EQ(workspace->tabs().size(), 1);
        EXPECT_EQ(workspace->profiles().first().name, "Pessoal");
        EXPECT_FALSE(workspace->mayOverwriteState());
        // A change, a clock advance past the debounce and closing every session each give the
        // workspace a chance to write. The file must still match the snapshot byte for byte.
        workspace->renameWindow(QStringLiteral("Trabalho"));
        m_clock.advance(std::chrono::seconds(1));
        workspace->closeSessions();
        EXPECT_EQ(stateBytes(), before);
    }
}

TEST_F(WorkspaceTest, RestoringKeepsWhatStillFits)
{
    QJsonObject state = validState();
    // A local tab whose folder became a file, a tab of a remote profile with
    // a folder of its own, a tab of a deleted profile; the selection names it.
    QFile plain(homePath(QStringLiteral("plain")));
    // An empty file created where the first tab's folder should be.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Three tabs: a local one in assistant mode whose folder is that file, one of the remote
    // profile, and one whose random profile id matches no profile.
    QJsonArray tabs{wsTabJson(kWsFirstTab, kWsProfileID, plain.fileName(), "assistant"),
                    wsTabJson(kWsSecondTab, kWsRemoteProfileID, QStringLiteral("/tmp")),
                    wsTabJson(kWsLostTab, QUuid::createUuid().toString(QUuid::WithoutBraces), homePath())};
    state["tabs"] = tabs;
    state["profiles"] = QJsonArray{wsProfileJson(kWsProfileID, homePath()),
                                   wsProfileJson(kWsRemoteProfileID, homePath(QStringLiteral("remoto")), "ana@host")};
    // The selection names the tab that restoring will drop.
    state["selectedTabID"] = kWsLostTab;
    state["showAssistant"] = false;
    // An oversized width, which comes back as 640.
    state["assistantPanelWidth"] = 1000;
    state["windowLabel"] = QJsonObject{{"title", "Obra"}, {"size", "large"}};
    writeState(state);

    auto workspace = makeWorkspace();
    const QList<TerminalTab *> restored = workspace->tabs();
    // The tab with no profile is dropped, leaving two.
    ASSERT_EQ(restored.size(), 2);
    EXPECT_EQ(restored[0]->id(), QUuid::fromString(kWsFirstTab));
    EXPECT_EQ(workspace->selectedTabID(), restored[0]->id()) << "the lost tab's selection falls to the first";
    // Since the tab's folder is a file, the tab falls back to its profile's folder.
    EXPECT_EQ(restored[0]->session().profile().directory, homePath()) << "a file is not a folder";
    // The remote tab takes its profile's folder, not the /tmp stored on the tab.
    EXPECT_EQ(restored[1]->session().profile().directory, homePath(QStringLiteral("remoto")));
    // showAssistant is false in the state, so the assistant mode stored on the tab is not kept.
    EXPECT_EQ(restored[0]->mode(), ComposerMode::terminal) << "the panel was closed";
    EXPECT_EQ(restored[0]->terminalComposer().text(), "ls -la");
    EXPECT_EQ(restored[0]->assistantComposer().text(), "oi");
    EXPECT_EQ(workspace->assistantSizing().width(), 640);
    EXPECT_TRUE(workspace->showExplorer());
    EXPECT_EQ(workspace->windowLabel().title, "Obra");

    // Another window starts from the same profiles, nothing else of it, and
    // writes nothing.
    const QByteArray before = stateBytes();
    // A second window, made with both flags false.
    auto extra = makeWorkspace(false, false);
    EXPECT_EQ(extra->profiles(), workspace->profiles());
    EXPECT_TRUE(extra->showExplorer());
    EXPECT_FALSE(extra->showAssistant());
    EXPECT_EQ(extra->assistantSizing().width(), 420);
    EXPECT_EQ(extra->windowLabel(), WindowLabel());
    ASSERT_EQ(extra->tabs().size(), 1);
    extra->saveSessionState();
    // Saving from the second window leaves the file exactly as the first window wrote it.
    EXPECT_EQ(stateBytes(), before);
}

TEST_F(WorkspaceTest, TheWrittenStateFollowsTheWindow)
{
    auto workspace = makeWorkspace();
    TerminalTab *tab = workspace->tabs().first();
    tab->terminalComposer().replace(QStringLiteral("git status"));
    // The folder that the next start must find, as the existing note says.
    tab->lastLocalDirectory = homePath();
    workspace->saveSessionState();
    QJsonObject written = writtenState();
    EXPECT_EQ(written["version"].toInt(), 2);
    // An empty label is omitted from the file rather than written empty.
    EXPECT_FALSE(written.contains("windowLabel")) << "the empty label is left out";
    EXPECT_EQ(written["assistantPanelWidth"].toDouble(), 420);
    // The default passed to toBool is true, so a missing key fails this check; only an explicit
    // false passes.
    EXPECT_FALSE(written["showAssistant"].toBool(true));
    const QJsonObject savedTab = written["tabs"].toArray().first().toObject();
    EXPECT_EQ(savedTab["terminalDraft"].toString(), "git status") << "a shell not yet running keeps the draft";

    // Once the title size is changed, the label is no longer empty and appears in the file.
    workspace->setWindowTitleSize(TitleSize::large);
    workspace->saveSessionState();
    EXPECT_EQ(writtenState()["windowLabel"].toObject()["size"].toString(), "large");

    // The next start finds the draft and the folder.
    const QUuid id = tab->id();
    // Sessions are closed and the window destroyed before the second window reads the same file.
    workspace->closeSessions();
    workspace.reset();
    auto reopened = makeWorkspace();
    ASSERT_EQ(reopened->tabs().size(), 1);
    EXPECT_EQ(reopened->tabs().first()->id(), id);
    EXPECT_EQ(reopened->tabs().first()->terminalComposer().text(), "git status");
    EXPECT_EQ(reopened->windowLabel().size, TitleSize::large);
}

TEST_F(WorkspaceTest, AFailedWriteIsCriticalAndKeepsTheOldFile)
{
    auto workspace = makeWorkspace();
    workspace->saveSessionState();
    const QByteArray before = stateBytes();
    ASSERT_NE(before, "<none>");
    // A file size limit makes the new file fail to be written, as a full disk
    // would, also for root (who ignores permissions).
    workspace->renameTab(workspace->tabs().first()->id(), QStringLiteral("novo"));
    {
        // The 16-byte limit is held only for this block, so only this one save runs under it.
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        workspace->saveSessionState();
    }
    ASSERT_TRUE(workspace->visibleNotice());
    EXPECT_EQ(workspace->visibleNotice()->severity, Notice::Severity::critical);
    EXPECT_EQ(workspace->visibleNotice()->source, Notice::Source::persistence);
    // The failed write leaves the earlier file untouched.
    EXPECT_EQ(stateBytes(), before);
}

TEST_F(WorkspaceTest, ClosingTabsMovesTheSelectionAndFollowsTheLastTabSetting)
{
    auto workspace = makeWorkspace();
    const QUuid profile = workspace->profiles().first().id;
    workspace->newTab(profile);
    workspace->newTab(profile);
    QList<TerminalTab *> tabs = workspace->tabs();
    ASSERT_EQ(tabs.size(), 3);
    const QUuid a = tabs[0]->id(), b = tabs[1]->id(), c = tabs[2]->id();

    // b sits in the middle and is both selected and pending close.
    workspace->selectTab(b);
    workspace->setPendingCloseTabID(b);
    workspace->closeTab(b);
    // Closing b moves the selection to c, the tab that now has b's index, and clears the pending
    // close.
    EXPECT_EQ(workspace->selectedTabID(), c) << "the tab that took its place";
    EXPECT_EQ(workspace->pendingCloseTabID(), std::nullopt);
    // c is the last and selected tab, so the selection falls back to a, the new last tab.
    workspace->closeTab(c);
    EXPECT_EQ(workspace->selectedTabID(), a) << "the new last tab";
    workspace->newTab(profile);
    const QUuid d = workspace->tabs().last()->id();
    workspace->selectTab(d);
    workspace->closeTab(a);
    EXPECT_EQ(workspace->selectedTabID(), d) << "an unselected tab leaves the selection alone";

    // The last tab: the stored setting decides, read at every close.
    int closeRequests = 0;
    // With no requestWindowClose set, the last tab never closes the window.
    EXPECT_FALSE(workspace->closesWindowWithTab(d)) << "no window registered for closing";
    workspace->requestWindowClose = [&](Workspace &) { ++closeRequests; };
    // With the "newTab" policy, closing the last tab replaces it with a new one of the same
    // profile and asks for no window close.
    UserDefaults::standard().setValue(kLastTabClosePolicyKey, QStringLiteral("newTab"));
    EXPECT_FALSE(workspace->closesWindowWithTab(d));
    workspace->closeTab(d);
    ASSERT_EQ(workspace->tabs().size(), 1);
    EXPECT_EQ(workspace->tabs().first()->profileID(), profile);
    EXPECT_EQ(closeRequests, 0);

    // With "closeWindow", the last tab goes, the strip is empty, no tab is selected, and exactly
    // one close request is made.
    UserDefaults::standard().setValue(kLastTabClosePolicyKey, QStringLiteral("closeWindow"));
    const QUuid last = workspace->tabs().first()->id();
    EXPECT_TRUE(workspace->closesWindowWithTab(last));
    // The file is removed so that its reappearance shows the state was written during this close.
    QFile::remove(statePath());
    workspace->closeTab(last);
    EXPECT_TRUE(workspace->tabs().isEmpty());
    EXPECT_EQ(workspace->selectedTabID(), std::nullopt);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(stateExists()) << "saved before the window is asked to close";
}

TEST_F(WorkspaceTest, TheStripOrderSelectionAndLabels)
{
    auto workspace = makeWorkspace();
    const QUuid profile = workspace->profiles().first().id;
    workspace->newTab(profile);
    workspace->newTab(profile);
    const QList<TerminalTab *> tabs = workspace->tabs();
    const QUuid a = tabs[0]->id(), b = tabs[1]->id(), c = tabs[2]->id();

    workspace->selectTab(c);
    // Selection wraps at both ends: +1 from the last tab c gives a, and -1 from a gives c again.
    workspace->selectAdjacentTab(1);
    EXPECT_EQ(workspace->selectedTabID(), a);
    workspace->selectAdjacentTab(-1);
    EXPECT_EQ(workspace->selectedTabID(), c);

    // Out-of-range targets are clamped: 99 puts a at the end and -5 puts it at the start.
    workspace->moveTab(a, 99);
    EXPECT_EQ(workspace->tabs().last()->id(), a);
    workspace->moveTab(a, -5);
    EXPECT_EQ(workspace->tabs().first()->id(), a);
    EXPECT_EQ(workspace->selectedTabID(), c) << "moving keeps the selection";

    // Starting a rename selects the tab and marks it as the one being renamed.
    workspace->beginRenamingTab(b);
    EXPECT_EQ(workspace->selectedTabID(), b) << "renaming selects first";
    EXPECT_EQ(workspace->renamingTabID(), b);
    // Ending a rename on a tab that is not being renamed changes nothing.
    workspace->endRenamingTab(a);
    EXPECT_EQ(workspace->renamingTabID(), b) << "another tab's end changes nothing";
    workspace->endRenamingTab(b);
    EXPECT_EQ(workspace->renamingTabID(), std::nullopt);

    // Outer spaces are trimmed and the newline becomes a space: "  build\nlog  " gives "build
    // log".
    workspace->renameTab(b, QStringLiteral("  build\nlog  "));
    EXPECT_EQ(workspace->tab(b)->customTitle(), "build log");
    EXPECT_EQ(workspace->tab(b)->displayTitle(), "build log");
    // A title that is all blanks removes the custom title instead of setting an empty one.
    workspace->renameTab(b, QStringLiteral("   "));
    EXPECT_EQ(workspace->tab(b)->customTitle(), std::nullopt) << "blank removes the title";

    // Clearing the window label keeps the title size, and that size alone counts as a label.
    // clearLabels resets the whole label.
    workspace->setWindowTitleSize(TitleSize::large);
    workspace->clearWindowLabel();
    EXPECT_EQ(workspace->windowLabel().size, TitleSize::large) << "clearing the label keeps the size";
    EXPECT_TRUE(workspace->hasLabels());
    workspace->clearLabels();
    EXPECT_EQ(workspace->windowLabel(), WindowLabel());
    EXPECT_FALSE(workspace->hasLabels());

    // Labels in use anywhere: through the other windows the link names.
    auto other = makeWorkspace(false, false);
    // Only the other window has a label, a green tab.
    other->setColor(LabelColor::green, other->tabs().first()->id());
    QList<Workspace *> all{workspace.get(), other.get()};
    // everyWorkspace is what lets this window see the other one; clearing everywhere reaches its
    // tab.
    workspace->everyWorkspace = [&] { return all; };
    EXPECT_FALSE(workspace->hasLabels());
    EXPECT_TRUE(workspace->labelsInUseAnywhere());
    workspace->clearLabelsEverywhere();
    EXPECT_FALSE(other->hasLabels());
}

TEST_F(WorkspaceTest, OpeningTabsFromFoldersAndFromOtherTabs)
{
    auto workspace = makeWorkspace();
    const QUuid source = workspace->tabs().first()->id();
    workspace->setColor(LabelColor::blue, source);

    // Two duplicates by id: the newest sits right after the source.
    workspace->duplicateTab(source);
    // The first duplicate lands at index 1. The second duplicate also lands at index 1, right
    // after the source, pushing the first to index 2.
    const QUuid first = workspace->tabs()[1]->id();
    workspace->duplicateTab(source);
    const QList<TerminalTab *> tabs = workspace->tabs();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0]->id(), source);
    EXPECT_EQ(tabs[2]->id(), first);
    EXPECT_EQ(tabs[1]->color(), LabelColor::blue) << "a duplicate takes the colour";
    // The tab opened in the same folder also goes right after the source; it takes no colour and
    // becomes selected.
    workspace->newTabInSameFolder(source);
    EXPECT_EQ(workspace->tabs()[1]->color(), std::nullopt);
    EXPECT_EQ(workspace->selectedTab(), workspace->tabs()[1]);

    // A folder opens with the first local profile; the stored one is unchanged.
    const QString folder = homePath(QStringLiteral("obra"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The new tab's session uses the given folder, while the stored profile keeps its own.
    EXPECT_TRUE(workspace->newTabInFolder(folder));
    EXPECT_EQ(workspace->selectedTab()->session().profile().directory, folder);
    EXPECT_EQ(workspace->profiles().first().directory, homePath());

    const qsizetype count = workspace->tabs().size();
    // For a folder that does not exist, nothing opens, no tab is added, and a warning with this
    // exact text is shown.
    EXPECT_FALSE(workspace->newTabInFolder(homePath(QStringLiteral("sumiu"))));
    EXPECT_EQ(workspace->tabs().size(), count);
    ASSERT_TRUE(workspace->visibleNotice());
    EXPECT_EQ(workspace->visibleNotice()->message,
              "O OVIX não abriu uma aba em sumiu: a pasta não está disponível ou nenhum perfil é local.");
    EXPECT_EQ(workspace->visibleNotice()->severity, Notice::Severity::warning);

    // A profile id of no profile opens the first profile.
    workspace->newTab(QUuid::createUuid());
    // An unknown profile id falls back to the first profile.
    EXPECT_EQ(workspace->selectedTab()->profileID(), workspace->profiles().first().id);
    // canOpenTab still reports false for an unknown id, even though newTab falls back.
    EXPECT_FALSE(workspace->canOpenTab(QUuid::createUuid()));
}

TEST_F(WorkspaceTest, ProfilesAreCheckedAndKeepTheirTerminalsFontInStep)
{
    auto workspace = makeWorkspace();
    Profile profile = workspace->profiles().first();
    const QString notes = homePath(QStringLiteral("notes.txt"));
    wsWrite(notes, "texto");
    // The owner can read and write the file but not execute it, so as a shell it must fail the
    // executable check.
    QFile::setPermissions(notes, QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        const char *name;
        std::function<void(Profile &)> change;
        std::optional<QString> error;
    };
    // The order of the cases shows the checks' order: name, then folder, then shell. A blank name
    // with a relative folder reports the name; a relative folder with a relative shell reports the
    // folder.
    const std::vector<Case> cases = {
        {"blank name first", [](Profile &p) { p.name = "  "; p.directory = "rel"; }, "Dê um nome ao perfil."},
        {"relative folder before the shell",
         [](Profile &p) { p.directory = "rel"; p.shell = "bash"; },
         "Escolha uma pasta local com caminho absoluto."},
        {"relative shell", [](Profile &p) { p.shell = "bash"; }, "O shell precisa ter um caminho absoluto."},
        {"missing folder", [](Profile &p) { p.directory = "/nao/existe"; },
         "A pasta local desse perfil não está disponível."},
        {"shell not executable", [&](Profile &p) { p.shell = notes; },
         "O shell não é um executável acessível."},
        {"valid", [](Profile &) {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Profile changed = profile;
        c.change(changed);
        EXPECT_EQ(workspace->profileValidationError(changed), c.error);
    }

    TerminalTab *tab = workspace->tabs().first();
    // 40 is stored as 28, and the open tab's session follows the saved profile.
    profile.fontSize = 40;
    EXPECT_EQ(workspace->saveProfile(profile), std::nullopt);
    EXPECT_EQ(workspace->profiles().first().fontSize, 28);
    EXPECT_EQ(tab->session().fontSize(), 28);
    // At 28, a step up changes nothing.
    workspace->adjustFontSize(1, false);
    EXPECT_EQ(workspace->profiles().first().fontSize, 28);
    // 9.5 ends at 10 in the session, and a step down from 10 stays at 10.
    profile.fontSize = 9.5;
    workspace->saveProfile(profile);
    EXPECT_EQ(tab->session().fontSize(), 10);
    workspace->adjustFontSize(-1, false);
    EXPECT_EQ(workspace->profiles().first().fontSize, 10);
    // With the second argument true, the tab's size goes back to 16.
    workspace->adjustFontSize(0, true);
    EXPECT_EQ(tab->session().fontSize(), 16);

    // The only profile cannot be deleted.
    EXPECT_EQ(workspace->deleteProfile(profile.id), "Mantenha pelo menos um perfil.");
    Profile second = profile;
    second.id = QUuid::createUuid();
    second.name = "Outro";
    workspace->saveProfile(second);
    // The first profile still has an open tab, so it cannot be deleted.
    EXPECT_EQ(workspace->deleteProfile(profile.id), "Feche as abas desse perfil antes de removê-lo.");
    // A profile in use in another window is refused the same way, through profileInUseElsewhere.
    workspace->profileInUseElsewhere = [&](const QUuid &id) { return id == second.id; };
    EXPECT_EQ(workspace->deleteProfile(second.id), "Feche as abas desse perfil antes de removê-lo.");
    workspace->profileInUseElsewhere = [](const QUuid &) { return false; };
    int changes = 0;
    workspace->onProfilesChanged = [&](Workspace &) { ++changes; };
    // A successful delete calls onProfilesChanged exactly once.
    EXPECT_EQ(workspace->deleteProfile(second.id), std::nullopt);
    EXPECT_EQ(workspace->profiles().size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(WorkspaceTest, ThirtyThreeCommandsKeepTheNewestThirtyTwo)
{
    auto workspace = makeWorkspace();
    TerminalTab &tab = *workspace->tabs().first();
    // The terminal is replaced by a stub that accepts every command, so no shell is needed.
    workspace->submitToTerminal = [](TerminalSession &, const QString &) {
        return Expected<void, TerminalSessionError>();
    };
    for (int i = 1; i <= 33; ++i)
        ASSERT_TRUE(workspace->submitAtPrompt(QStringLiteral("echo %1").arg(i), tab));
    // At most 32 records are kept and the oldest goes first: after echo 1 to echo 33, echo 1 has
    // been dropped.
    ASSERT_EQ(tab.runningCommands.size(), 32);
    EXPECT_EQ(tab.runningCommands.first().command, "echo 2");
    EXPECT_EQ(tab.runningCommands.last().command, "echo 33");

    // A refused command keeps no record and leaves the bar alone.
    workspace->submitToTerminal = [](TerminalSession &, const QString &) {
        // The stub now refuses with notRunning.
        return Expected<void, TerminalSessionError>(Unexpected(TerminalSessionError::notRunning));
    };
    tab.terminalComposer().replace(QStringLiteral("ls"));
    // A refused submit adds no record, keeps the composer text, and raises a session notice for
    // this tab.
    workspace->submit(tab, ComposerMode::terminal);
    EXPECT_EQ(tab.runningCommands.size(), 32);
    EXPECT_EQ(tab.terminalComposer().text(), "ls");
    ASSERT_TRUE(workspace->visibleNotice());
    EXPECT_EQ(workspace->visibleNotice()->source, Notice::Source::session);
    EXPECT_EQ(workspace->visibleNotice()->tabID, tab.id());

    // A program's clipboard write is said in the window, for its tab.
    workspace->dismissNotice(workspace->visibleNotice()->id);
    // A program's clipboard write becomes a window notice, with the session's own text, for this
    // tab.
    tab.session().clipboardCopy(QByteArrayLiteral("abc"));
    ASSERT_TRUE(workspace->visibleNotice());
    EXPECT_EQ(workspace->visibleNotice()->tabID, tab.id());
    EXPECT_EQ(workspace->visibleNotice()->message, tab.session().transientNotice());

    // Tools: only the two names, exactly.
    for (const char *name : {"Claude", "codex ", "vim"}) {
        workspace->launchTool(QString::fromLatin1(name));
        EXPECT_EQ(tab.runningCommands.size(), 32) << name;
    }
}

// --- real shells ---

class WorkspaceShellTest : public WorkspaceTest, public ::testing::WithParamInterface<const char *>
{
protected:
    // The path of the shell under test, taken from the parameter.
    QString shell() const { return QString::fromLatin1(GetParam()); }

    // Waits until the shell has reported that `command` began: from then on
    // the keys sent reach the program, not the line editor.
    bool waitUntilRunning(TerminalTab &tab, const QString &command)
    {
        // Scans the session's blocks until one runs with exactly this command text, or until
        // kShellTimeoutMs passes.
        return waitUntil(
            [&] {
                const QList<Block> &blocks = tab.session().blocks();
                return std::any_of(blocks.cbegin(), blocks.cend(),
                                   [&](const Block &block) { return block.isRunning() && block.command == command; });
            },
            kShellTimeoutMs);
    }

    // The shell's own pid, written by the shell into a file.
    std::optional<pid_t> shellPid(Workspace &workspace, TerminalTab &tab, const QString &file)
    {
        // $$ expands to the pid of the shell itself. The wait needs both a non-empty file and no
        // running command, so the write has finished.
        type(workspace, tab, QStringLiteral("echo $$ > '%1'").arg(file));
        if (!waitUntil([&] { return QFile(file).size() > 0 && tab.runningCommands.isEmpty(); }, kShellTimeoutMs))
            return std::nullopt;
        QFile read(file);
        if (!read.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Trimming drops the newline echo adds; text that is not a number gives 0.
        return pid_t(read.readAll().trimmed().toInt());
    }
};

TEST_P(WorkspaceShellTest, TypedCommandsAreKeptWhileTheyRun)
{
    auto workspace = makeWorkspace();
    const Profile profile = addProfile(*workspace, shell());
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);

    // A program that runs until the test ends its input.
    QFile::remove(statePath());
    // cat reads until end of input, so it keeps running until the test sends EOF.
    const QString reader = QStringLiteral("cat > /dev/null");
    type(*workspace, *tab, reader);
    // The typed command is recorded, the composer emptied and the state saved at once, before the
    // program has even reported that it started.
    ASSERT_EQ(tab->runningCommands.size(), 1);
    EXPECT_EQ(tab->runningCommands.first().command, reader);
    EXPECT_TRUE(tab->terminalComposer().isEmpty());
    EXPECT_TRUE(stateExists()) << "saved at once after a submission";
    ASSERT_EQ(tab->session().presentation(), TerminalPresentation::foreground);
    ASSERT_TRUE(waitUntilRunning(*tab, reader)) << viewText(tab->session()).toStdString();
    // A tab with a running program reports an active session in its close risk.
    const auto risk = workspace->closeRisk(tab->id());
    ASSERT_TRUE(risk);
    EXPECT_TRUE(risk->hasActiveSession);

    // Text typed while the program runs is not the next prompt's draft.
    tab->terminalComposer().replace(QStringLiteral("segredo"));
    // EOF ends cat; its record is removed once it completes.
    tab->session().sendEOF();
    ASSERT_TRUE(waitUntil([&] { return tab->runningCommands.isEmpty(); }, kShellTimeoutMs)) << "left at completion";
    ASSERT_TRUE(waitForPrompt(tab->session()));
    workspace->saveSessionState();
    const QJsonArray saved = writtenState()["tabs"].toArray();
    // The text typed while cat ran is not saved as a draft.
    EXPECT_EQ(saved.last().toObject()["terminalDraft"].toString(), "");
    // Emptying and then typing again at the prompt is what makes "ls" a draft that gets saved.
    tab->terminalComposer().replace(QString());
    tab->terminalComposer().replace(QStringLiteral("ls"));
    workspace->saveSessionState();
    EXPECT_EQ(writtenState()["tabs"].toArray().last().toObject()["terminalDraft"].toString(), "ls");
    tab->terminalComposer().replace(QString());

    // A folder with a quote in its name.
    const QString folder = homePath(QStringLiteral("it's"));
    // The quote in the folder name checks that the cd sent to the shell survives quoting.
    ASSERT_TRUE(QDir().mkpath(folder));
    workspace->changeDirectory(folder, *tab);
    ASSERT_TRUE(waitUntil([&] { return tab->session().workingDirectory() == folder; }, kShellTimeoutMs))
        << viewText(tab->session()).toStdString();
    EXPECT_EQ(tab->lastLocalDirectory, folder);
    // lastLocalDirectory and the explorer both follow the shell's new folder.
    EXPECT_EQ(tab->explorerRoot(), folder) << "the explorer follows the shell";

    // Busy: only the notice. The interrupt waits until the program says it
    // runs: a ^C that comes while the shell still runs its hooks is theirs.
    type(*workspace, *tab, QStringLiteral("sh -c 'echo busy-$$; exec sleep 100'"));
    // exec replaces sh with sleep, so the interrupt reaches sleep directly once busy-<pid> is
    // printed.
    ASSERT_EQ(tab->session().presentation(), TerminalPresentation::foreground);
    // While a program runs, a folder change only raises the notice.
    workspace->changeDirectory(homePath(), *tab);
    ASSERT_TRUE(workspace->visibleNotice());
    EXPECT_EQ(workspace->visibleNotice()->message,
              "O terminal está ocupado. Espere o comando atual terminar para mudar de pasta.");
    const QRegularExpression busy(QStringLiteral("busy-\\d+"));
    ASSERT_TRUE(waitUntil([&] { return busy.match(viewText(tab->session())).hasMatch(); }, kShellTimeoutMs));
    tab->interrupt();
    ASSERT_TRUE(waitForPrompt(tab->session())) << viewText(tab->session()).toStdString();

    // An ended shell starts again where it was.
    type(*workspace, *tab, QStringLiteral("exit"));
    // After exit, the session shows the exited state.
    ASSERT_TRUE(waitUntil([&] { return tab->session().presentation() == TerminalPresentation::exited; },
                          kShellTimeoutMs));
    // Restarting puts the tab back in terminal mode and starts the shell in the folder where it
    // ended.
    tab->setMode(ComposerMode::assistant);
    workspace->restartSession(tab);
    EXPECT_EQ(tab->mode(), ComposerMode::terminal);
    ASSERT_TRUE(waitForPrompt(tab->session()));
    EXPECT_EQ(tab->session().workingDirectory(), folder);
}

TEST_P(WorkspaceShellTest, ClosingRecordsRunningCommandsAndEndsEveryShell)
{
    auto workspace = makeWorkspace(false, true, quietStore());
    const Profile profile = addProfile(*workspace, shell());
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    QList<CommandRecord> written, writtenByFirst;
    // Each window's synchronous record hook fills its own list, so the test can tell which window
    // wrote.
    workspace->recordSynchronously = [&](const QList<CommandRecord> &records) {
        writtenByFirst += records;
        return Expected<void, HistoryError>();
    };
    const auto pid = shellPid(*workspace, *tab, homePath(QStringLiteral("pid")));
    ASSERT_TRUE(pid);

    // Detached and adopted by another window: the same shell goes on.
    auto other = makeWorkspace(false, false, quietStore());
    other->recordSynchronously = [&](const QList<CommandRecord> &records) {
        written += records;
        return Expected<void, HistoryError>();
    };
    // Detaching removes the tab from the first window and hands over ownership of it.
    std::unique_ptr<TerminalTab> moving = workspace->detachTab(tab->id());
    ASSERT_TRUE(moving);
    EXPECT_EQ(workspace->tab(tab->id()), nullptr);
    // A negative index inserts first, and the adopted tab becomes selected.
    other->adoptTab(std::move(moving), -3);
    EXPECT_EQ(other->tabs().first(), tab) << "a negative index inserts first";
    EXPECT_EQ(other->selectedTab(), tab);
    // The same pid from the adopting window shows the shell process itself went on.
    EXPECT_EQ(shellPid(*other, *tab, homePath(QStringLiteral("pid2"))), pid);

    // sleep stays in the foreground until the tab is closed.
    type(*other, *tab, QStringLiteral("sleep 100"));
    ASSERT_TRUE(waitUntil([&] { return tab->session().presentation() == TerminalPresentation::foreground; },
                          kShellTimeoutMs));
    // Closing a tab with a running command records it through the adopting window, with no exit
    // code; the first window records nothing.
    other->closeTab(tab->id());
    ASSERT_EQ(written.size(), 1) << "the adopting window's link, not the old one's";
    EXPECT_EQ(written.first().command, "sleep 100");
    EXPECT_EQ(written.first().exitCode, std::nullopt);
    EXPECT_TRUE(writtenByFirst.isEmpty());
    // kill with signal 0 sends nothing and only checks whether the process still exists.
    EXPECT_TRUE(waitUntil([&] { return ::kill(*pid, 0) != 0; }, kShellTimeoutMs)) << "the shell ended";

    // A whole window: every shell ends.
    TerminalTab *last = openShell(*workspace, profile);
    ASSERT_TRUE(last);
    const auto lastPid = shellPid(*workspace, *last, homePath(QStringLiteral("pid3")));
    ASSERT_TRUE(lastPid);
    workspace->closeSessions();
    // closeSessions closes both the session and the composer.
    EXPECT_TRUE(last->session().isClosed());
    EXPECT_TRUE(last->terminalComposer().isClosed());
    EXPECT_TRUE(waitUntil([&] { return ::kill(*lastPid, 0) != 0; }, kShellTimeoutMs));
}

// Every shell test runs once with bash and once with zsh.
INSTANTIATE_TEST_SUITE_P(Shells, WorkspaceShellTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"));

TEST_F(WorkspaceTest, TheExplorerHistoryRecordsOnlyRealMoves)
{
    auto workspace = makeWorkspace();
    TerminalTab *tab = workspace->selectedTab();
    ASSERT_TRUE(tab);
    const QString start = tab->explorerRoot();
    const QString real = homePath(QStringLiteral("real"));
    const QString alias = homePath(QStringLiteral("alias"));
    ASSERT_TRUE(QDir().mkpath(real));
    // alias is a symbolic link to real.
    ASSERT_TRUE(QFile::link(real, alias));

    // The first real move puts the starting folder in the back list.
    tab->showInExplorer(real);
    // The same folder by a link, with a trailing slash, and a folder not
    // made yet named through the link and through its target.
    for (const QString &same : {alias, real + "/", real})
        tab->showInExplorer(same);
    // None of these names leaves real, so no step is added.
    EXPECT_EQ(tab->explorerHistory().back, QStringList{start});
    // The same new folder, named through the link and then through its target, is one step: back
    // gains only real.
    tab->showInExplorer(alias + "/new");
    tab->showInExplorer(real + "/new");
    EXPECT_EQ(tab->explorerHistory().back, (QStringList{start, real}));

    // Going back returns to real and puts the new folder in the forward list; going forward
    // restores it.
    tab->explorerGoBack();
    EXPECT_EQ(tab->explorerRoot(), real);
    EXPECT_EQ(tab->explorerHistory().forward, QStringList{real + "/new"});
    tab->explorerGoForward();
    EXPECT_EQ(tab->explorerRoot(), real + "/new");
    EXPECT_EQ(tab->explorerHistory().back, (QStringList{start, real}));
}
