/*
 * Tests how the Workspace drives a history store, through FakeHistoryStore: reloading a tab,
 * paging the list, removal and undo, clearing, deleting a removed profile's rows, the inline
 * suggestion and walking a tab's history with the arrow-key steps. The fake logs each call by name
 * in `calls`. While `holding` is set it keeps answers back until `release` or `releaseAll`, so a
 * test can delay answers, reorder them or change state before they land. Setting `failure` makes
 * its calls fail. TestWorkspace::settle runs queued work so released answers reach the tabs, and
 * pendingWork counts what is still outstanding. SuggestionFixture puts a ManualClock in place, so
 * the suggestion debounce only runs out when a test advances it.
 */
#include "FakeHistoryStore.h"
#include "WorkspaceTestSupport.h"

#include "History/CustomCompletionStore.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// The command text of each record, in the list's own order, so a tab's history can be compared
// with a plain string list.
QStringList commands(const QList<CommandRecord> &records)
{
    QStringList list;
    for (const CommandRecord &record : records)
        list.append(record.command);
    return list;
}

// A tracker as if `command` were on screen. Tests set it before an action and then check that the
// action cleared it, or, by comparing with a fresh `showing` result, that it left it as it was.
SuggestionTracker showing(const QString &command)
{
    SuggestionTracker tracker;
    tracker.suggestion = InlineSuggestion{command};
    tracker.generation = 7;
    return tracker;
}

// A clock that only moves when the test says so, for the suggestion pause.
struct ManualTime {
    ManualClock clock;
    // The clock is installed for the lifetime of this object only. Uninstalling with nullptr in
    // the destructor keeps the manual time from leaking into later tests.
    ManualTime() { Clock::install(&clock); }
    ~ManualTime() { Clock::install(nullptr); }
};

// The third argument `false` yields a workspace whose history database could not be opened, as the
// single startup notice shows. Every operation must answer "absent" or `false`, send nothing to
// the store and post no further notice.
TEST(WorkspaceHistory, WithoutStoreNothingIsAskedOrReported)
{
    TestWorkspace w({testProfile(QStringLiteral("A"))}, {0}, false);
    TerminalTab &tab = w.tab(0);
    const qsizetype noticesBefore = w->noticeQueue().notices().size();
    ASSERT_EQ(noticesBefore, 1); // the database could not be opened
    // The tab's list is set by hand, because without a store no reload could fill it. The checks
    // below then show that none of the operations cleared or replaced it.
    tab.setHistory({FakeHistoryStore::toRecord(w.store->add(tab.profileID(), QStringLiteral("ls")))});

    std::optional<bool> pageAbsent;
    std::optional<bool> removedAbsent;
    std::optional<bool> restored;
    std::optional<bool> cleared;
    w->historyEntries(std::nullopt, {}, 10, 0, [&](auto answer) { pageAbsent = !answer; });
    w->removeHistory({QUuid::createUuid()}, [&](auto answer) { removedAbsent = !answer; });
    w->restoreHistory({w.store->rows.first()}, [&](bool answer) { restored = answer; });
    w->clearHistoryAndWait(tab.profileID(), [&](bool answer) { cleared = answer; });
    // These three take no callback. Their effect is seen only through the unchanged history, zero
    // pending work and the empty call log.
    w->reloadHistory(tab);
    w->clearHistory(tab.profileID());
    w->deleteHistory(tab.profileID());
    TestWorkspace::settle();

    // Every answer is checked after settle, so answers that are deferred instead of given at once
    // still count.
    EXPECT_EQ(pageAbsent, true);
    EXPECT_EQ(removedAbsent, true);
    EXPECT_EQ(restored, false);
    EXPECT_EQ(cleared, false);
    EXPECT_EQ(commands(tab.history()), QStringList{QStringLiteral("ls")});
    EXPECT_EQ(w->pendingWork(), 0);
    EXPECT_TRUE(w.store->calls.isEmpty());
    EXPECT_EQ(w->noticeQueue().notices().size(), noticesBefore);
}

// A removal or restore of nothing answers at once and must not cancel or disturb the reload
// already held at the store.
TEST(WorkspaceHistory, EmptyRemovalOrRestoreCancelsNothing)
{
    TestWorkspace w;
    TerminalTab &tab = w.tab(0);
    w.store->add(tab.profileID(), QStringLiteral("make"));
    w.store->holding = true;
    w->reloadHistory(tab);

    std::optional<bool> removedAbsent;
    std::optional<bool> restored;
    w->removeHistory({}, [&](auto answer) { removedAbsent = !answer; });
    w->restoreHistory({}, [&](bool answer) { restored = answer; });
    // Checked before any release or settle: empty requests answer at once instead of waiting on
    // the store.
    EXPECT_EQ(removedAbsent, true);
    EXPECT_EQ(restored, false);

    // The held reload still lands and fills the tab.
    w.store->releaseAll();
    TestWorkspace::settle();
    EXPECT_EQ(commands(tab.history()), QStringList{QStringLiteral("make")});
    // Neither a removal (logged as "take") nor a restore reached the store.
    EXPECT_EQ(w.store->calls.filter(QStringLiteral("take")).size() + w.store->calls.filter(QStringLiteral("restore")).size(), 0);
}

// Two reloads are held at the store, and the second was asked for after "two" was added.
TEST(WorkspaceHistory, OnlyTheLatestReloadLands)
{
    TestWorkspace w;
    TerminalTab &tab = w.tab(0);
    w.store->holding = true;
    w.store->add(tab.profileID(), QStringLiteral("one"));
    w->reloadHistory(tab);
    w.store->add(tab.profileID(), QStringLiteral("two"));
    w->reloadHistory(tab);
    // Both answers are in flight, so their order can be chosen below.
    ASSERT_EQ(w.store->heldCount(), 2);

    // The newer answer comes first; the older one must not overwrite it.
    w.store->release(1);
    TestWorkspace::settle();
    w.store->release(0);
    TestWorkspace::settle();
    // The list holds both rows because it comes from the newer reload, which ran after "two" was
    // added. The older answer, with only "one", landed last and was ignored.
    EXPECT_EQ(commands(tab.history()), (QStringList{QStringLiteral("two"), QStringLiteral("one")}));
    EXPECT_EQ(w->pendingWork(), 0);
}

TEST(WorkspaceHistory, ReloadForAContextLeftMeanwhileIsDropped)
{
    // An SSH profile's tab starts in the remote context; its first prompt
    // comes from its own shell, which counts as local.
    TestWorkspace w({testProfile(QStringLiteral("ssh"), QStringLiteral("example"))}, {0});
    TerminalTab &tab = w.tab(0);
    ASSERT_EQ(tab.session().historyContext(), HistoryContext::remote(QStringLiteral("example")));
    // One row is in the tab's current remote context and one is local, so the result shows which
    // context an answer was applied under.
    w.store->add(tab.profileID(), QStringLiteral("uptime"), HistoryContext::remote(QStringLiteral("example")));
    w.store->add(tab.profileID(), QStringLiteral("ls"));
    w.store->holding = true;
    w->reloadHistory(tab);
    // The prompt moves the session to the local context while the reload asked under the remote
    // one is still held.
    reportPrompt(tab);
    ASSERT_EQ(tab.session().historyContext(), HistoryContext::local());

    w.store->releaseAll();
    TestWorkspace::settle();
    // The remote answer is dropped rather than applied to the local context, so "uptime" never
    // shows and the list stays empty.
    EXPECT_TRUE(tab.history().isEmpty());

    // A fresh reload, asked in the local context, brings only the local row.
    w->reloadHistory(tab);
    w.store->releaseAll();
    TestWorkspace::settle();
    EXPECT_EQ(commands(tab.history()), QStringList{QStringLiteral("ls")});
}

// Each operation, with the store failing, answers "absent" and leaves the tab's list alone. It
// posts exactly one history warning, made of the "Histórico: " prefix and the store's text. Only
// the reload's warning is tied to the tab (`forTab`).
TEST(WorkspaceHistory, FailuresBecomeWarningsOfTheHistory)
{
    struct Case {
        const char *operation;
        std::function<void(TestWorkspace &, bool &answeredAbsent)> run;
        bool forTab;
    };
    const Case cases[] = {
        {"reload",
         [](TestWorkspace &w, bool &absent) {
             w->reloadHistory(w.tab(0));
             absent = true;
         },
         true},
        {"page",
         [](TestWorkspace &w, bool &absent) {
             w->historyEntries(std::nullopt, {}, 10, 0, [&absent](auto page) { absent = !page; });
         },
         false},
        {"remove",
         [](TestWorkspace &w, bool &absent) {
             w->removeHistory({w.store->rows.first().id}, [&absent](auto rows) { absent = !rows; });
         },
         false},
        {"restore",
         [](TestWorkspace &w, bool &absent) {
             w->restoreHistory({w.store->rows.first()}, [&absent](bool done) { absent = !done; });
         },
         false},
        {"clear",
         [](TestWorkspace &w, bool &absent) {
             w->clearHistoryAndWait(w.tab(0).profileID(), [&absent](bool done) { absent = !done; });
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        // A fresh workspace for each case, so notices from earlier cases cannot add to the count.
        TestWorkspace w;
        TerminalTab &tab = w.tab(0);
        w.store->add(tab.profileID(), QStringLiteral("ls"));
        w->reloadHistory(tab);
        TestWorkspace::settle();
        ASSERT_EQ(commands(tab.history()), QStringList{QStringLiteral("ls")});

        // The failure is set only after the first reload succeeded. The seeded "ls" then shows
        // that a failing operation does not empty the tab's list.
        w.store->failure = HistoryError{QStringLiteral("disco cheio")};
        bool absent = false;
        c.run(w, absent);
        TestWorkspace::settle();
        EXPECT_TRUE(absent);
        EXPECT_EQ(commands(tab.history()), QStringList{QStringLiteral("ls")});
        const QList<Notice> notices = noticesOf(*w.workspace, Notice::Source::history);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].message, QStringLiteral("Histórico: disco cheio"));
        EXPECT_EQ(notices[0].severity, Notice::Severity::warning);
        EXPECT_EQ(notices[0].tabID, c.forTab ? std::optional<QUuid>(tab.id()) : std::nullopt);
    }
}

// Two of the three rows contain "git". `total` counts both while the page asked for holds one
// entry, the newest match.
TEST(WorkspaceHistory, PageOfTheList)
{
    TestWorkspace w;
    const QUuid profile = w.tab(0).profileID();
    for (const char *command : {"git log", "ls", "git push"})
        w.store->add(profile, QString::fromUtf8(command));
    std::optional<HistoryPage> page;
    w->historyEntries(profile, QStringLiteral("git"), 1, 0, [&](auto answer) { page = answer; });
    TestWorkspace::settle();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 2);
    ASSERT_EQ(page->entries.size(), 1);
    EXPECT_EQ(page->entries[0].command, QStringLiteral("git push"));
}

// Runs once with clearHistoryAndWait and once with clearHistory. Clearing profile A must reset
// only A's tab and delete only A's rows.
TEST(WorkspaceHistory, ClearingOneProfileLeavesTheOthers)
{
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "clear and wait" : "clear");
        TestWorkspace w({testProfile(QStringLiteral("A")), testProfile(QStringLiteral("B"))}, {0, 1});
        TerminalTab &a = w.tab(0);
        TerminalTab &b = w.tab(1);
        w.store->add(a.profileID(), QStringLiteral("a1"));
        w.store->add(b.profileID(), QStringLiteral("b1"));
        for (TerminalTab *tab : {&a, &b}) {
            w->reloadHistory(*tab);
            TestWorkspace::settle();
            // Each tab is shown as holding a suggestion and standing at history index 0, so the
            // reset can be seen on A and its absence on B.
            tab->setSuggestionTracker(showing(QStringLiteral("sugestão")));
            tab->historyIndex = 0;
        }
        // A reload of each is under way when the clearing comes.
        w.store->holding = true;
        w->reloadHistory(a);
        w->reloadHistory(b);
        ASSERT_EQ(w->pendingWork(), 2);

        std::optional<bool> cleared;
        if (wait)
            w->clearHistoryAndWait(a.profileID(), [&](bool done) { cleared = done; });
        else
            w->clearHistory(a.profileID());
        // A's held reload is cancelled at once, so when released it cannot bring back the rows
        // just cleared. B's reload stays pending.
        EXPECT_EQ(w->pendingWork(), 1); // A's reload went
        w.store->releaseAll();
        TestWorkspace::settle();

        if (wait) {
            EXPECT_EQ(cleared, true);
        }
        EXPECT_TRUE(a.history().isEmpty());
        EXPECT_FALSE(a.suggestionTracker().suggestion);
        EXPECT_FALSE(a.historyIndex);
        EXPECT_EQ(commands(b.history()), QStringList{QStringLiteral("b1")});
        EXPECT_EQ(b.suggestionTracker(), showing(QStringLiteral("sugestão")));
        EXPECT_EQ(b.historyIndex, 0);
        // Only B's row is left in the store.
        EXPECT_EQ(w.store->rows.size(), 1);
    }
}

// Removing a row of profile A refreshes every tab and resets the suggestion and history index on
// both, also on B, whose rows did not change. Restoring the rows the removal answered with
// refreshes and resets all tabs again.
TEST(WorkspaceHistory, RemovalAndUndoRefreshEveryTab)
{
    TestWorkspace w({testProfile(QStringLiteral("A")), testProfile(QStringLiteral("B"))}, {0, 1});
    TerminalTab &a = w.tab(0);
    TerminalTab &b = w.tab(1);
    const QUuid gone = w.store->add(a.profileID(), QStringLiteral("rm -rf build")).id;
    w.store->add(a.profileID(), QStringLiteral("make"));
    w.store->add(b.profileID(), QStringLiteral("b1"));
    // Puts a suggestion and index 0 on both tabs before each operation, so each reset is seen on
    // its own.
    const auto markEveryTab = [&] {
        for (TerminalTab *tab : {&a, &b}) {
            tab->setSuggestionTracker(showing(QStringLiteral("sugestão")));
            tab->historyIndex = 0;
        }
    };

    markEveryTab();
    std::optional<QList<StoredHistoryRow>> removed;
    w->removeHistory({gone}, [&](auto rows) { removed = rows; });
    TestWorkspace::settle();
    ASSERT_TRUE(removed);
    // The removal answers with the rows it took; these are what undo gives back.
    ASSERT_EQ(removed->size(), 1);
    EXPECT_EQ(commands(a.history()), QStringList{QStringLiteral("make")});
    EXPECT_EQ(commands(b.history()), QStringList{QStringLiteral("b1")});
    for (TerminalTab *tab : {&a, &b}) {
        EXPECT_FALSE(tab->suggestionTracker().suggestion);
        EXPECT_FALSE(tab->historyIndex);
    }

    markEveryTab();
    std::optional<bool> restored;
    // Restores exactly the rows the removal returned.
    w->restoreHistory(*removed, [&](bool done) { restored = done; });
    TestWorkspace::settle();
    EXPECT_EQ(restored, true);
    EXPECT_EQ(commands(a.history()), (QStringList{QStringLiteral("rm -rf build"), QStringLiteral("make")}));
    for (TerminalTab *tab : {&a, &b}) {
        EXPECT_FALSE(tab->suggestionTracker().suggestion);
        EXPECT_FALSE(tab->historyIndex);
    }
}

// Three paths for deleting the rows of a profile that no longer exists: success, failure, and the
// window closing before the deletion finishes.
TEST(WorkspaceHistory, RemovedProfileHistory)
{
    const QString failureText =
        QStringLiteral("Perfil removido, mas o histórico dele não pôde ser apagado. Histórico: bloqueado");
    {
        SCOPED_TRACE("deleted");
        TestWorkspace w;
        const QUuid removedProfile = QUuid::createUuid();
        w.store->add(removedProfile, QStringLiteral("ls"));
        w->deleteHistory(removedProfile);
        // The deletion counts as pending work until it lands.
        EXPECT_EQ(w->pendingWork(), 1);
        TestWorkspace::settle();
        EXPECT_EQ(w->pendingWork(), 0);
        EXPECT_TRUE(w.store->rows.isEmpty());
        EXPECT_TRUE(noticesOf(*w.workspace, Notice::Source::history).isEmpty());
    }
    {
        SCOPED_TRACE("failed");
        TestWorkspace w;
        w.store->failure = HistoryError{QStringLiteral("bloqueado")};
        w->deleteHistory(QUuid::createUuid());
        TestWorkspace::settle();
        EXPECT_EQ(w->pendingWork(), 0);
        const QList<Notice> notices = noticesOf(*w.workspace, Notice::Source::history);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].message, failureText);
        // A failed deletion is critical, tied to no tab and never dismissed by itself, since no
        // tab is left to show it on.
        EXPECT_EQ(notices[0].severity, Notice::Severity::critical);
        EXPECT_EQ(notices[0].tabID, std::nullopt);
        EXPECT_FALSE(notices[0].autoDismissAfter());
    }
    {
        SCOPED_TRACE("window closed first");
        TestWorkspace w;
        const QUuid removedProfile = QUuid::createUuid();
        w.store->add(removedProfile, QStringLiteral("ls"));
        w.store->holding = true;
        w->deleteHistory(removedProfile);
        // The workspace is destroyed while its deletion is held. The fake store belongs to
        // TestWorkspace and outlives it, so releasing afterwards shows the deletion still runs.
        w.workspace.reset();
        w.store->holding = false;
        w.store->releaseAll();
        TestWorkspace::settle();
        EXPECT_TRUE(w.store->rows.isEmpty());
    }
}

// --- the inline suggestion ---

struct SuggestionFixture : ::testing::Test {
    // Declared before `w`, so the manual clock is in place before the workspace is built and
    // removed only after it is destroyed. Members are destroyed in reverse order.
    ManualTime time;
    TestWorkspace w{{testProfile(QStringLiteral("A")), testProfile(QStringLiteral("B"))}, {0, 0}};
    TerminalTab &tab = w.tab(0);

    // Both tabs report a prompt, so they can be offered suggestions. The call log is cleared so
    // `lookups` counts only what each test causes.
    void SetUp() override
    {
        reportPrompt(tab);
        reportPrompt(w.tab(1));
        w.store->calls.clear();
    }
    // Only sets the draft and asks for a refresh. The store lookup itself waits for the debounce.
    void type(const QString &draft)
    {
        tab.setDraft(draft);
        w->refreshSuggestions();
    }
    // Advances by exactly the debounce and settles, so a lookup scheduled by the last `type` runs
    // and its answer lands.
    void pause()
    {
        time.clock.advance(w->suggestionDebounce);
        TestWorkspace::settle();
    }
    // How many suggestion lookups reached the store since SetUp.
    qsizetype lookups() const { return w.store->calls.count(QStringLiteral("suggestions")); }
};

TEST_F(SuggestionFixture, LookupWaitsForAPauseInTyping)
{
    w.store->add(tab.profileID(), QStringLiteral("git status"));
    w.store->add(tab.profileID(), QStringLiteral("git")); // equal to the draft: never offered
    // Each keystroke is followed by 1 ms less than the debounce. The three waits add up to more
    // than one debounce, yet no lookup runs, so each new draft restarts the wait.
    for (const QString &draft : {QStringLiteral("g"), QStringLiteral("gi"), QStringLiteral("git")}) {
        type(draft);
        time.clock.advance(w->suggestionDebounce - 1ms);
        TestWorkspace::settle();
    }
    EXPECT_EQ(lookups(), 0);
    // The final millisecond completes the debounce counted from "git", and exactly one lookup
    // runs.
    time.clock.advance(1ms);
    TestWorkspace::settle();
    EXPECT_EQ(lookups(), 1);
    // Only the part after the draft is shown: "git status" minus "git" leaves " status". The
    // stored "git" equals the draft and is skipped.
    EXPECT_EQ(tab.suggestion(), QStringLiteral(" status"));
    time.clock.advance(Workspace::kSaveDelay);
    EXPECT_EQ(w->pendingWork(), 0);
}

// A shown suggestion is trimmed as the draft grows into it, with no new lookup. A draft that
// leaves it is cleared at once and needs a new lookup.
TEST_F(SuggestionFixture, ShownSuggestionIsKeptWhileItStillFits)
{
    w.store->add(tab.profileID(), QStringLiteral("git status"));
    type(QStringLiteral("git"));
    pause();
    ASSERT_EQ(tab.suggestion(), QStringLiteral(" status"));

    type(QStringLiteral("git s"));
    pause();
    EXPECT_EQ(lookups(), 1);
    // "git s" still matches, so " status" loses its first character and becomes "tatus". The
    // lookup count stays at one.
    EXPECT_EQ(tab.suggestion(), QStringLiteral("tatus"));

    type(QStringLiteral("git x"));
    // Cleared before any pause: "git x" cannot continue "git status".
    EXPECT_EQ(tab.suggestion(), QString());
    pause();
    EXPECT_EQ(lookups(), 2);
}

// The custom completion "git status" beats the history's "git log". It is shown as soon as the
// draft is typed, without waiting for the debounce, and no store lookup is made even after the
// pause.
TEST_F(SuggestionFixture, UserCompletionComesFirstWithoutLookup)
{
    QTemporaryDir folder;
    CustomCompletionStore completions(folder.filePath(CustomCompletionStore::kFileName));
    completions.add(QStringLiteral("git status"), QString());
    w->customCompletions = &completions;
    w.store->add(tab.profileID(), QStringLiteral("git log"));
    type(QStringLiteral("git"));
    EXPECT_EQ(tab.suggestion(), QStringLiteral(" status"));
    pause();
    EXPECT_EQ(lookups(), 0);
    EXPECT_EQ(tab.suggestion(), QStringLiteral(" status"));
}

// Each case starts at a prompt in terminal mode with an empty composer and a suggestion on screen,
// then changes one thing. The suggestion must go and no lookup may be made.
TEST_F(SuggestionFixture, NothingIsSuggestedOffThePrompt)
{
    struct Case {
        const char *name;
        std::function<void(TerminalTab &)> setUp;
        QString draft;
    };
    const Case cases[] = {
        {"empty draft", [](TerminalTab &) {}, QString()},
        {"a program runs", [](TerminalTab &t) { t.session().setPresentation(TerminalPresentation::foreground); },
         QStringLiteral("git")},
        {"assistant mode", [](TerminalTab &t) { t.setMode(ComposerMode::assistant); }, QStringLiteral("git")},
    };
    w.store->add(tab.profileID(), QStringLiteral("git status"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab.setMode(ComposerMode::terminal);
        tab.session().setPresentation(TerminalPresentation::prompt);
        tab.terminalComposer().replace(QString());
        tab.setSuggestionTracker(showing(QStringLiteral("git status")));
        c.setUp(tab);
        type(c.draft);
        pause();
        EXPECT_EQ(lookups(), 0);
        EXPECT_FALSE(tab.suggestionTracker().suggestion);
    }
}

// A lookup is held at the store while something changes; the released answer must then not be
// shown.
TEST_F(SuggestionFixture, LateAnswersAreDropped)
{
    struct Case {
        const char *name;
        std::function<void(SuggestionFixture &)> meanwhile;
    };
    const Case cases[] = {
        {"another tab selected", [](SuggestionFixture &f) { f.w->setSelectedTabID(f.w.tab(1).id()); }},
        {"folder changed", [](SuggestionFixture &f) { reportPrompt(f.tab, QStringLiteral("/var")); }},
        {"typed past it", [](SuggestionFixture &f) { f.tab.setDraft(QStringLiteral("git statusx")); }},
        {"assistant mode", [](SuggestionFixture &f) { f.tab.setMode(ComposerMode::assistant); }},
    };
    w.store->add(tab.profileID(), QStringLiteral("git status"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the same state: this tab selected, terminal mode, prompt in /tmp,
        // nothing shown.
        w->setSelectedTabID(tab.id());
        tab.setMode(ComposerMode::terminal);
        reportPrompt(tab, QStringLiteral("/tmp"));
        tab.clearSuggestion();
        w.store->holding = true;
        type(QStringLiteral("git"));
        pause();
        // Exactly one lookup is in flight, so the change below happens while its answer is
        // pending.
        ASSERT_EQ(w.store->heldCount(), 1);
        // The cases change the selected tab, the folder, the draft (typed past the candidate, so
        // "git status" is no longer a continuation) or the mode.
        c.meanwhile(*this);
        w.store->releaseAll();
        TestWorkspace::settle();
        EXPECT_FALSE(tab.suggestionTracker().suggestion);
    }
}

TEST_F(SuggestionFixture, FailedLookupWarnsTheTab)
{
    w.store->failure = HistoryError{QStringLiteral("travado")};
    type(QStringLiteral("git"));
    pause();
    const QList<Notice> notices = noticesOf(*w.workspace, Notice::Source::history);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].message, QStringLiteral("Histórico: travado"));
    // A failed lookup warns the tab it was made for.
    EXPECT_EQ(notices[0].tabID, tab.id());
}

// With nothing shown, accepting leaves the empty draft alone. When " status" is shown, the draft
// becomes the whole command, not just the suffix, and the suggestion is cleared.
TEST_F(SuggestionFixture, AcceptingTakesTheWholeCommand)
{
    w->acceptSuggestion();
    EXPECT_EQ(tab.draft(), QString());

    w.store->add(tab.profileID(), QStringLiteral("git status"));
    type(QStringLiteral("git"));
    pause();
    ASSERT_EQ(tab.suggestion(), QStringLiteral(" status"));
    w->acceptSuggestion();
    EXPECT_EQ(tab.draft(), QStringLiteral("git status"));
    EXPECT_FALSE(tab.suggestionTracker().suggestion);
}

// --- walking the history ---

TEST_F(SuggestionFixture, WalkingTheHistory)
{
    const QUuid profile = tab.profileID();
    // Every record is at /tmp with an empty fourth field and no end status. Only the command and,
    // when given, the context differ.
    auto record = [&](const char *command, const HistoryContext &context = HistoryContext::local()) {
        return CommandRecord{QUuid::createUuid(), profile,   QString::fromUtf8(command), QStringLiteral("/tmp"),
                             QString(),           context,   Timestamp{},               std::nullopt};
    };
    // Newest first; the remote one is not walked from a local prompt.
    tab.setHistory({record("newest"), record("remote", HistoryContext::remote(QStringLiteral("h"))),
                    record("second"), record("oldest")});
    // The draft being written. It is kept aside while walking and comes back after the newest
    // entry.
    tab.setDraft(QStringLiteral("rascunho"));

    // Nothing is newer than the draft, so stepping forward first changes nothing.
    w->nextHistory();
    EXPECT_EQ(tab.draft(), QStringLiteral("rascunho"));

    // Walking back goes newest to oldest, skips the remote entry and stops at the oldest, so a
    // repeated step keeps "oldest". Walking forward past "newest" brings back "rascunho".
    const struct {
        void (Workspace::*step)();
        const char *draft;
    } steps[] = {
        {&Workspace::previousHistory, "newest"}, {&Workspace::previousHistory, "second"},
        {&Workspace::previousHistory, "oldest"}, {&Workspace::previousHistory, "oldest"},
        {&Workspace::nextHistory, "second"},     {&Workspace::nextHistory, "newest"},
        {&Workspace::nextHistory, "rascunho"},
    };
    for (const auto &step : steps) {
        // A suggestion is put on screen before every step, to show that each step clears it.
        tab.setSuggestionTracker(showing(QStringLiteral("sugestão")));
        (w.workspace.get()->*step.step)();
        EXPECT_EQ(tab.draft(), QString::fromUtf8(step.draft));
        EXPECT_FALSE(tab.suggestionTracker().suggestion);
    }
    // Back at the draft, the tab is no longer walking its history.
    EXPECT_FALSE(tab.historyIndex);

    // In assistant mode, stepping back does not start a walk.
    tab.setMode(ComposerMode::assistant);
    w->previousHistory();
    EXPECT_FALSE(tab.historyIndex);
}

// Without a store, a refresh clears the shown suggestion and schedules no lookup. Stepping back
// leaves the draft as it is, because the tab has no history to walk.
TEST(WorkspaceSuggestions, WithoutStoreNoLookupAndNothingToWalk)
{
    ManualTime time;
    TestWorkspace w({testProfile(QStringLiteral("A"))}, {0}, false);
    TerminalTab &tab = w.tab(0);
    reportPrompt(tab);
    tab.setSuggestionTracker(showing(QStringLiteral("git status")));
    tab.setDraft(QStringLiteral("git"));
    w->refreshSuggestions();
    EXPECT_FALSE(tab.suggestionTracker().suggestion);
    EXPECT_EQ(w->pendingWork(), 1); // only the debounced save
    w->previousHistory();
    EXPECT_EQ(tab.draft(), QStringLiteral("git"));
    EXPECT_FALSE(tab.historyIndex);
}

} // namespace
