/*
 * Tests HistoryStore, the SQLite command history. Covered are opening and migrating the file,
 * folding repeats, ranking suggestions, paged listing, take and restore, clearing, and behaviour
 * under locks, closes and system failures. The fixture opens a store on a nested path under a
 * temporary folder and wraps each asynchronous call in await, so a test reads the result directly;
 * failed replies become empty values. seed writes through recordSynchronously instead, the path
 * used without a store. Many checks reopen the file with RawDatabase to compare schema, file modes
 * and raw rows with what the store reports.
 */
#include "History/HistoryStore.h"

#include "HistoryFixtures.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <mutex>

#include <sys/stat.h>

namespace ovix::test {
namespace {

// Permission bits of path; a failed stat records a failure and yields 0.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

QStringList commandsOf(const QList<CommandRecord> &records)
{
    QStringList out;
    for (const CommandRecord &record : records)
        out.append(record.command);
    return out;
}

QStringList commandsOf(const QList<HistoryEntry> &entries)
{
    QStringList out;
    for (const HistoryEntry &entry : entries)
        out.append(entry.command);
    return out;
}

// Every table and index name of the current layout, sorted as the ORDER BY name queries return
// them. Both fresh and migrated files must match it.
const QStringList kSchemaNames{"commands",       "commands_context", "commands_context_recent", "commands_context_text",
                               "commands_prefix", "commands_recent",  "commands_text"};
// The lookups name the index SQLite makes for the table's unique constraint.
const char *const kUniqueIndexColumns = "SELECT name FROM pragma_index_info('sqlite_autoindex_commands_2') ORDER BY seqno";
// Column order of the uniqueness constraint: a repeat is one row per profile, context, directory
// and command.
const QStringList kUniqueColumns{"profile", "context", "directory", "command"};

class HistoryStoreTest : public ::testing::Test
{
protected:
    // onDiscardedRows receives counts of rows the store skipped as unreadable. A failed open
    // records its description and gives a null pointer.
    std::shared_ptr<HistoryStore> openStore(std::function<void(std::int64_t)> onDiscardedRows = {})
    {
        auto store = HistoryStore::open(path, std::move(onDiscardedRows));
        EXPECT_TRUE(store) << (store ? "" : store.error().description().toStdString());
        return store ? *store : nullptr;
    }

    void record(HistoryStore &store, const CommandRecord &record)
    {
        const auto done = await<void>([&](auto reply) { store.record(record, reply); });
        EXPECT_TRUE(done) << done.error().message.toStdString();
    }

    // A failed reply becomes an empty list, so failures show up as missing rows.
    QList<CommandRecord> recent(HistoryStore &store, int limit = 100, const HistoryContext &context = HistoryContext::local())
    {
        return await<QList<CommandRecord>>([&](auto reply) { store.recent(kProfile, context, limit, reply); })
            .valueOr(QList<CommandRecord>{});
    }

    QList<CommandRecord> suggestions(HistoryStore &store, const QString &prefix, int limit, bool acrossContexts,
                                     const QString &directory = QStringLiteral("/here"))
    {
        return await<QList<CommandRecord>>([&](auto reply) {
                   store.suggestions(prefix, kProfile, HistoryContext::local(), directory, limit, acrossContexts,
                                     reply);
               })
            .valueOr(QList<CommandRecord>{});
    }

    HistoryPage page(HistoryStore &store, std::optional<QUuid> profile, const QString &query, int limit = 100,
                     int offset = 0)
    {
        return await<HistoryPage>([&](auto reply) { store.page(profile, query, limit, offset, reply); })
            .valueOr(HistoryPage{});
    }

    // recordSynchronously needs an existing file, so tests call seed only after openStore.
    void seed(const QList<CommandRecord> &records)
    {
        const auto done = HistoryStore::recordSynchronously(records, path);
        ASSERT_TRUE(done) << done.error().message.toStdString();
    }

    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("data/nested"));
    // Neither folder of this path exists until the store creates them.
    QString path = folder + QStringLiteral("/history.sqlite");
};

TEST_F(HistoryStoreTest, OpeningMakesAPrivateFileOfTheCurrentLayout)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data"))), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // Only the log files that exist at this moment are checked.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix))) {
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
        }
    }
    QStringList schema;
    {
        RawDatabase raw(path, SQLITE_OPEN_READONLY);
        // Version 2 is the current layout, and the journal is write-ahead.
        EXPECT_EQ(raw.value("PRAGMA user_version"), QStringLiteral("2"));
        EXPECT_EQ(raw.value("PRAGMA journal_mode"), QStringLiteral("wal"));
        EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
                  kSchemaNames);
        EXPECT_EQ(raw.rows(kUniqueIndexColumns), kUniqueColumns);
        // The full schema text is kept to show that a second open changes nothing in it.
        schema = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    }
    store.reset();

    // Every open makes the file private again, and leaves a current file as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(modeOf(path), 0600u);
    RawDatabase raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
}

// The write-ahead log and its index hold the newest commands: a pair left
// readable by others (by an older version, or a crash) is made private by
// the next open, while another connection keeps it in use.
TEST_F(HistoryStoreTest, OpeningMakesALeftoverLogPrivate)
{
    ASSERT_TRUE(openStore());
    // A second connection writing a row leaves a -wal and -shm pair, which stays while this
    // connection is open.
    RawDatabase other(path);
    other.exec("INSERT INTO commands(id,profile,host,context,directory,command,last_used) "
               "VALUES('A','B','h','local','/','secret',1);");
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        ASSERT_TRUE(QFileInfo::exists(file)) << suffix;
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }
    auto store = openStore();
    ASSERT_TRUE(store);
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
}

// What SQLite and the system refuse reaches the user in Portuguese, the
// system's reason included when the file itself was refused; the system's
// error number travels along, so a folder that takes no writes is told apart
// from a broken database.
TEST_F(HistoryStoreTest, FailuresAreSaidInPortuguese)
{
    // Turns any Expected into its error, or nothing on success.
    const auto failureOf = [](const auto &result) -> std::optional<HistoryError> {
        if (result)
            return std::nullopt;
        return result.error();
    };
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    const struct {
        const char *name;
        std::function<std::optional<HistoryError>()> fail;
        QString message;
        int systemError;
    } cases[] = {
        {"a file where the folder should be",
         [&] {
             // A file named data blocks the folder chain, which gives ENOTDIR.
             EXPECT_TRUE(write(dir.filePath(QStringLiteral("data")), "x"));
             return failureOf(HistoryStore::open(path));
         },
         QStringLiteral("não foi possível criar a pasta %1: um item do caminho não é uma pasta").arg(folder), ENOTDIR},
        {"a folder where the file should be",
         [&] {
             EXPECT_TRUE(QDir().mkpath(path));
             return failureOf(HistoryStore::open(path));
         },
         QStringLiteral("não foi possível abrir o arquivo do banco de dados: é uma pasta"), EISDIR},
        {"a file that is not a database",
         [&] {
             // 4096 bytes of x make a file SQLite refuses as a database. No system error comes
             // with it, so systemError is 0.
             EXPECT_TRUE(QDir().mkpath(folder) && write(path, QByteArray(4096, 'x')));
             return failureOf(HistoryStore::open(path));
         },
         QStringLiteral("o arquivo não é um banco de dados"), 0},
        {"recording at close without a file",
         [&] { return failureOf(HistoryStore::recordSynchronously({commandRecord(QStringLiteral("ls"), 1)}, path)); },
         QStringLiteral("não foi possível abrir o arquivo do banco de dados: arquivo ou pasta inexistente"), ENOENT},
        {"a file that cannot grow, as on a full disk",
         [&] {
             EXPECT_TRUE(openStore());
             // The limit is the file's present size, so writing a 64 KiB command cannot grow the
             // file and SQLite reports an I/O error.
             const FileSizeLimit limit(QFileInfo(path).size());
             EXPECT_TRUE(limit.isSet());
             return failureOf(HistoryStore::recordSynchronously(
                 {commandRecord(QString(64 * 1024, u'x'), 1)}, path));
         },
         QStringLiteral("erro de leitura ou gravação do banco de dados"), EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no data entry at all, removing it whether it is a folder or a
        // file.
        QDir(dir.filePath(QStringLiteral("data"))).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("data")));
        const std::optional<HistoryError> failed = c.fail();
        ASSERT_TRUE(failed);
        // Every description carries the 'Histórico: ' prefix before the case's message.
        EXPECT_EQ(failed->description(), QStringLiteral("Histórico: ") + c.message);
        EXPECT_EQ(failed->systemError, c.systemError);
    }
}

TEST_F(HistoryStoreTest, MigratesTheFirstLayoutIntoContexts)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        RawDatabase raw(path);
        // A version-1 file: no context column and no uniqueness beyond the id.
        raw.exec("CREATE TABLE commands(id TEXT PRIMARY KEY, profile TEXT NOT NULL, host TEXT NOT NULL,"
                 " directory TEXT NOT NULL, command TEXT NOT NULL, last_used REAL NOT NULL, exit_code INTEGER,"
                 " uses INTEGER NOT NULL DEFAULT 1);"
                 "INSERT INTO commands VALUES('AAAAAAAA-0000-0000-0000-000000000001',"
                 " '11111111-1111-1111-1111-111111111111', 'alpha', '/a', 'ls', 1000.5, NULL, 3);"
                 "INSERT INTO commands VALUES('AAAAAAAA-0000-0000-0000-000000000002',"
                 " '11111111-1111-1111-1111-111111111111', 'beta', '/b', 'ls', 2000, 1, 1);"
                 "PRAGMA user_version=1;");
    }
    auto store = openStore();
    ASSERT_TRUE(store);
    RawDatabase raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.value("PRAGMA user_version"), QStringLiteral("2"));
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
              kSchemaNames);
    EXPECT_EQ(raw.rows(kUniqueIndexColumns), kUniqueColumns);
    // Migration sets context to 'legacy:' plus each row's host and keeps every other column. 2000
    // reads back as 2000.0 because last_used is REAL.
    EXPECT_EQ(raw.rows("SELECT id,profile,host,context,directory,command,last_used,exit_code,uses"
                       " FROM commands ORDER BY id"),
              (QStringList{
                  "AAAAAAAA-0000-0000-0000-000000000001|11111111-1111-1111-1111-111111111111|alpha|legacy:alpha|/a|ls|1000.5|NULL|3",
                  "AAAAAAAA-0000-0000-0000-000000000002|11111111-1111-1111-1111-111111111111|beta|legacy:beta|/b|ls|2000.0|1|1",
              }));
    // The legacy context of host beta finds exactly the migrated beta row, exit status and time
    // intact.
    const auto legacy = recent(*store, 100, HistoryContext::legacy(QStringLiteral("beta")));
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(legacy[0].exitCode, 1);
    EXPECT_EQ(legacy[0].timestamp.unixSeconds(), 2000.0);
}

TEST_F(HistoryStoreTest, ACurrentFileGainsTheLookupIndexesItLacks)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        RawDatabase raw(path);
        // A version-2 file with only two of the lookup indexes; opening must add the rest without
        // touching the row.
        raw.exec("CREATE TABLE commands (id TEXT PRIMARY KEY, profile TEXT NOT NULL, host TEXT NOT NULL,"
                 " context TEXT NOT NULL, directory TEXT NOT NULL, command TEXT NOT NULL,"
                 " last_used REAL NOT NULL, exit_code INTEGER, uses INTEGER NOT NULL DEFAULT 1,"
                 " UNIQUE(profile, context, directory, command));"
                 "CREATE INDEX commands_context ON commands(profile, context, last_used DESC);"
                 "CREATE INDEX commands_prefix ON commands(profile, context, command COLLATE NOCASE);"
                 "INSERT INTO commands VALUES('AAAAAAAA-0000-0000-0000-000000000001',"
                 " '11111111-1111-1111-1111-111111111111', 'box', 'local', '/a', 'git status', 1000, 0, 2);"
                 "PRAGMA user_version=2;");
    }
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("git"), 30, true)), QStringList{"git status"});
    RawDatabase raw(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.value("PRAGMA user_version"), QStringLiteral("2"));
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"), kSchemaNames);
    EXPECT_EQ(raw.rows("SELECT id,context,command,uses FROM commands"),
              QStringList{"AAAAAAAA-0000-0000-0000-000000000001|local|git status|2"});
}

TEST_F(HistoryStoreTest, RefusesUnknownVersionsAndKeepsTheFile)
{
    // A version above the current one and a negative one are both refused.
    for (const char *version : {"PRAGMA user_version=3;", "PRAGMA user_version=-1;"}) {
        SCOPED_TRACE(version);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            RawDatabase raw(path);
            raw.exec("CREATE TABLE commands(x TEXT); INSERT INTO commands VALUES('kept');");
            raw.exec(version);
        }
        // The version is read before opening so it can be compared afterwards.
        const QString before = RawDatabase(path).value("PRAGMA user_version");
        const auto opened = HistoryStore::open(path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().description(),
                  QStringLiteral("Histórico: Versão de histórico não suportada; arquivo preservado."));
        RawDatabase raw(path, SQLITE_OPEN_READONLY);
        EXPECT_EQ(raw.value("PRAGMA user_version"), before);
        EXPECT_EQ(raw.rows("SELECT x FROM commands"), QStringList{"kept"});
        // Nothing was added to the schema either.
        EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master"), QStringList{"commands"});
    }
}

TEST_F(HistoryStoreTest, RecordingARepeatFoldsIntoOneRow)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    const CommandRecord first = commandRecord(QStringLiteral("make"), 100, QStringLiteral("/a"), HistoryContext::local(), 1,
                                              kProfile, QStringLiteral("box1"));
    record(*store, first);
    // Same profile, context, directory and command as first, so it folds into first's row even
    // though the host differs.
    record(*store, commandRecord(QStringLiteral("make"), 200, QStringLiteral("/a"), HistoryContext::local(),
                                 std::nullopt, kProfile, QStringLiteral("box2")));
    auto rows = recent(*store);
    ASSERT_EQ(rows.size(), 1);
    CommandRecord expected = first;
    expected.timestamp = Timestamp{200};
    EXPECT_EQ(rows[0], expected) << "the first id and host stay, the time moves, no status keeps the old one";
    EXPECT_EQ(page(*store, kProfile, QString()).entries.value(0).uses, 2);

    // An earlier time moves the last use back; a status replaces the stored one.
    record(*store, commandRecord(QStringLiteral("make"), 50, QStringLiteral("/a"), HistoryContext::local(), 0));
    rows = recent(*store);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].timestamp, Timestamp{50});
    EXPECT_EQ(rows[0].exitCode, 0);
    // uses counts every recording whichever way the time moved, so it is now 3.
    EXPECT_EQ(page(*store, kProfile, QString()).entries.value(0).uses, 3);
}

TEST_F(HistoryStoreTest, RecordsOnlyCommandsWorthKeeping)
{
    struct Case {
        QString command;
        bool kept;
    };
    // Empty, whitespace-only, leading-space and NUL-containing commands are dropped. A leading
    // tab, trailing spaces and an embedded newline are kept as entered.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("\n\t\u3000"), false},
        {QStringLiteral(" ls"), false},
        {QStringLiteral("ls") + QChar(0) + QStringLiteral("rm"), false},
        {QStringLiteral("\tls"), true},
        {QStringLiteral("ls  "), true},
        {QStringLiteral("echo 'a\nb'"), true},
    };
    auto store = openStore();
    ASSERT_TRUE(store);
    double time = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        record(*store, commandRecord(c.command, time++));
        const QStringList stored = commandsOf(recent(*store));
        EXPECT_EQ(stored.contains(c.command), c.kept);
    }
    // The three kept cases remain, each its own row.
    EXPECT_EQ(recent(*store).size(), 3);
}

TEST_F(HistoryStoreTest, SuggestionsRankContextThenFolderThenTimeThenUses)
{
    const auto remote = HistoryContext::remote(QStringLiteral("srv"));
    auto store = openStore();
    ASSERT_TRUE(store);
    seed({
        commandRecord(QStringLiteral("git status"), 300, QStringLiteral("/elsewhere")),
        commandRecord(QStringLiteral("git stash"), 100, QStringLiteral("/here")),
        commandRecord(QStringLiteral("git log"), 500, QStringLiteral("/here"), remote),
        commandRecord(QStringLiteral("git diff"), 600, QStringLiteral("/x"), remote),
        commandRecord(QStringLiteral("git add"), 300, QStringLiteral("/elsewhere")),
        commandRecord(QStringLiteral("git add"), 300, QStringLiteral("/elsewhere")),
        commandRecord(QStringLiteral("Git commit"), 700, QStringLiteral("/here")),
        commandRecord(QStringLiteral("git push"), 800, QStringLiteral("/here"), HistoryContext::local(), 0,
                      kOtherProfile),
    });
    // Ranking for git with /here as the folder puts local before remote, then /here before other
    // folders, then newer before older, then more uses. So git add (two uses at 300) precedes git
    // status (one use at 300). Git commit is left out by case, and git push because it belongs to
    // the other profile.
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("git"), 30, true)),
              (QStringList{"git stash", "git add", "git status", "git log", "git diff"}));
    // Without acrossContexts only the local context is searched, so both remote rows drop out.
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("git"), 30, false)),
              (QStringList{"git stash", "git add", "git status"}));
}

TEST_F(HistoryStoreTest, PrefixesMatchCharacterForCharacter)
{
    // Stored with increasing times, so newest-first order is this list reversed.
    const QStringList stored{"50% off", "50x off", "a_b", "axb", "a!b", "ls -la", "LS -la"};
    QList<CommandRecord> records;
    for (qsizetype i = 0; i < stored.size(); ++i)
        records.append(commandRecord(stored[i], double(i)));
    auto store = openStore();
    ASSERT_TRUE(store);
    seed(records);
    // % and _ are not wildcards and letters match by case. An empty prefix returns every row,
    // newest first, in both modes.
    const struct {
        QString prefix;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("50%"), {"50% off"}},
        {QStringLiteral("a_"), {"a_b"}},
        {QStringLiteral("a!"), {"a!b"}},
        {QStringLiteral("ls"), {"ls -la"}},
        {QStringLiteral("LS"), {"LS -la"}},
        {QStringLiteral("Ls"), {}},
        {QString(), {"LS -la", "ls -la", "a!b", "axb", "a_b", "50x off", "50% off"}},
    };
    for (const auto &c : cases) {
        for (const bool across : {false, true}) {
            SCOPED_TRACE(c.prefix.toStdString() + (across ? " across" : ""));
            EXPECT_EQ(commandsOf(suggestions(*store, c.prefix, 30, across)), c.expected);
        }
    }
}

TEST_F(HistoryStoreTest, OneCommandInTwoFolders)
{
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    auto store = openStore();
    ASSERT_TRUE(store);
    // make sits in two folders, and the two café texts differ only in Unicode composition.
    seed({
        commandRecord(QStringLiteral("make"), 200, QStringLiteral("/there")),
        commandRecord(QStringLiteral("make"), 100, QStringLiteral("/here")),
        commandRecord(composed, 20, QStringLiteral("/a")),
        commandRecord(decomposed, 10, QStringLiteral("/b")),
    });
    EXPECT_EQ(commandsOf(recent(*store)), (QStringList{"make", "make", composed, decomposed}));
    EXPECT_EQ(commandsOf(suggestions(*store, QString(), 30, true)), (QStringList{"make", "make", composed, decomposed}))
        << "an empty prefix gives the recent ones, duplicates included";

    // Across contexts one row per command comes back, and the row in the ranking folder /here wins
    // over the newer /there.
    const auto across = suggestions(*store, QStringLiteral("ma"), 30, true);
    ASSERT_EQ(across.size(), 1);
    EXPECT_EQ(across[0].directory, QStringLiteral("/here"));
    // Within one context both folders' rows come back.
    EXPECT_EQ(suggestions(*store, QStringLiteral("ma"), 30, false).size(), 2);
    // The two café texts fold as one command, shown by the newer, composed row.
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("caf"), 30, true)), QStringList{composed})
        << "canonically equivalent texts are one command";

    // A page groups both make rows: uses summed, both ids kept, last use the newest, 200.
    const HistoryPage all = page(*store, kProfile, QStringLiteral("make"));
    ASSERT_EQ(all.entries.size(), 1);
    EXPECT_EQ(all.entries[0].uses, 2);
    EXPECT_EQ(all.entries[0].ids.size(), 2);
    EXPECT_EQ(all.entries[0].lastUsed, Timestamp{200});
    EXPECT_EQ(all.total, 1);
}

TEST_F(HistoryStoreTest, LimitsAreClamped)
{
    QList<CommandRecord> records;
    // 510 distinct commands, more than the largest limit of 500.
    for (int i = 0; i < 510; ++i)
        records.append(commandRecord(QStringLiteral("cmd %1").arg(i), 2000 + i));
    // One command in 130 folders, newer than one other command.
    for (int i = 0; i < 130; ++i)
        records.append(commandRecord(QStringLiteral("echo same"), 1000 + i, QStringLiteral("/d%1").arg(i)));
    records.append(commandRecord(QStringLiteral("echo other"), 1));
    auto store = openStore();
    ASSERT_TRUE(store);
    seed(records);
    const struct {
        int limit;
        qsizetype expected;
    } cases[] = {{-5, 1}, {0, 1}, {7, 7}, {1000, 500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(recent(*store, c.limit).size(), c.expected);
        EXPECT_EQ(suggestions(*store, QStringLiteral("cmd"), c.limit, false).size(), c.expected);
        EXPECT_EQ(suggestions(*store, QStringLiteral("cmd"), c.limit, true).size(), c.expected);
    }
    // Across contexts four rows per asked command are read: 120 rows of
    // "echo same" hide the older command; 500 rows reach it.
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("echo"), 30, true)), QStringList{"echo same"});
    EXPECT_EQ(commandsOf(suggestions(*store, QStringLiteral("echo"), 200, true)),
              (QStringList{"echo same", "echo other"}));
    // Within one context the per-folder rows are not folded, so all 30 rows come back.
    EXPECT_EQ(suggestions(*store, QStringLiteral("echo"), 30, false).size(), 30);
}

TEST_F(HistoryStoreTest, PagesGroupFilterAndCount)
{
    const auto remote = HistoryContext::remote(QStringLiteral("srv"));
    auto store = openStore();
    ASSERT_TRUE(store);
    seed({
        commandRecord(QStringLiteral("git status"), 100, QStringLiteral("/a")),
        commandRecord(QStringLiteral("git status"), 300, QStringLiteral("/b")),
        commandRecord(QStringLiteral("git status"), 200, QStringLiteral("/a"), HistoryContext::local(), 0, kOtherProfile),
        commandRecord(QStringLiteral("Make all"), 150),
        commandRecord(QStringLiteral("100% done"), 50),
        commandRecord(QStringLiteral("100x done"), 40),
        commandRecord(QStringLiteral("a_b"), 30),
        commandRecord(QStringLiteral("axb"), 30),
        commandRecord(QStringLiteral("git status"), 20, QStringLiteral("/a"), remote),
    });

    // A whitespace-only query counts as none. Groups join rows of one command and context across
    // folders, so the two local git status rows form one group of 2 uses last used at 300, while
    // the remote one is separate.
    const HistoryPage mine = page(*store, kProfile, QStringLiteral("  \n"));
    EXPECT_EQ(commandsOf(mine.entries),
              (QStringList{"git status", "Make all", "100% done", "100x done", "a_b", "axb", "git status"}));
    EXPECT_EQ(mine.total, 7);
    EXPECT_EQ(mine.entries[0].uses, 2);
    EXPECT_EQ(mine.entries[0].ids.size(), 2);
    EXPECT_EQ(mine.entries[0].lastUsed, Timestamp{300});
    EXPECT_EQ(mine.entries[6].context, remote);

    // Without a profile, both profiles' local git status rows join one group of 3 uses; the remote
    // row is the second group.
    const HistoryPage everyone = page(*store, std::nullopt, QStringLiteral("status"));
    ASSERT_EQ(everyone.entries.size(), 2);
    EXPECT_EQ(everyone.entries[0].uses, 3) << "both profiles in one group";
    EXPECT_EQ(everyone.total, 2);

    // Queries are trimmed and matched anywhere in the command regardless of case, with % and _
    // taken literally. Limit 0 becomes 1 and a negative offset becomes 0. total counts all
    // matching groups whatever the window, so offset 5 with limit 2 returns the sixth and seventh
    // of the 7.
    const struct {
        QString query;
        int limit;
        int offset;
        QStringList expected;
        std::int64_t total;
    } cases[] = {
        {QStringLiteral(" make "), 100, 0, {"Make all"}, 1},
        {QStringLiteral("0%"), 100, 0, {"100% done"}, 1},
        {QStringLiteral("a_"), 100, 0, {"a_b"}, 1},
        {QStringLiteral("!"), 100, 0, {}, 0},
        {QString(), 0, 0, {"git status"}, 7},
        {QString(), 2, -3, {"git status", "Make all"}, 7},
        {QString(), 2, 5, {"axb", "git status"}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString() + " " + std::to_string(c.limit) + " " + std::to_string(c.offset));
        const HistoryPage found = page(*store, kProfile, c.query, c.limit, c.offset);
        EXPECT_EQ(commandsOf(found.entries), c.expected);
        EXPECT_EQ(found.total, c.total);
    }
}

TEST_F(HistoryStoreTest, APageHoldsAtMostTheLargestPage)
{
    QList<CommandRecord> records;
    // kMaxPage + 1 commands, one more than a page can hold.
    for (int i = 0; i <= HistoryStore::kMaxPage; ++i)
        records.append(commandRecord(QStringLiteral("c%1").arg(i), i));
    auto store = openStore();
    ASSERT_TRUE(store);
    seed(records);
    // Asking for 6000 yields kMaxPage entries, while total still counts every group.
    const HistoryPage found = page(*store, kProfile, QString(), 6000);
    EXPECT_EQ(found.entries.size(), HistoryStore::kMaxPage);
    EXPECT_EQ(found.total, HistoryStore::kMaxPage + 1);
}

TEST_F(HistoryStoreTest, UnreadableRowsAreSkippedAndCounted)
{
    // discarded is written from the callback and read by the test, so both sides lock the mutex.
    std::mutex mutex;
    QList<std::int64_t> discarded;
    auto store = openStore([&](std::int64_t count) {
        std::lock_guard lock(mutex);
        discarded.append(count);
    });
    ASSERT_TRUE(store);
    {
        RawDatabase raw(path);
        // Four rows written without the store: an unknown context, an id that is not a uuid, a
        // remote context with an empty host, and a lower-case id.
        raw.exec("INSERT INTO commands(id,profile,host,context,directory,command,last_used) VALUES"
                 " ('AAAAAAAA-0000-0000-0000-000000000001','11111111-1111-1111-1111-111111111111','h','weird','/','odd',9),"
                 " ('not an id','11111111-1111-1111-1111-111111111111','h','local','/','bad id',8),"
                 " ('AAAAAAAA-0000-0000-0000-000000000003','11111111-1111-1111-1111-111111111111','h','remote:','/','empty host',7),"
                 " ('aaaaaaaa-0000-0000-0000-000000000004','11111111-1111-1111-1111-111111111111','h','local','/','lower id',6)");
    }
    const HistoryPage found = page(*store, kProfile, QString());
    // The first two cannot be read, while an empty remote host and a lower-case id are accepted.
    EXPECT_EQ(commandsOf(found.entries), (QStringList{"empty host", "lower id"}));
    EXPECT_EQ(found.entries[0].context, HistoryContext::remote(QString()));
    EXPECT_EQ(found.total, 4) << "the count includes the groups that cannot be read";
    {
        std::lock_guard lock(mutex);
        // The page call reported its two skipped groups in a single callback.
        EXPECT_EQ(discarded, QList<std::int64_t>{2});
    }
    // recent reads only the local context, where only the bad id is unreadable, so a further count
    // of 1 arrives.
    EXPECT_EQ(commandsOf(recent(*store)), QStringList{"lower id"});
    std::lock_guard lock(mutex);
    EXPECT_EQ(discarded, (QList<std::int64_t>{2, 1}));
}

TEST_F(HistoryStoreTest, TakenRowsComeBackByMergeOrInsertion)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    const CommandRecord ls = commandRecord(QStringLiteral("ls"), 100, QStringLiteral("/a"), HistoryContext::local(), 1,
                                           kProfile, QStringLiteral("old"));
    const CommandRecord pwd = commandRecord(QStringLiteral("pwd"), 200, QStringLiteral("/a"), HistoryContext::local(),
                                            std::nullopt);
    const CommandRecord whoami = commandRecord(QStringLiteral("whoami"), 300);
    // pwd is recorded twice, so its row carries 2 uses.
    for (const CommandRecord &r : {ls, pwd, pwd, whoami})
        record(*store, r);

    // take removes the rows with these ids and returns them; the unknown id is ignored.
    auto taken = await<QList<StoredHistoryRow>>(
        [&](auto reply) { store->take({ls.id, pwd.id, QUuid::createUuid()}, reply); });
    ASSERT_TRUE(taken);
    // Sorting by command makes the check independent of the reply's order.
    std::sort(taken->begin(), taken->end(),
              [](const StoredHistoryRow &a, const StoredHistoryRow &b) { return a.command < b.command; });
    const QList<StoredHistoryRow> expected{
        {ls.id, kProfile, QStringLiteral("old"), HistoryContext::local(), QStringLiteral("/a"), QStringLiteral("ls"),
         Timestamp{100}, 1, 1},
        {pwd.id, kProfile, QStringLiteral("box"), HistoryContext::local(), QStringLiteral("/a"), QStringLiteral("pwd"),
         Timestamp{200}, std::nullopt, 2},
    };
    EXPECT_EQ(*taken, expected);
    EXPECT_EQ(commandsOf(recent(*store)), QStringList{"whoami"});
    // Taking only unknown ids succeeds with an empty list.
    const auto none = await<QList<StoredHistoryRow>>([&](auto reply) { store->take({QUuid::createUuid()}, reply); });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    // "ls" is run again after its removal, under a new id and without status.
    const CommandRecord again = commandRecord(QStringLiteral("ls"), 400, QStringLiteral("/a"), HistoryContext::local(),
                                              std::nullopt, kProfile, QStringLiteral("new"));
    record(*store, again);
    StoredHistoryRow stillThere = expected[1];
    const auto current = recent(*store);
    ASSERT_EQ(current.size(), 2);
    stillThere.id = current[1].id; // whoami's, still stored
    // stillThere carries whoami's id, which is still stored; noUses is pwd's row with a use count
    // of 0.
    StoredHistoryRow noUses = expected[1];
    noUses.uses = 0;
    const auto restored = await<std::int64_t>([&](auto reply) { store->restore({expected[0], noUses, stillThere}, reply); });
    ASSERT_TRUE(restored);
    // Two rows came back: ls merged into the row recorded again and pwd reinserted. The row whose
    // id is still stored is not counted and leaves whoami's row unchanged.
    EXPECT_EQ(*restored, 2);

    const auto back = await<QList<StoredHistoryRow>>([&](auto reply) { store->take({ls.id, pwd.id, again.id}, reply); });
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    const auto &merged = back->at(0).command == QStringLiteral("ls") ? back->at(0) : back->at(1);
    const auto &inserted = back->at(0).command == QStringLiteral("ls") ? back->at(1) : back->at(0);
    // The merged row keeps the restored id and exit status 1, since the new run had none. It takes
    // the newer time 400 and host from the stored row and adds the uses, 1 + 1 = 2.
    EXPECT_EQ(merged, (StoredHistoryRow{ls.id, kProfile, QStringLiteral("new"), HistoryContext::local(), QStringLiteral("/a"),
                                        QStringLiteral("ls"), Timestamp{400}, 1, 2}));
    // The restored count of 0 is stored as 1.
    EXPECT_EQ(inserted.uses, 1);
    EXPECT_EQ(inserted.id, pwd.id);
    EXPECT_EQ(commandsOf(recent(*store)), QStringList{"whoami"});

    // Restoring nothing succeeds with a count of 0.
    const auto empty = await<std::int64_t>([&](auto reply) { store->restore({}, reply); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, 0);
}

TEST_F(HistoryStoreTest, TakingDeletesInBatches)
{
    QList<CommandRecord> records;
    QList<QUuid> ids;
    for (int i = 0; i < 401; ++i) {
        records.append(commandRecord(QStringLiteral("c%1").arg(i), i));
        ids.append(records.last().id);
    }
    auto store = openStore();
    ASSERT_TRUE(store);
    seed(records);
    // 401 existing ids plus an unknown one; every existing row must be taken and none left.
    ids.append(QUuid::createUuid());
    const auto taken = await<QList<StoredHistoryRow>>([&](auto reply) { store->take(ids, reply); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), 401);
    EXPECT_EQ(page(*store, std::nullopt, QString()).total, 0);
}

TEST_F(HistoryStoreTest, ClearingRemovesOneProfile)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    seed({commandRecord(QStringLiteral("mine"), 1),
          commandRecord(QStringLiteral("theirs"), 2, QStringLiteral("/"), HistoryContext::local(), 0, kOtherProfile)});
    const auto cleared = await<void>([&](auto reply) { store->clear(kProfile, reply); });
    EXPECT_TRUE(cleared);
    // Only the other profile's row survives.
    EXPECT_EQ(commandsOf(page(*store, std::nullopt, QString()).entries), QStringList{"theirs"});
}

TEST_F(HistoryStoreTest, QueuedOperationsAnswerClosedOnceTheStoreIsGone)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    // Another connection holds the write lock: a first job that has started
    // waits for it, so the later ones are still queued when the store goes.
    RawDatabase other(path);
    other.exec("BEGIN IMMEDIATE;");
    QList<std::optional<HistoryError>> answers(3);
    int answered = 0;
    // keep(i) builds a reply that stores answer i and counts it.
    auto keep = [&](int i) {
        return [&, i](Expected<void, HistoryError> result) {
            EXPECT_TRUE(isMainThread());
            answers[i] = result ? std::nullopt : std::optional(result.error());
            ++answered;
        };
    };
    store->record(commandRecord(QStringLiteral("first"), 1), keep(0));
    store->record(commandRecord(QStringLiteral("second"), 2), keep(1));
    store->clear(kProfile, keep(2));
    // Dropping the only reference closes the store while the later jobs are still waiting behind
    // the lock.
    store.reset();
    EXPECT_EQ(answered, 0) << "answers come through the event loop";
    ASSERT_TRUE(waitUntil([&] { return answered == 3; }));
    ASSERT_TRUE(answers[0].has_value()) << "the first job failed on the lock or never ran";
    // Jobs still queued at close answer HistoryError::closed().
    EXPECT_EQ(answers[1], HistoryError::closed());
    EXPECT_EQ(answers[2], HistoryError::closed());
    other.exec("ROLLBACK;");
}

// Another program holds the file's write lock for a moment. A command that
// finishes meanwhile waits for it within the busy wait and is written once
// the lock goes, exactly once: by the store, and by the close-time recording.
TEST_F(HistoryStoreTest, AWriteWaitsForAnotherProgramsLock)
{
    auto store = openStore();
    ASSERT_TRUE(store);
    using Writer = std::function<Expected<void, HistoryError>(const CommandRecord &)>;
    // The scenario runs once through the asynchronous record and once through recordSynchronously,
    // each with its own command so both end up in the file.
    const std::pair<const char *, Writer> writers[] = {
        {"make", [&](const CommandRecord &record) {
             return await<void>([&](auto reply) { store->record(record, reply); });
         }},
        {"make test", [&](const CommandRecord &record) {
             return HistoryStore::recordSynchronously({record}, path);
         }},
    };
    for (const auto &[command, write] : writers) {
        SCOPED_TRACE(command);
        // The sqlite3 program takes the lock, says so, writes a row of its own
        // and lets the lock go by itself.
        QProcess holder;
        holder.start(QStringLiteral("sqlite3"), {path});
        ASSERT_TRUE(holder.waitForStarted()) << "sqlite3 (Debian package sqlite3) is needed";
        // The script prints locked once it holds the write lock, inserts its row, keeps the lock
        // half a second through the shell, then commits and prints released.
        holder.write("BEGIN IMMEDIATE;\n.print locked\n"
                     "INSERT INTO commands(id,profile,host,context,directory,command,last_used,exit_code) VALUES("
                     "upper(hex(randomblob(16))),'22222222-2222-2222-2222-222222222222','h','local','/src','theirs "
                     + QByteArray(command) + "',1,0);\n.shell sleep 0.5\nCOMMIT;\n.print released\n");
        holder.closeWriteChannel();
        QByteArray said;
        ASSERT_TRUE(waitUntil([&] {
            said += holder.readAllStandardOutput();
            return said.contains("locked\n");
        })) << holder.readAllStandardError().toStdString();
        // The write below starts while the lock is still held.
        EXPECT_FALSE(said.contains("released"));

        const auto written = write(commandRecord(QString::fromLatin1(command), 1, QStringLiteral("/src"),
                                                 HistoryContext::local(), 2));
        EXPECT_TRUE(written) << written.error().message.toStdString();
        ASSERT_TRUE(waitUntil([&] {
            said += holder.readAllStandardOutput();
            return holder.state() == QProcess::NotRunning;
        }));
        said += holder.readAllStandardOutput();
        EXPECT_TRUE(said.contains("released\n")) << said.toStdString();
    }
    RawDatabase raw(path, SQLITE_OPEN_READONLY);
    // Each of our commands appears once with one use, next to the other program's rows.
    EXPECT_EQ(raw.rows("SELECT command, directory, exit_code, uses FROM commands ORDER BY command"),
              (QStringList{"make|/src|2|1", "make test|/src|2|1", "theirs make|/src|0|1", "theirs make test|/src|0|1"}));
}

TEST_F(HistoryStoreTest, RecordingAtCloseNeedsAnExistingFile)
{
    // Without an existing file recordSynchronously fails and creates neither the file nor its
    // folders.
    const auto missing = HistoryStore::recordSynchronously({commandRecord(QStringLiteral("ls"), 1)}, path);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().description().startsWith(QStringLiteral("Histórico: ")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(folder));

    auto store = openStore();
    ASSERT_TRUE(store);
    // The blank command is dropped and the two ls records fold into one row: last time 3, 2 uses.
    const auto recorded = HistoryStore::recordSynchronously(
        {commandRecord(QStringLiteral("ls"), 1), commandRecord(QStringLiteral(" "), 2), commandRecord(QStringLiteral("ls"), 3)},
        path);
    ASSERT_TRUE(recorded);
    const auto rows = recent(*store);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].timestamp, Timestamp{3});
    EXPECT_EQ(page(*store, kProfile, QString()).entries.value(0).uses, 2);
}

} // namespace
} // namespace ovix::test
