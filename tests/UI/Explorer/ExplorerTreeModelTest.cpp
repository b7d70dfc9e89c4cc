/*
 * Exercises ExplorerTreeModel on top of an ExplorerDirectory whose listings come from FakeFolders,
 * an in-memory map, with no disk involved. The fixture gives the same map's reader to the
 * directory and to the model, so folders expanded in the tree list from it too. Each test sets
 * listings, calls root.load, and waits until the directory is done loading and the model is done
 * filling. The tests cover several things: change sets that stay small and keep open folders,
 * escaped display names, fills of large listings in bounded steps, and fills cut short.
 * TesterComplaints turns QAbstractItemModelTester warnings into a list that each case checks is
 * empty.
 */
#include "UI/Explorer/ExplorerTreeModel.h"

#include "Explorer/ExplorerDirectory.h"
#include "UI/Explorer/ExplorerRow.h"
#include "support/EventLoop.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QMutex>
#include <QPersistentModelIndex>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace ovix {
namespace {

using test::waitUntil;

// Folders held in memory: the tree's listings without a disk.
class FakeFolders
{
public:
    // Replaces the whole listing of `path`. For example, set("/f", {"a", "open/"}) stores a file
    // /f/a and a folder /f/open, and each entry's id is its own path.
    void set(const QString &path, const QStringList &names)
    {
        QList<ExplorerEntry> entries;
        entries.reserve(names.size());
        for (const QString &name : names) {
            ExplorerEntry entry;
            // A trailing "/" makes a folder.
            const bool folder = name.endsWith(u'/');
            entry.url = QUrl::fromLocalFile(path + u'/' + (folder ? name.chopped(1) : name));
            entry.isDirectory = folder;
            entry.id = entry.path();
            entries.append(entry);
        }
        // The reader takes the same lock, so a read sees either the old listing or the new one,
        // never a hash in mid-insert.
        const QMutexLocker lock(&m_mutex);
        m_folders.insert(path, entries);
    }

    // The lambda captures `this`, so this object must outlive every reader handed out. A path
    // never set yields an empty listing, because value() returns a default list. The bool argument
    // is ignored.
    ExplorerDirectory::Reader reader()
    {
        return [this](const QString &path, bool) -> ExplorerDirectory::Listing {
            const QMutexLocker lock(&m_mutex);
            return m_folders.value(path);
        };
    }

private:
    QMutex m_mutex;
    // Keyed by folder path, with no trailing slash, as passed to set().
    QHash<QString, QList<ExplorerEntry>> m_folders;
};

// Collects the model tester's complaints instead of aborting.
class TesterComplaints
{
public:
    // The complaint list and the saved handler are static, so only one instance should be alive at
    // a time. The destructor puts back whatever handler was active before.
    TesterComplaints() { s_complaints.clear(); s_previous = qInstallMessageHandler(&TesterComplaints::handle); }
    ~TesterComplaints() { qInstallMessageHandler(s_previous); }
    const QStringList &list() const { return s_complaints; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // In Warning mode the model tester logs under qt.modeltest categories, and only those
        // messages are kept. Every other message goes on to the previous handler, if there is one.
        if (context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            s_complaints << message;
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_complaints;
    static inline QtMessageHandler s_previous = nullptr;
};

// `folders` is declared first, so it is destroyed after `root` and `model`, whose readers capture
// it.
class ExplorerTreeModelTest : public ::testing::Test
{
protected:
    FakeFolders folders;
    ExplorerDirectory root;
    std::unique_ptr<ExplorerTreeModel> model;

    void SetUp() override
    {
        root.read = folders.reader();
        model = std::make_unique<ExplorerTreeModel>(root);
        // The model gets its own reader from the same map, so expanding /f/open in the tree lists
        // what set() stored for it.
        model->reader = folders.reader();
    }

    // Lists `path` again and waits for the listing to be in.
    bool reload(const QString &path = QStringLiteral("/f"))
    {
        auto done = root.load(path, false, true);
        // Both conditions are needed: the directory can finish reading while the model is still
        // putting rows in over later turns. Returns false if the wait gives up.
        return waitUntil([&] { return !root.loading() && !model->filling(); });
    }

    // Before taking each row's text, it checks that the row's index agrees with row(), parent()
    // and index() from its parent. A mismatch returns a single marker string, so the comparison
    // fails with a readable message.
    QStringList names(const QModelIndex &parent = {}) const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // Every row knows its own place.
            if (index.row() != row || model->index(row, 0, index.parent()) != index || index.parent() != parent)
                return {QStringLiteral("<row %1 misplaced>").arg(row)};
            result << index.data().toString();
        }
        return result;
    }
};

// Each case starts from an empty /f with the tester attached. It loads `before`, opens "open" if
// listed, then counts insert, remove and layout signals while switching to `after`.
TEST_F(ExplorerTreeModelTest, ChangeSetsFollowTheListingAndKeepOpenFolders)
{
    struct Case {
        const char *name;
        QStringList before;
        QStringList after;
    };
    // many(0, 200, 2) gives n0000, n0002, … n0198, which is 100 names. Padding to four digits
    // keeps text order equal to numeric order.
    const auto many = [](int from, int to, int step, const QString &prefix = QStringLiteral("n")) {
        QStringList result;
        for (int i = from; i < to; i += step)
            result << prefix + QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
        return result;
    };
    const Case cases[] = {
        {"grow at both ends", {"b", "c", "open/"}, {"a", "b", "c", "d", "open/", "z"}},
        {"shrink", {"a", "b", "c", "open/", "z"}, {"b", "open/"}},
        {"rename", {"a", "b", "open/"}, {"a", "b2", "open/"}},
        {"reorder", {"a", "b", "c", "open/"}, {"open/", "c", "b", "a"}},
        {"replace everything", {"a", "b"}, {"x", "y", "open/"}},
        {"to empty", {"a", "open/"}, {}},
        {"scattered grow", many(0, 200, 2) << "open/", many(0, 200, 1) << "open/"},
        {"scattered shrink", many(0, 200, 1) << "open/", many(0, 200, 3) << "open/"},
        {"scattered rename and reorder", many(0, 100, 1) << "open/", QStringList{"open/"} << many(50, 150, 1)},
        {"a file becomes a folder", {"a", "b", "open/"}, {"a", "b/", "open/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TesterComplaints complaints;
        // /f is reset to empty, so no rows or persistent indexes carry over from the previous
        // case.
        folders.set(QStringLiteral("/f"), {});
        folders.set(QStringLiteral("/f/open"), {QStringLiteral("inside")});
        ASSERT_TRUE(reload());
        ASSERT_EQ(model->rowCount(), 0);
        // Attached to the empty model, the tester checks every change from then on. Its failures
        // arrive as warnings that `complaints` collects.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        folders.set(QStringLiteral("/f"), c.before);
        ASSERT_TRUE(reload());
        // Strips the trailing "/" marker so a list compares with the names the rows display.
        const auto plain = [](QStringList list) {
            for (QString &name : list)
                if (name.endsWith(u'/'))
                    name.chop(1);
            return list;
        };
        ASSERT_EQ(names(), plain(c.before));
        // A persistent index follows the row through moves and becomes invalid if the row is
        // removed.
        QPersistentModelIndex open = model->find(QStringLiteral("/f/open"));
        if (open.isValid()) {
            model->expand(open);
            ASSERT_TRUE(waitUntil([&] { return names(open) == QStringList{QStringLiteral("inside")}; }));
        }

        int changes = 0;
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(model.get(), signal, model.get(), [&changes] { ++changes; });
        QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, model.get(), [&changes] { ++changes; });
        folders.set(QStringLiteral("/f"), c.after);
        ASSERT_TRUE(reload());
        // The lambdas capture this iteration's `changes` by reference. Dropping them here keeps
        // later reloads from writing to a dead variable.
        QObject::disconnect(model.get(), nullptr, model.get(), nullptr);

        EXPECT_EQ(names(), plain(c.after));
        // Few changes, whatever the number of rows changed.
        EXPECT_LE(changes, 8);
        // A folder still listed keeps its place in the tree: still open,
        // its rows still there, its index followed.
        if (c.after.contains(QStringLiteral("open/")) && c.before.contains(QStringLiteral("open/"))) {
            ASSERT_TRUE(open.isValid());
            EXPECT_EQ(model->entry(open)->path(), QStringLiteral("/f/open"));
            EXPECT_TRUE(model->isExpanded(open));
            EXPECT_EQ(names(open), QStringList{QStringLiteral("inside")});
        } else {
            // The folder is absent either before or after, so either it was never found or its row
            // went away.
            EXPECT_FALSE(open.isValid());
        }
        EXPECT_EQ(complaints.list(), QStringList());
    }
}

// A row shows a deceiving name escaped; the entry behind it, which every
// action uses, keeps the real one.
TEST_F(ExplorerTreeModelTest, HostileNamesShowEscapedWhileTheEntryKeepsTheRealName)
{
    // A newline inside the name, and U+202E (right-to-left override), which reverses how the text
    // after it is displayed.
    const QString newline = QStringLiteral("a\nb.txt");
    const QString override = QStringLiteral("RTL-") + QChar(0x202E) + QStringLiteral("revo.txt");
    folders.set(QStringLiteral("/f"), {newline, override});
    ASSERT_TRUE(reload());
    ASSERT_EQ(model->rowCount(), 2);
    // Displayed in shell $'…' quoting with the control characters written as escapes. The entry
    // paths checked below stay unescaped.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("$'a\\nb.txt'"), QStringLiteral("$'RTL-\\u202Erevo.txt'")}));
    EXPECT_EQ(model->entry(model->index(0, 0))->path(), QStringLiteral("/f/") + newline);
    EXPECT_EQ(model->entry(model->index(1, 0))->path(), QStringLiteral("/f/") + override);
}

TEST_F(ExplorerTreeModelTest, TwentyThousandEntriesFillAndChangeAShownTree)
{
    // A generous bound: on a path quadratic in the rows these changes take
    // minutes, and the wait fails.
    constexpr int kEntries = 20000;
    // Passed to waitUntil as its limit for each wait in this test.
    constexpr int kBound = 120000;
    // A shown view makes the model's changes also drive view layout and painting, which is where a
    // per-row cost would add up.
    ExplorerTree tree(*model);
    tree.resize(300, 600);
    tree.show();
    QStringList all;
    for (int i = 0; i < kEntries; ++i)
        all << QStringLiteral("arquivo %1.txt").arg(i, 5, 10, QChar(u'0'));
    QStringList half;
    for (int i = 0; i < kEntries; i += 2)
        half << all.at(i);

    folders.set(QStringLiteral("/f"), half);
    auto first = root.load(QStringLiteral("/f"), false, true);
    // 10000 rows must come in within the bound, even though the model fills in steps.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == kEntries / 2; }, kBound));
    // Every other row new: the scattered change set.
    folders.set(QStringLiteral("/f"), all);
    ASSERT_TRUE(reload());
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == kEntries; }, kBound));
    EXPECT_EQ(model->index(kEntries - 1, 0).data().toString(), all.last());
    tree.scrollToBottom();
    // Passes once a row sits under a point near the bottom of the viewport after scrolling,
    // meaning the view has laid out its last rows.
    ASSERT_TRUE(waitUntil([&] { return tree.indexAt(QPoint(10, tree.viewport()->height() - 20)).isValid(); }, kBound));
    // And back: every other row goes.
    folders.set(QStringLiteral("/f"), half);
    ASSERT_TRUE(reload());
    EXPECT_EQ(names(), half);
}

// A big listing goes in a bounded step of rows at a time, and the event
// loop serves other work between steps; a big re-read keeps the rows still
// listed, open folders included, and inserts in bounded steps too.
TEST_F(ExplorerTreeModelTest, ABigListingGoesInOneBoundedStepPerTurn)
{
    constexpr int kStep = ExplorerTreeModel::kRowsPerStep;
    // Adding the "open/" entry makes kEntries + 1 rows, for example 5 * kStep + 8, which needs at
    // least six steps.
    constexpr int kEntries = 5 * kStep + 7;
    QStringList all;
    for (int i = 0; i < kEntries; ++i)
        all << QStringLiteral("n%1").arg(i, 6, 10, QChar(u'0'));
    all.insert(1, QStringLiteral("open/"));
    folders.set(QStringLiteral("/f/open"), {QStringLiteral("inside")});
    QList<int> inserted;
    int servedWhileFilling = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(),
                     [&](const QModelIndex &parent, int first, int last) {
                         // Rows inserted under "open" are ignored, so only the top-level steps are
                         // counted.
                         if (parent.isValid())
                             return;
                         inserted << last - first + 1;
                         // Work queued now runs before the next step.
                         QTimer::singleShot(0, model.get(), [&] { servedWhileFilling += model->filling() ? 1 : 0; });
                     });
    int rowsWhenApplied = -1;
    // Records how many rows exist when the directory announces its new entries. The check that
    // this is at most kStep means the rest must arrive in later steps.
    QObject::connect(&root, &ExplorerDirectory::entriesChanged, model.get(),
                     [&] { rowsWhenApplied = model->rowCount(); });

    const auto shown = [](QStringList list) { return list.replaceInStrings(QStringLiteral("open/"), QStringLiteral("open")); };
    folders.set(QStringLiteral("/f"), all);
    ASSERT_TRUE(reload());
    EXPECT_EQ(names(), shown(all));
    EXPECT_LE(rowsWhenApplied, kStep);
    // For example, with kEntries / kStep = 5, there must be at least five top-level insert
    // signals.
    EXPECT_GE(inserted.size(), kEntries / kStep);
    for (const int rows : inserted)
        EXPECT_LE(rows, kStep);
    EXPECT_GE(servedWhileFilling, kEntries / kStep - 1);

    QPersistentModelIndex open = model->find(QStringLiteral("/f/open"));
    model->expand(open);
    ASSERT_TRUE(waitUntil([&] { return names(open) == QStringList{QStringLiteral("inside")}; }));
    // Re-read with rows gone and a bigger run new at the end.
    QStringList next = all;
    // This removes n000000. In the list now starting with "open/", n000001, the next removeAt(10)
    // removes n000010.
    next.removeAt(0);
    next.removeAt(10);
    // 2 * kStep new rows at the end, so inserting them alone needs more than one step.
    for (int i = 0; i < 2 * kStep; ++i)
        next << QStringLiteral("z%1").arg(i, 6, 10, QChar(u'0'));
    folders.set(QStringLiteral("/f"), next);
    inserted.clear();
    ASSERT_TRUE(reload());
    EXPECT_EQ(names(), shown(next));
    for (const int rows : inserted)
        EXPECT_LE(rows, kStep);
    ASSERT_TRUE(open.isValid());
    EXPECT_TRUE(model->isExpanded(open));
    EXPECT_EQ(names(open), QStringList{QStringLiteral("inside")});
}

// A fill cut short, by the shell going back to a small folder or by the
// panel closing, leaves no step behind: the small folder's rows stay as
// they are, and nothing runs on a gone model or view.
TEST_F(ExplorerTreeModelTest, AFillCutShortLeavesNoStepBehind)
{
    QStringList big;
    for (int i = 0; i < 5 * ExplorerTreeModel::kRowsPerStep; ++i)
        big << QStringLiteral("n%1").arg(i, 6, 10, QChar(u'0'));
    const QStringList small{QStringLiteral("a"), QStringLiteral("b/")};
    folders.set(QStringLiteral("/big"), big);
    folders.set(QStringLiteral("/small"), small);
    // True while a fill is under way with some, but not all, of /big's rows in.
    const auto partlyIn = [&] { return model->filling() && model->rowCount() > 0 && model->rowCount() < big.size(); };

    auto bigLoad = root.load(QStringLiteral("/big"), false, true);
    ASSERT_TRUE(waitUntil(partlyIn));
    // Starts while the /big fill is partly in, so that fill has to stop.
    auto smallLoad = root.load(QStringLiteral("/small"), false, true);
    ASSERT_TRUE(waitUntil([&] { return !root.loading() && !model->filling(); }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Turns of the loop a left-over step would have taken.
    int turns = 0;
    // A zero-interval timer counts turns of the loop. Twenty turns give any left-over step the
    // chance to run and change the row count.
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
    ticking.start(0);
    ASSERT_TRUE(waitUntil([&] { return turns > 20; }));
    EXPECT_EQ(model->rowCount(), small.size());

    auto view = std::make_unique<ExplorerTree>(*model);
    view->resize(300, 400);
    view->show();
    auto again = root.load(QStringLiteral("/big"), false, true);
    ASSERT_TRUE(waitUntil(partlyIn));
    // The view is destroyed and then the model, with the fill mid-way. The turns that follow must
    // run without touching either.
    view.reset();
    model.reset();
    turns = 0;
    ASSERT_TRUE(waitUntil([&] { return turns > 20; }));
}

} // namespace
} // namespace ovix
