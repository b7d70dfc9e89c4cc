/*
 * Exercises CustomCompletionStore against a real JSON file in a temporary folder. Each test builds
 * a store on a path, changes its entries through add, update, remove or addMissing, and then
 * checks both the in-memory list and the bytes on disk. The helpers contents, write and
 * storedCommands read and prepare that file directly, without the store, so a test can see what a
 * save produced and what a load refused. A store whose file could not be read keeps working in
 * memory but leaves the file alone. A failed save stays reported through error() until a later
 * save succeeds.
 */
#include "History/CustomCompletionStore.h"

#include "Support/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ovix {
namespace {

// The error() text expected after a load that refused the file. It is compared exactly, so the
// wording in the store and here must agree.
const QString kReadError = QStringLiteral("Não foi possível ler as sugestões manuais; o arquivo foi mantido como está.");
// Only the start of a save failure message. The store appends a reason after it, and the tests
// check just that the reason is not empty.
const QString kSaveError = QStringLiteral("Não foi possível salvar as sugestões manuais: ");

// Returns the file's raw bytes, or an empty array when it cannot be opened, so a missing file and
// an empty one read the same here.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates any missing parent folders first, because the fixture path is nested. A failed ASSERT
// returns only from this helper, not from the calling test.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists the command field of each entry in file order. A file that does not parse records a
// failure and yields an empty list.
QStringList storedCommands(const QString &path)
{
    QStringList out;
    const auto file = parseJsonObject(contents(path));
    EXPECT_TRUE(file);
    if (!file)
        return out;
    for (const QJsonValue entry : file->value(QStringLiteral("entries")).toArray())
        out.append(entry.toObject().value(QStringLiteral("command")).toString());
    return out;
}

class CustomCompletionStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The file sits two folders below the temporary directory, and neither folder exists yet, so
    // tests can check that the first save creates both.
    QString path = dir.filePath(QStringLiteral("data/nested/custom-completions.json"));
};

TEST_F(CustomCompletionStoreTest, TheFirstChangeCreatesAPrivateFolderAndTheFile)
{
    CustomCompletionStore store(path);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(store.error());
    // Constructing a store on a missing file creates nothing; only the first change writes.
    EXPECT_FALSE(QFileInfo::exists(path));

    const QUuid id = store.add(QStringLiteral("ls /tmp"), QStringLiteral("pasta \"temporária\""));
    EXPECT_EQ(store.entries(), (QList<CustomCompletion>{{id, QStringLiteral("ls /tmp"), QStringLiteral("pasta \"temporária\"")}}));
    EXPECT_FALSE(store.error());
    // Both created folders must be owner-only (0700), not just the innermost one.
    for (const char *folder : {"data", "data/nested"}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QLatin1String(folder))).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // The exact bytes pin the format: four-space indentation, keys in alphabetical order, '/'
    // escaped as '\/', the id upper-case without braces, version 1 and a trailing newline.
    const QByteArray expected = "{\n"
                                "    \"entries\": [\n"
                                "        {\n"
                                "            \"command\": \"ls \\/tmp\",\n"
                                "            \"id\": \""
        + QUuid(id).toString(QUuid::WithoutBraces).toUpper().toUtf8()
        + "\",\n"
          "            \"note\": \"pasta \\\"temporária\\\"\"\n"
          "        }\n"
          "    ],\n"
          "    \"version\": 1\n"
          "}\n";
    EXPECT_EQ(contents(path), expected);

    // A second store on the same path must read back the same list, ids and notes included.
    CustomCompletionStore again(path);
    EXPECT_EQ(again.entries(), store.entries());
    EXPECT_FALSE(again.error());
}

TEST_F(CustomCompletionStoreTest, AnyIntegerVersionLoadsAndTheNextSaveWritesOne)
{
    // A version other than 1 and unknown keys at both levels still load, and the lower-case id
    // without braces parses.
    write(path, R"({"version": 2, "extra": true, "entries": [
        {"command": "make", "id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "note": "", "more": 1}]})");
    CustomCompletionStore store(path);
    ASSERT_FALSE(store.error());
    ASSERT_EQ(store.entries().size(), 1);
    // The lower-case id in the file is compared with the same uuid written upper-case in braces,
    // so the check is by value, not by text.
    EXPECT_EQ(store.entries()[0].id, QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    store.add(QStringLiteral("make test"), QString());
    const auto file = parseJsonObject(contents(path));
    ASSERT_TRUE(file);
    // Saving writes version 1 whatever version was read, and it keeps the loaded entry ahead of
    // the new one.
    EXPECT_EQ(file->value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(storedCommands(path), (QStringList{"make", "make test"}));
}

TEST_F(CustomCompletionStoreTest, AnUndecodableFileIsReportedAndNeverWritten)
{
    const QByteArray entry = R"({"command": "ls", "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "note": ""})";
    // Each of these refuses the whole file: empty or non-JSON text, a top-level array, a missing
    // key, a string or fractional version, entries that are an object, an entry without note, an
    // id in braces, a null note, a numeric command, or a non-object element after a valid entry.
    const QByteArray files[] = {
        "",
        "not json",
        "[]",
        R"({"entries": []})",
        R"({"version": 1})",
        R"({"version": "1", "entries": []})",
        R"({"version": 1.5, "entries": []})",
        R"({"version": 1, "entries": {}})",
        R"({"version": 1, "entries": [{"command": "ls", "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF"}]})",
        R"({"version": 1, "entries": [{"command": "ls", "id": "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "note": ""}]})",
        R"({"version": 1, "entries": [{"command": "ls", "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "note": null}]})",
        R"({"version": 1, "entries": [{"command": 1, "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "note": ""}]})",
        "{\"version\": 1, \"entries\": [" + entry + ", 3]}",
    };
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.toStdString());
        write(path, bytes);
        CustomCompletionStore store(path);
        // A refused file gives an empty list, never the entries that could be decoded.
        EXPECT_TRUE(store.entries().isEmpty());
        EXPECT_EQ(store.error(), kReadError);

        // Everything works in memory; the file stays as it was.
        const QUuid id = store.add(QStringLiteral("git status"), QString());
        EXPECT_EQ(store.bestMatch(QStringLiteral("git")), QStringLiteral("git status"));
        store.update({id, QStringLiteral("git stash"), QStringLiteral("nota")});
        store.addMissing({QStringLiteral("make")});
        store.remove({id});
        // After adding git status, editing it, adding make and removing the first entry, only make
        // remains.
        EXPECT_EQ(store.entries().size(), 1);
        EXPECT_EQ(store.error(), kReadError);
        // The original bytes, the empty file included, are left exactly as written.
        EXPECT_EQ(contents(path), bytes);
    }
}

// A folder where the file should be cannot be read: it is reported like a
// file that cannot be decoded, and no save replaces it.
TEST_F(CustomCompletionStoreTest, AFolderInPlaceOfTheFileIsReportedAndKept)
{
    // mkpath turns the full path, file name included, into folders, so the store finds a folder
    // where its file should be.
    ASSERT_TRUE(QDir().mkpath(path));
    CustomCompletionStore store(path);
    EXPECT_EQ(store.error(), kReadError);
    store.add(QStringLiteral("git status"), QString());
    EXPECT_EQ(store.bestMatch(QStringLiteral("git")), QStringLiteral("git status")) << "works in memory";
    EXPECT_EQ(store.error(), kReadError);
    // The folder is neither replaced nor removed by the add.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(CustomCompletionStoreTest, EntriesWithoutACommandStayOutOfTheFile)
{
    CustomCompletionStore store(path);
    store.add(QStringLiteral("make"), QString());
    // Empty and whitespace-only commands stay in memory and count in entries(), but they are not
    // written to the file.
    const QUuid blank = store.add(QString(), QString());
    store.add(QStringLiteral(" \n\t"), QStringLiteral("só espaços"));
    EXPECT_EQ(store.entries().size(), 3);
    EXPECT_EQ(storedCommands(path), QStringList{"make"});

    // Once the blank entry gets a command, it is written after make, unnormalized, while the
    // whitespace-only entry stays out.
    store.update({blank, QStringLiteral("  make test\nsecond line "), QString()});
    EXPECT_EQ(storedCommands(path), (QStringList{"make", "  make test\nsecond line "}))
        << "the file keeps the whole command as entered";
}

TEST_F(CustomCompletionStoreTest, UpdatesThatChangeNothingWriteNothing)
{
    CustomCompletionStore store(path);
    const QUuid id = store.add(QStringLiteral("caf\u00e9"), QStringLiteral("nota"));
    int changes = 0;
    QObject::connect(&store, &CustomCompletionStore::entriesChanged, [&] { ++changes; });
    // The file is deleted after the first save, so any later save would show up as its
    // reappearance.
    ASSERT_TRUE(QFile::remove(path));

    // An unknown id is ignored.
    store.update({QUuid::createUuid(), QStringLiteral("other"), QString()});
    store.update({id, QStringLiteral("caf\u00e9"), QStringLiteral("nota")});
    // The decomposed form of the same text counts as no change, so neither a save nor
    // entriesChanged follows.
    store.update({id, QStringLiteral("cafe\u0301"), QStringLiteral("nota")}); // the same text, decomposed
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(changes, 0);

    // Changing only the note is a real change: exactly one save and one signal.
    store.update({id, QStringLiteral("caf\u00e9"), QStringLiteral("outra nota")});
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.entries()[0].note, QStringLiteral("outra nota"));
}

TEST_F(CustomCompletionStoreTest, ASaveFailureIsReportedUntilTheNextSaveWorks)
{
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A regular file stands where the store's folder must go, so creating the folder fails and so
    // does the save.
    write(blocked, "a file where the folder should be");
    const QString inside = blocked + QStringLiteral("/custom-completions.json");
    CustomCompletionStore store(inside);
    int errors = 0;
    QObject::connect(&store, &CustomCompletionStore::errorChanged, [&] { ++errors; });
    store.add(QStringLiteral("make"), QString());
    ASSERT_TRUE(store.error());
    EXPECT_TRUE(store.error()->startsWith(kSaveError)) << store.error()->toStdString();
    EXPECT_GT(store.error()->size(), kSaveError.size());
    // A failed save does not undo the change in memory.
    EXPECT_EQ(store.entries().size(), 1) << "the list in memory is kept";

    ASSERT_TRUE(QFile::remove(blocked));
    // remove saves even when no id matches, so this call retries the write now that the blocking
    // file is gone.
    store.remove({QUuid::createUuid()}); // removes nothing, still saves
    EXPECT_FALSE(store.error());
    // errorChanged fires twice: once when the failure is set and once when it clears.
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(storedCommands(inside), QStringList{"make"});
}

TEST_F(CustomCompletionStoreTest, RemoveKeepsTheOrderOfTheOthers)
{
    CustomCompletionStore store(path);
    const QUuid a = store.add(QStringLiteral("a"), QString());
    store.add(QStringLiteral("b"), QString());
    const QUuid c = store.add(QStringLiteral("c"), QString());
    store.add(QStringLiteral("d"), QString());
    // Removing several ids in one call keeps the survivors in their original relative order.
    store.remove({a, c});
    EXPECT_EQ(storedCommands(path), (QStringList{"b", "d"}));
}

TEST_F(CustomCompletionStoreTest, AddMissingTakesNewSingleLineCommandsOnce)
{
    CustomCompletionStore store(path);
    store.add(QStringLiteral("make"), QString());
    store.add(QStringLiteral("  git log\n--oneline"), QString());
    // The counts are (added, not added): 1 and 5. Only ls -la is new. Its padded copy normalizes
    // to the same command, the two-line and blank inputs are not taken, make already exists, and
    // git log equals the first line of an existing entry.
    const auto counts = store.addMissing({
        QStringLiteral("ls -la"),
        QStringLiteral("  ls -la \n"),
        QStringLiteral("echo a\necho b"),
        QStringLiteral("   "),
        QStringLiteral("make"),
        QStringLiteral("git log"), // the first line of an entry
    });
    EXPECT_EQ(counts, std::make_pair(1, 5));
    EXPECT_EQ(storedCommands(path), (QStringList{"make", "  git log\n--oneline", "ls -la"}));

    // With the file deleted, a call that adds nothing must not recreate it.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(store.addMissing({QStringLiteral("make")}), std::make_pair(0, 1));
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing added, nothing saved";
}

TEST_F(CustomCompletionStoreTest, BestMatchTakesTheFirstLongerCommandStartingWithTheDraft)
{
    CustomCompletionStore store(path);
    for (const char *command : {"git", "git status --short", "git stat", "  ls -la \nsecond", "caf\u00e9 au lait"})
        store.add(QString::fromUtf8(command), QString());
    // Drafts are compared with each normalized command in insertion order. The match is
    // case-sensitive, needs a strictly longer command (an exact draft gives nothing), uses only
    // the first line, and treats canonically equivalent text as equal. So git st returns git
    // status --short, which comes before git stat, and ls returns 'ls -la ' with the leading
    // spaces gone and the space before the line break kept.
    const struct {
        QString draft;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("git"), QStringLiteral("git status --short")},
        {QStringLiteral("git st"), QStringLiteral("git status --short")},
        {QStringLiteral("Git"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("ls"), QStringLiteral("ls -la ")},
        {QStringLiteral("ls -la"), QStringLiteral("ls -la ")},
        {QStringLiteral("ls -la "), std::nullopt},
        {QStringLiteral("  ls"), std::nullopt},
        {QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9 au lait")},
        {QStringLiteral("second"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        EXPECT_EQ(store.bestMatch(c.draft), c.expected);
    }
}

TEST_F(CustomCompletionStoreTest, NormalizedIsTheFirstLineWithoutOuterSpace)
{
    // Outer whitespace is trimmed before the text is cut at its first line break, so a space just
    // before the break survives: '  first \nsecond  ' gives 'first '. No-break and ideographic
    // spaces count as whitespace, and CR, U+2028, NEL and vertical tab all end the line.
    const struct {
        const char16_t *command;
        const char16_t *normalized;
    } cases[] = {
        {u"", u""},
        {u"  \t\n", u""},
        {u"ls", u"ls"},
        {u"\u00a0 ls -la \u3000", u"ls -la"},
        {u"  first \nsecond  ", u"first "},
        {u"a\rb", u"a"},
        {u"a\u2028b", u"a"},
        {u"a\u0085b", u"a"},
        {u"a\u000bb", u"a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CustomCompletionStore::normalized(QString::fromUtf16(c.command)), QString::fromUtf16(c.normalized));
}

TEST_F(CustomCompletionStoreTest, TheSharedStoreLivesInTheDataFolder)
{
    // shared() takes its folder from OVIX_DATA_DIR and returns one instance on every call. The
    // variable is unset afterwards so later tests do not see it.
    qputenv("OVIX_DATA_DIR", dir.path().toUtf8());
    EXPECT_EQ(CustomCompletionStore::shared().path(), dir.filePath(QStringLiteral("custom-completions.json")));
    EXPECT_EQ(&CustomCompletionStore::shared(), &CustomCompletionStore::shared());
    qunsetenv("OVIX_DATA_DIR");
}

} // namespace
} // namespace ovix
