// The suggestion lookup reads its answer group by group through several
// indexes; one statement that sorts every match gives the answer it must
// equal. Both run here over one seeded file large enough to take every way
// through the groups.

#include "History/HistoryDatabase.h"
#include "History/SqliteConnection.h"

#include "HistoryFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace ovix::test {
namespace {

// Builds one SQLite history file from 12000 generated commands plus two hand-inserted rows, and
// shares it across both tests. The first test checks that suggestions() returns the same list, and
// reports the same discarded counts, as scannedSuggestions() for every mix of prefix, context,
// folder, limit and across flag. corpus() feeds SetUpTestSuite, which upserts the rows in one
// transaction and hands the connection to the database. The discard callback appends to
// s_discarded, which the comparison clears before each call. The second test uses raw counts to
// check that the file really holds the crowded and empty groups the comparison depends on.
const HistoryContext kLocal = HistoryContext::local();
const HistoryContext kCluster = HistoryContext::remote(QStringLiteral("cluster"));
const HistoryContext kBuild = HistoryContext::remote(QStringLiteral("build"));
const HistoryContext kOld = HistoryContext::legacy(QStringLiteral("old"));

// Each row's time is its own, so the order of the answer is fully fixed.
QList<CommandRecord> corpus()
{
    // Pairs such as "a_b"/"axb", "50% off"/"50x off", the composed and decomposed "café"
    // spellings, and the case variants of git differ only in the characters a careless match would
    // blur.
    const QStringList odd{QStringLiteral("50% off"), QStringLiteral("50x off"), QStringLiteral("a_b"),
                          QStringLiteral("axb"),     QStringLiteral("a!b"),     QStringLiteral("a%b"),
                          QStringLiteral("caf\u00e9 au lait"), QStringLiteral("cafe\u0301 noir"),
                          QStringLiteral("Git log"), QStringLiteral("GIT push"), QStringLiteral("\u00e9cho")};
    QList<CommandRecord> records;
    for (int i = 0; i < 12000; ++i) {
        // Most of it local, where git is common; the cluster runs no git.
        const int where = i % 20;
        // Binding a reference to one of the four constants lets the branch below test identity
        // with &context == &kCluster. For example, i = 13 gives where = 13, which is the cluster.
        const HistoryContext &context = where < 13 ? kLocal : where < 16 ? kCluster : where < 18 ? kBuild : kOld;
        // For i = 13: 13 % 3 is 1 and 13 % 7 is 6, so the folder is "/d6".
        const QString directory = i % 3 == 0 ? QStringLiteral("/home") : QStringLiteral("/d%1").arg(i % 7);
        QString command;
        // Every eleventh row takes an odd string whatever its context, so "Git log" and "GIT push"
        // can land in the cluster. They still miss the case-sensitive GLOB 'g*' checked later.
        if (i % 11 == 0)
            command = odd[(i / 11) % odd.size()];
        else if (&context == &kCluster)
            command = QStringLiteral("kubectl get pod %1").arg(i % 613);
        else
            command = QStringLiteral("git %1").arg(i % 4999);
        // The time 1000 + i rises with i, so a larger i is always newer.
        records.append(commandRecord(command, 1000.0 + i, directory, context));
    }
    return records;
}

class SuggestionLookupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString path = s_dir->filePath(QStringLiteral("history.sqlite"));
        auto connection = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(HistoryDatabase::migrate(*connection));
        // Without one enclosing transaction, each of the 12000 upserts would commit on its own.
        ASSERT_TRUE(connection->execute("BEGIN IMMEDIATE;"));
        for (const CommandRecord &record : corpus())
            ASSERT_TRUE(HistoryDatabase::upsert(*connection, record));
        // Newest of all, and unreadable: counted against the limit alike.
        ASSERT_TRUE(connection->execute(
            "INSERT INTO commands(id,profile,host,context,directory,command,last_used) VALUES"
            " ('AAAAAAAA-0000-0000-0000-000000000001','11111111-1111-1111-1111-111111111111','h','weird','/home',"
            "'git 1',1e12), ('bad id','11111111-1111-1111-1111-111111111111','h','local','/d1','git 2',1e12)"));
        ASSERT_TRUE(connection->execute("COMMIT;"));
        // Each count the database reports is appended in order, so two runs can be compared as
        // whole sequences.
        s_database = new HistoryDatabase(std::move(*connection), [](std::int64_t count) { s_discarded.append(count); });
    }

    static void TearDownTestSuite()
    {
        // The database is deleted first, so whatever it holds on the file is released before the
        // temporary directory is removed.
        delete s_database;
        delete s_dir;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline HistoryDatabase *s_database = nullptr;
    static inline QList<std::int64_t> s_discarded;
};

TEST_F(SuggestionLookupTest, AnswersAsTheStatementThatSortsEveryMatch)
{
    // Counting the rows below gives 24 prefixes. They include ones that match nothing ("z", "#"),
    // ones that start or contain a NUL, and ones that match only by case or by Unicode form.
    const QStringList prefixes{
        QStringLiteral("g"),     QStringLiteral("gi"),     QStringLiteral("git 1"),   QStringLiteral("git 99"),  QStringLiteral("git 4"),
        QStringLiteral("G"),     QStringLiteral("Git"),    QStringLiteral("GIT"),     QStringLiteral("k"),
        QStringLiteral("kubectl get pod 6"), QStringLiteral("50%"),  QStringLiteral("50"), QStringLiteral("a_"),
        QStringLiteral("a!"),    QStringLiteral("a%"),     QStringLiteral("caf"),     QStringLiteral("caf\u00e9"),
        QStringLiteral("cafe\u0301"), QStringLiteral("\u00e9"), QStringLiteral("git 99x"), QStringLiteral("#"),
        QStringLiteral("z"),     QString(QChar(0)) + QStringLiteral("g"), QStringLiteral("git\u0000x"),
    };
    // The "new" context and the "/nowhere" folder have no rows, so the lookup must still find
    // matches only in other groups.
    const HistoryContext contexts[] = {kLocal, kCluster, kBuild, kOld, HistoryContext::remote(QStringLiteral("new"))};
    const QString directories[] = {QStringLiteral("/home"), QStringLiteral("/d1"), QStringLiteral("/nowhere")};
    int compared = 0;
    for (const QString &prefix : prefixes) {
        for (const HistoryContext &context : contexts) {
            for (const QString &directory : directories) {
                // A limit of 0 is included so the edge with no room at all is compared too.
                for (const int limit : {0, 30, 200}) {
                    for (const bool across : {true, false}) {
                        SCOPED_TRACE(QStringLiteral("%1 in %2 %3, limit %4%5")
                                         .arg(prefix, context.storageKey(), directory)
                                         .arg(limit)
                                         .arg(across ? QStringLiteral(" across") : QString())
                                         .toStdString());
                        // Clearing before each call keeps expectedDiscarded holding only what the
                        // scan itself reported.
                        s_discarded.clear();
                        const auto expected =
                            s_database->scannedSuggestions(prefix, kProfile, context, directory, limit, across);
                        const QList<std::int64_t> expectedDiscarded = s_discarded;
                        s_discarded.clear();
                        const auto found = s_database->suggestions(prefix, kProfile, context, directory, limit, across);
                        // Both results must hold values before *found and *expected are read.
                        ASSERT_TRUE(expected) << expected.error().message.toStdString();
                        ASSERT_TRUE(found) << found.error().message.toStdString();
                        EXPECT_EQ(*found, *expected);
                        EXPECT_EQ(s_discarded, expectedDiscarded);
                        ++compared;
                    }
                }
            }
        }
    }
    // 24 prefixes × 5 contexts × 3 folders × 3 limits × 2 flags gives 2160, so no loop may be
    // skipped.
    EXPECT_EQ(compared, 2160);
}

// The corpus reaches every way through the groups: many matches in the own
// context and in its folder, none in the own context with many elsewhere.
TEST_F(SuggestionLookupTest, TheCorpusIsLargeEnoughForEveryWay)
{
    const auto local = s_database->scannedSuggestions(QStringLiteral("git"), kProfile, kLocal,
                                                      QStringLiteral("/home"), 500, false);
    ASSERT_TRUE(local);
    // Getting exactly 500 shows the limit, not a shortage of matches, ends the local "/home" list.
    EXPECT_EQ(local->size(), 500);
    RawDatabase raw(s_dir->filePath(QStringLiteral("history.sqlite")), SQLITE_OPEN_READONLY);
    EXPECT_GT(raw.value("SELECT count(*) FROM commands WHERE context='local' AND command GLOB 'git*'").toInt(), 3000);
    EXPECT_GT(raw.value("SELECT count(*) FROM commands WHERE context='local' AND directory='/home'"
                        " AND command GLOB 'git*'")
                  .toInt(),
              1500);
    // This count comes back as text, so it is compared with the string "0".
    EXPECT_EQ(raw.value("SELECT count(*) FROM commands WHERE context='remote:cluster' AND command GLOB 'g*'"),
              QStringLiteral("0"));
    EXPECT_GT(raw.value("SELECT count(*) FROM commands WHERE context<>'remote:cluster' AND command GLOB 'g*'").toInt(),
              3000);
}

} // namespace
} // namespace ovix::test
