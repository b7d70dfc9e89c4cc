/*
 * Tests AutocompleteHistoryModel against the test store. It covers paging by a growing goal,
 * reloads that refetch the whole goal, stale answers from superseded loads, and removal with undo
 * and redo through a QUndoStack. It also covers filters, pinning into the manual completions, the
 * user-facing texts and the relative time labels. Loads finish asynchronously: HistoryScene::run
 * waits for done, and several tests replace the public loadPage hook to watch or hold the store's
 * answers. PageRequest pairs read as limit then offset, as the {2000, 10000} request for a 12000
 * goal shows.
 */
#include "UI/History/AutocompleteHistoryModel.h"

#include "HistoryBrowserFixture.h"
#include "UI/History/HistoryTimeFormat.h"

#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Collecting into a set drops duplicates, so comparing its size with entries().size() detects an
// entry loaded twice.
QSet<QUuid> idsOf(const QList<HistoryEntry> &entries)
{
    QSet<QUuid> ids;
    for (const HistoryEntry &entry : entries)
        ids.insert(idOf(entry));
    return ids;
}

// Returns nullopt when the command is not among the loaded entries.
std::optional<HistoryEntry> entryFor(const AutocompleteHistoryModel &model, const QString &command)
{
    for (const HistoryEntry &entry : model.entries()) {
        if (entry.command == command)
            return entry;
    }
    return std::nullopt;
}

// Grows the model's goal the way a user does: a reload, then "Mostrar mais"
// until `goal` entries are shown.
void showUntil(AutocompleteHistoryModel &model, int goal)
{
    HistoryScene::run([&](auto done) { model.reload(done); });
    // Stops at the goal or when nothing more exists. A failing ASSERT_EQ below returns only from
    // this helper, not from the calling test.
    while (model.goal() < goal && model.hasMore())
        HistoryScene::run([&](auto done) { model.showMore(done); });
    ASSERT_EQ(model.goal(), goal);
}

// The goal grows by 500 per step, and the entries follow it up to the 1200 stored. After the third
// step, goal and next offset are 1500, but only 1200 rows came back. A removal then refetches the
// whole goal in one request, 1500 from offset 0, leaving 1199.
TEST(AutocompleteHistoryModel, PagesOf1200EntriesComeAs500ThenMoreThenOneReload)
{
    HistoryScene scene;
    scene.seed(1200);
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    QList<PageRequest> requests;
    // From here on, every page the model asks for is appended to requests.
    HistoryScene::recordRequests(model, requests);
    EXPECT_FALSE(model.hasLoaded());

    struct Step {
        const char *name;
        std::function<void(AutocompleteHistoryModel::Done)> operation;
        qsizetype entries;
        int goal;
        std::int64_t nextOffset;
        PageRequest request;
    };
    QUndoStack stack;
    const Step steps[] = {
        {"reload", [&](auto done) { model.reload(done); }, 500, 500, 500, {500, 0}},
        {"more", [&](auto done) { model.showMore(done); }, 1000, 1000, 1000, {500, 500}},
        {"more again", [&](auto done) { model.showMore(done); }, 1200, 1500, 1500, {500, 1000}},
        {"removal", [&](auto done) { model.remove({idOf(model.entries().first())}, &stack, done); }, 1199, 1500,
         1500, {1500, 0}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        requests.clear();
        HistoryScene::run(step.operation);
        EXPECT_EQ(requests, QList<PageRequest>{step.request});
        EXPECT_EQ(model.entries().size(), step.entries);
        EXPECT_EQ(idsOf(model.entries()).size(), step.entries);
        EXPECT_EQ(model.goal(), step.goal);
        EXPECT_EQ(model.nextOffset(), step.nextOffset);
        EXPECT_TRUE(model.hasLoaded());
    }
    EXPECT_EQ(model.total(), 1199);
    EXPECT_FALSE(model.hasMore());
    // The removed entry was the newest, "comando 01199", so "comando 01198" is now first.
    EXPECT_EQ(model.entries().first().command, QStringLiteral("comando 01198"));

    // Everything is shown: nothing more is asked.
    requests.clear();
    // With hasMore false, showMore still finishes without asking the store.
    HistoryScene::run([&](auto done) { model.showMore(done); });
    EXPECT_TRUE(requests.isEmpty());
}

TEST(AutocompleteHistoryModel, AGoalOf12000AsksFor5000Then5000Then2000)
{
    HistoryScene scene;
    scene.seed(12500);
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    showUntil(model, 12000);
    QList<PageRequest> requests;
    HistoryScene::recordRequests(model, requests);

    // The 12000 goal is split into pages of at most 5000: 5000 at 0, 5000 at 5000, then the
    // remaining 2000 at 10000.
    HistoryScene::run([&](auto done) { model.reload(done); });
    EXPECT_EQ(requests, (QList<PageRequest>{{5000, 0}, {5000, 5000}, {2000, 10000}}));
    EXPECT_EQ(model.entries().size(), 12000);
    EXPECT_EQ(model.total(), 12500);
    EXPECT_EQ(model.nextOffset(), 12000);
}

TEST(AutocompleteHistoryModel, AReloadTakesNoEntryTwiceWhenACommandArrivesBetweenItsPages)
{
    HistoryScene scene;
    scene.seed(5600);
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    showUntil(model, 5500);

    // Recorded just before the second page is read: every entry moves down
    // one place, so that page starts with the last entry of the first.
    auto real = model.loadPage;
    model.loadPage = [&scene, real](const std::optional<QUuid> &profileID, const QString &query, int limit,
                                    int offset, std::function<void(std::optional<HistoryPage>)> answer) {
        // Only the second page's request triggers the insert, and it is recorded under the
        // window's profile.
        if (offset == 5000)
            scene.workspace->historyStore()->record(
                CommandRecord{QUuid::createUuid(), scene.profileID(), QStringLiteral("novo"), QStringLiteral("/home"),
                              QStringLiteral("box"), HistoryContext::local(), Timestamp{99999}, 0},
                [](auto) {});
        real(profileID, query, limit, offset, std::move(answer));
    };
    HistoryScene::run([&](auto done) { model.reload(done); });

    // Pages of 5000 and 500 return 5500 rows, one of them a repeat, which leaves 5499 unique
    // entries. The first page was read before the insert, so "comando 05599" stays first while the
    // total counts 5601.
    EXPECT_EQ(model.entries().size(), 5499);
    EXPECT_EQ(idsOf(model.entries()).size(), 5499);
    EXPECT_EQ(model.entries().first().command, QStringLiteral("comando 05599"));
    EXPECT_EQ(model.total(), 5601);
}

// When two reloads overlap, only the one started last may change the entries, but both done
// callbacks run.
TEST(AutocompleteHistoryModel, OnlyTheLastStartedLoadApplies)
{
    HistoryScene scene;
    scene.put({HistoryScene::row(QStringLiteral("git status"), 10, scene.profileID()),
               HistoryScene::row(QStringLiteral("ls -la"), 20, scene.profileID())});
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    HistoryScene::run([&](auto done) { model.reload(done); });

    // The store's answers are held here and handed over in the test's order.
    QList<std::function<void()>> held;
    auto real = model.loadPage;
    // Wraps the real loader so each answer is stored as a closure instead of being delivered.
    model.loadPage = [&held, real](const std::optional<QUuid> &profileID, const QString &query, int limit,
                                   int offset, std::function<void(std::optional<HistoryPage>)> answer) {
        real(profileID, query, limit, offset, [&held, answer](std::optional<HistoryPage> page) {
            held.append([answer, page] { answer(page); });
        });
    };
    int finished = 0;
    const auto done = [&finished] { ++finished; };

    model.setQuery(QStringLiteral("git"));
    model.reload(done);
    model.setQuery(QStringLiteral("ls"));
    model.reload(done);
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    // The newer "ls" answer lands first. Delivering the older "git" answer afterwards leaves "ls
    // -la" in place.
    held.takeLast()();
    EXPECT_EQ(commandsOf(model.entries()), QStringList{QStringLiteral("ls -la")});
    held.takeFirst()();
    EXPECT_EQ(commandsOf(model.entries()), QStringList{QStringLiteral("ls -la")});
    EXPECT_EQ(finished, 2);
}

// A reload started while "Mostrar mais" is pending makes that page stale. On arrival it adds
// nothing, still calls its done and clears isLoadingMore, and the goal is back at 500 from the
// reload.
TEST(AutocompleteHistoryModel, AShowMoreOvertakenByAReloadAppliesNothingAndEndsLoading)
{
    HistoryScene scene;
    scene.seed(700);
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    HistoryScene::run([&](auto done) { model.reload(done); });

    QList<std::function<void()>> held;
    auto real = model.loadPage;
    model.loadPage = [&held, real](const std::optional<QUuid> &profileID, const QString &query, int limit,
                                   int offset, std::function<void(std::optional<HistoryPage>)> answer) {
        real(profileID, query, limit, offset, [&held, answer](std::optional<HistoryPage> page) {
            held.append([answer, page] { answer(page); });
        });
    };
    bool moreDone = false;
    model.showMore([&] { moreDone = true; });
    EXPECT_TRUE(model.isLoadingMore());
    model.reload();
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }));
    held.takeFirst()(); // the page of "Mostrar mais", now stale
    EXPECT_TRUE(moreDone);
    EXPECT_FALSE(model.isLoadingMore());
    EXPECT_EQ(model.entries().size(), 500);
    EXPECT_EQ(model.goal(), 500);
    // The reload's own page then applies, keeping 500 entries and a next offset of 500.
    held.takeFirst()();
    EXPECT_EQ(model.entries().size(), 500);
    EXPECT_EQ(model.nextOffset(), 500);
}

// Undoing a removal puts rows back and merges them with a row recorded in the meantime. A later
// redo removes what exists at that time, so its count and rows come from the store then, not from
// the first removal.
TEST(AutocompleteHistoryModel, RedoAfterAMergeCountsAndKeepsTheRowsItTookNow)
{
    HistoryScene scene;
    const StoredHistoryRow ls = HistoryScene::row(QStringLiteral("ls"), 10, scene.profileID());
    const StoredHistoryRow pwd = HistoryScene::row(QStringLiteral("pwd"), 20, scene.profileID());
    scene.put({ls, pwd});
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    QUndoStack stack;
    HistoryScene::run([&](auto done) { model.reload(done); });
    HistoryScene::run([&](auto done) { model.remove({ls.id, pwd.id}, &stack, done); });
    ASSERT_TRUE(model.lastRemoval());
    EXPECT_EQ(model.lastRemoval()->commandCount, 2);
    EXPECT_EQ(model.lastRemoval()->message(), QStringLiteral("2 comandos removidos."));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Remover do histórico"));
    EXPECT_TRUE(model.entries().isEmpty());

    // "ls" runs again; the undo merges the removed row into the new one.
    scene.record(QStringLiteral("ls"), 30);
    stack.undo();
    ASSERT_TRUE(waitUntil([&] { return !model.lastRemoval() && model.entries().size() == 2; }));
    // The restored "ls" and the newly recorded one become one entry with 2 uses.
    EXPECT_EQ(entryFor(model, QStringLiteral("ls"))->uses, 2);

    // Meanwhile "pwd" leaves the history some other way.
    std::optional<bool> gone;
    scene.workspace->removeHistory({pwd.id}, [&](auto rows) { gone = rows && rows->size() == 1; });
    ASSERT_TRUE(waitUntil([&] { return gone.has_value(); }));
    ASSERT_TRUE(*gone);

    stack.redo();
    ASSERT_TRUE(waitUntil([&] { return model.lastRemoval().has_value(); }));
    // Only "ls" is left to take, so the redo counts 1 and carries the merged row with 2 uses.
    EXPECT_EQ(model.lastRemoval()->commandCount, 1);
    EXPECT_EQ(model.lastRemoval()->message(), QStringLiteral("1 comando removido."));
    ASSERT_EQ(model.lastRemoval()->rows.size(), 1);
    EXPECT_EQ(model.lastRemoval()->rows.first().uses, 2);
    ASSERT_TRUE(waitUntil([&] { return model.entries().isEmpty(); }));

    // The next undo puts back what the redo took: both uses of "ls".
    stack.undo();
    // "pwd" is not put back, since this redo did not take it.
    ASSERT_TRUE(waitUntil([&] { return !model.lastRemoval() && model.entries().size() == 1; }));
    EXPECT_EQ(entryFor(model, QStringLiteral("ls"))->uses, 2);
}

// A setter resets the goal to one page, 500, only when the new value differs. Setting the current
// empty query or the absent profile keeps the 1000 already reached.
TEST(AutocompleteHistoryModel, AFilterChangeSetsTheGoalBackOnlyWhenTheValueChanges)
{
    HistoryScene scene;
    scene.seed(1200);
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    struct Case {
        const char *name;
        std::function<void()> change;
        int goal;
    };
    const QUuid profile = scene.profileID();
    const Case cases[] = {
        {"same query", [&] { model.setQuery(QString()); }, 1000},
        {"same profile", [&] { model.setProfileID(std::nullopt); }, 1000},
        {"other query", [&] { model.setQuery(QStringLiteral("comando")); }, 500},
        {"other profile", [&] { model.setProfileID(profile); }, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no query and all profiles and grows to 1000 first, so the cases do
        // not depend on each other.
        model.setQuery(QString());
        model.setProfileID(std::nullopt);
        showUntil(model, 1000);
        c.change();
        EXPECT_EQ(model.goal(), c.goal);
    }
}

TEST(AutocompleteHistoryModel, PinAddsTheNewCommandsAndSaysWhatHappened)
{
    HistoryScene scene;
    scene.put({HistoryScene::row(QStringLiteral("make test"), 10, scene.profileID()),
               HistoryScene::row(QStringLiteral("echo a\necho b"), 20, scene.profileID()),
               HistoryScene::row(QStringLiteral("ls"), 30, scene.profileID())});
    scene.completions->add(QStringLiteral("ls"), QString());
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    HistoryScene::run([&](auto done) { model.reload(done); });

    // "ls" is already manual and the two-line command cannot be pinned, so one is added and two
    // are skipped. The extra random id matches no entry and is not counted.
    model.pin(idsOf(model.entries()) | QSet<QUuid>{QUuid::createUuid()});
    EXPECT_EQ(model.pinMessage(),
              QStringLiteral("1 fixado(s) nos comandos manuais; 2 já estavam lá ou têm mais de uma linha."));
    ASSERT_EQ(scene.completions->entries().size(), 2);
    // New manual commands go after the existing "ls".
    EXPECT_EQ(scene.completions->entries().last().command, QStringLiteral("make test"));
    // An id that matches no entry adds and skips nothing, which gives an empty message.
    model.pin({QUuid::createUuid()});
    EXPECT_EQ(model.pinMessage(), QString());
}

TEST(AutocompleteHistoryModel, Texts)
{
    const struct {
        int added, skipped;
        QString text;
    } pins[] = {
        {0, 0, ""},
        {0, 1, "Esse comando já está nos comandos manuais ou tem mais de uma linha."},
        {0, 2, "Esses comandos já estão nos comandos manuais ou têm mais de uma linha."},
        {1, 0, "1 comando fixado nos comandos manuais."},
        {3, 0, "3 comandos fixados nos comandos manuais."},
        {2, 5, "2 fixado(s) nos comandos manuais; 5 já estavam lá ou têm mais de uma linha."},
    };
    // pinSummary picks a singular, plural or mixed form from the two counts; both zero gives an
    // empty text.
    for (const auto &pin : pins)
        EXPECT_EQ(AutocompleteHistoryModel::pinSummary(pin.added, pin.skipped), pin.text);

    const struct {
        int count;
        QString text;
    } removals[] = {{1, "1 comando removido."}, {2, "2 comandos removidos."}, {12, "12 comandos removidos."}};
    for (const auto &removal : removals)
        EXPECT_EQ((AutocompleteHistoryModel::Removal{{}, removal.count}.message()), removal.text);
}

TEST(HistoryTimeFormat, RelativeLabels)
{
    const Timestamp now{800000000};
    const struct {
        double ago;
        QString text;
    } cases[] = {
        {-3600, "agora"},
        {0, "agora"},
        {59, "agora"},
        {59.9, "agora"},
        {60, "há 1 min"},
        {59 * 60 + 59, "há 59 min"},
        {3600, "há 1 h"},
        {23 * 3600, "há 23 h"},
        {86400, "ontem"},
        {2 * 86400, "há 2 dias"},
        {6 * 86400, "há 6 dias"},
        {7 * 86400, "semana passada"},
        {15 * 86400, "há 2 sem."},
        {32 * 86400, "mês passado"},
        {100 * 86400, "há 3 meses"},
        {400 * 86400, "ano passado"},
        {3 * 366 * 86400, "há 3 anos"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ago);
        // Each label comes from subtracting `ago` seconds from a fixed now. A future time and
        // anything under 60 seconds, 59.9 included, read "agora".
        EXPECT_EQ(HistoryTimeFormat::relative(Timestamp{now.secondsSinceReferenceDate - c.ago}, now), c.text);
    }
}

// With all profiles shown, clear does nothing and both entries stay. With a profile chosen, it
// empties only that profile, so "pwd" of the other profile remains.
TEST(AutocompleteHistoryModel, ClearNeedsAProfileAndEmptiesOnlyIt)
{
    HistoryScene scene;
    const QUuid other = QUuid::createUuid();
    scene.put({HistoryScene::row(QStringLiteral("ls"), 10, scene.profileID()),
               HistoryScene::row(QStringLiteral("pwd"), 20, other)});
    AutocompleteHistoryModel model(*scene.workspace, *scene.completions);
    HistoryScene::run([&](auto done) { model.reload(done); });
    HistoryScene::run([&](auto done) { model.clear(done); });
    EXPECT_EQ(model.entries().size(), 2);

    model.setProfileID(scene.profileID());
    HistoryScene::run([&](auto done) { model.clear(done); });
    EXPECT_TRUE(model.entries().isEmpty());
    model.setProfileID(std::nullopt);
    HistoryScene::run([&](auto done) { model.reload(done); });
    EXPECT_EQ(commandsOf(model.entries()), QStringList{QStringLiteral("pwd")});
}

} // namespace
