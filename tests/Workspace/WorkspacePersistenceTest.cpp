/*
 * Tests WorkspacePersistence, which reads and writes workspace.json in a given folder. load gives
 * either a typed WorkspaceReadError or an optional state that is empty when no file exists. After
 * a failed read, mayOverwrite is false and save refuses, so an unreadable file is kept. save
 * writes sorted, indented version-2 JSON with attached file contents left out, makes private
 * folders and a private file, and leaves the old file whole when writing fails. saveInBackground
 * queues saves that waitForBackgroundSaves drains in order. Reader cases change one key of a valid
 * version-2 text.
 */
#include "Support/Uuid.h"
#include "Workspace/AssistantDraftAttachment.h"
#include "Workspace/WorkspacePersistence.h"
#include "support/FileSizeLimit.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <limits>
#include <optional>

#include <sys/stat.h>

using namespace ovix;

namespace {

// Upper-case IDs. The valid file spells the profile ID in lower case in its profile and in upper
// case in the tab, so reading accepts both, while the written file uses upper case.
const QString kPersistenceProfileID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kPersistenceTabID = QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");

// A valid version 2 file; each reader case changes one thing in it.
const char *const kPersistenceValidFile = R"({
    "version": 2,
    "profiles": [{
        "id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "name": "Pessoal", "directory": "/home/ana",
        "sshTarget": "", "shell": "/bin/zsh", "assistant": {"provider": "chatGPT", "model": ""},
        "saveHistory": true, "fontSize": 16
    }],
    "tabs": [{
        "id": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9", "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "terminalDraft": "ls", "assistantDraft": "", "mode": "terminal", "directory": "/tmp"
    }],
    "selectedTabID": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",
    "showExplorer": false,
    "showAssistant": true,
    "assistantPanelWidth": 420
})";

// The valid file as an object, so a case can insert or remove one key and serialise it again.
QJsonObject validPersistenceObject()
{
    return jsonText(kPersistenceValidFile).toObject();
}

// Gives marker bytes instead of failing, so a comparison with expected content still fails visibly
// when the file cannot be opened.
QByteArray readPersistenceFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// A failed ASSERT here returns only from this helper. The calling test goes on, and its later
// checks on the file report the problem.
void writePersistenceFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Only the permission bits. If stat fails, the zero-initialised struct gives 0, which fails the
// mode checks instead of reading garbage.
mode_t persistenceModeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Fills every field, optional ones included. It has a non-ASCII name, a fractional font size,
// quotes in the draft and an attachment whose content must not reach the disk.
SavedWorkspace sampleSavedWorkspace()
{
    SavedWorkspace saved;
    saved.profiles = {Profile{*parseUuid(kPersistenceProfileID), QStringLiteral("Pessoal ação"), QStringLiteral("/home/ana"),
                              QString(), QStringLiteral("/bin/zsh"),
                              AssistantConfiguration{AssistantProvider::openAI, QStringLiteral("gpt-5")}, true, 13.5}};
    SavedTab tab;
    tab.id = *parseUuid(kPersistenceTabID);
    tab.profileID = *parseUuid(kPersistenceProfileID);
    tab.terminalDraft = QStringLiteral("make \"all\"");
    // The attached block carries content; the written file holds only the placeholder text in its
    // place.
    tab.assistantDraft = QStringLiteral("Veja") + AssistantDraftAttachment::block(QStringLiteral("a.txt"), "token=s3cr3t");
    tab.mode = ComposerMode::assistant;
    tab.directory = QStringLiteral("/home/ana/src");
    tab.customTitle = QStringLiteral("Build");
    tab.color = QStringLiteral("blue");
    saved.tabs = {tab};
    saved.selectedTabID = tab.id;
    saved.showExplorer = true;
    saved.prefersDarkAppearance = false;
    saved.showAssistant = true;
    saved.assistantPanelWidth = 420;
    saved.windowLabel = QJsonObject{{"size", "large"}, {"title", "Trabalho"}};
    return saved;
}

// The whole file the sample writes: keys sorted, upper-case UUIDs, the
// attached file's content gone.
const char *const kSampleSavedFile = R"({
    "assistantPanelWidth": 420,
    "prefersDarkAppearance": false,
    "profiles": [
        {
            "assistant": {
                "model": "gpt-5",
                "provider": "openAI"
            },
            "directory": "/home/ana",
            "fontSize": 13.5,
            "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "name": "Pessoal ação",
            "saveHistory": true,
            "shell": "/bin/zsh",
            "sshTarget": ""
        }
    ],
    "selectedTabID": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",
    "showAssistant": true,
    "showExplorer": true,
    "tabs": [
        {
            "assistantDraft": "Veja\n\nArquivo local: a.txt\n(conteúdo não salvo no rascunho; anexe de novo)\n",
            "color": "blue",
            "customTitle": "Build",
            "directory": "/home/ana/src",
            "id": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9",
            "mode": "assistant",
            "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "terminalDraft": "make \"all\""
        }
    ],
    "version": 2,
    "windowLabel": {
        "size": "large",
        "title": "Trabalho"
    }
}
)";

// Both an existing empty folder and a missing one load as success with no state. Overwriting stays
// allowed, since nothing unreadable is there to keep.
TEST(WorkspacePersistence, NoFileIsNoStateAndNoFailure)
{
    QTemporaryDir root;
    for (const QString &directory : {root.path(), root.path() + "/missing/folder"}) {
        WorkspacePersistence persistence(directory);
        const auto loaded = persistence.load();
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(loaded->has_value());
        EXPECT_TRUE(persistence.mayOverwrite());
    }
}

TEST(WorkspacePersistence, ReadsTheAcceptedShapes)
{
    struct Case {
        const char *name;
        // A null key leaves the valid file as it is.
        const char *key; // replaced in the valid file; removed when value is null
        const char *value;
    };
    const Case cases[] = {
        {"version 2 as written", nullptr, nullptr},
        {"version 1", "version", "1"},
        {"version as 2.0", "version", "2.0"},
        {"unknown keys", "futureFeature", R"({"a": [1, 2]})"},
        {"null selection", "selectedTabID", "null"},
        {"no selection", "selectedTabID", nullptr},
        {"no optional panel keys", "showAssistant", nullptr},
        {"label that is a string", "windowLabel", R"("Trabalho")"},
        {"no profiles", "profiles", "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = validPersistenceObject();
        // A key with a value is replaced; a key without one is removed.
        if (c.key && c.value)
            object.insert(c.key, jsonText(c.value));
        else if (c.key)
            object.remove(c.key);
        QTemporaryDir root;
        writePersistenceFile(root.filePath("workspace.json"), QJsonDocument(object).toJson());
        WorkspacePersistence persistence(root.path());
        const auto loaded = persistence.load();
        ASSERT_TRUE(loaded) << loaded.error().description.toStdString();
        ASSERT_TRUE(loaded->has_value());
        // Version 1 and 2.0 are accepted and come back as version 2.
        EXPECT_EQ((*loaded)->version, 2);
        EXPECT_TRUE(persistence.mayOverwrite());
    }

    // Checks the values read from one file that combines a null selection, a string label and
    // version 1.
    QTemporaryDir root;
    QJsonObject object = validPersistenceObject();
    object.insert("selectedTabID", QJsonValue::Null);
    object.insert("windowLabel", "Trabalho");
    object.insert("version", 1);
    writePersistenceFile(root.filePath("workspace.json"), QJsonDocument(object).toJson());
    const SavedWorkspace saved = WorkspacePersistence(root.path()).load()->value();
    EXPECT_EQ(saved.selectedTabID, std::nullopt);
    EXPECT_EQ(saved.windowLabel, QJsonValue("Trabalho")) << "the label's own reading makes it the empty label";
    EXPECT_EQ(saved.profiles.first().id, *parseUuid(kPersistenceProfileID));
    EXPECT_EQ(saved.tabs.first().terminalDraft, "ls");
    EXPECT_EQ(saved.showAssistant, true);
    // The width is read as a double.
    EXPECT_EQ(saved.assistantPanelWidth, 420.0);
}

// Each bad file fails with its kind, a description and a notice saying the original was kept. For
// Malformed, decodeError holds the path of keys and array indices down to the bad value, for
// example profiles, 0, assistant, provider. The file is then never replaced.
TEST(WorkspacePersistence, BadFilesFailTypedAndAreLeftAlone)
{
    using Kind = WorkspaceReadError::Kind;
    struct Case {
        const char *name;
        const char *bytes; // the whole file, or null to edit the valid one
        const char *key;   // with `value` set, else removed
        const char *value;
        Kind kind;
        QStringList path;
    };
    const Case cases[] = {
        {"empty file", "", nullptr, nullptr, Kind::Malformed, {}},
        {"truncated JSON", R"({"version": 2, "profiles": [)", nullptr, nullptr, Kind::Malformed, {}},
        {"not an object", "[1]", nullptr, nullptr, Kind::Malformed, {}},
        {"version 0", nullptr, "version", "0", Kind::UnsupportedVersion, {}},
        {"version 3", nullptr, "version", "3", Kind::UnsupportedVersion, {}},
        {"version as text", nullptr, "version", R"("2")", Kind::Malformed, {"version"}},
        {"version 1.5", nullptr, "version", "1.5", Kind::Malformed, {"version"}},
        {"no version", nullptr, "version", nullptr, Kind::Malformed, {"version"}},
        {"no profiles", nullptr, "profiles", nullptr, Kind::Malformed, {"profiles"}},
        {"no tabs", nullptr, "tabs", nullptr, Kind::Malformed, {"tabs"}},
        {"no showExplorer", nullptr, "showExplorer", nullptr, Kind::Malformed, {"showExplorer"}},
        {"null showExplorer", nullptr, "showExplorer", "null", Kind::Malformed, {"showExplorer"}},
        {"showAssistant as text", nullptr, "showAssistant", R"("yes")", Kind::Malformed, {"showAssistant"}},
        {"panel width as text", nullptr, "assistantPanelWidth", R"("420")", Kind::Malformed, {"assistantPanelWidth"}},
        {"appearance as number", nullptr, "prefersDarkAppearance", "1", Kind::Malformed, {"prefersDarkAppearance"}},
        {"bad selection", nullptr, "selectedTabID", R"("tab-1")", Kind::Malformed, {"selectedTabID"}},
        {"tabs as object", nullptr, "tabs", "{}", Kind::Malformed, {"tabs"}},
        {"unknown provider", nullptr, "profiles",
         R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "P", "directory": "/", "sshTarget": "",
              "shell": "/bin/sh", "assistant": {"provider": "gemini", "model": ""}, "saveHistory": true,
              "fontSize": 16}])",
         Kind::Malformed, {"profiles", "0", "assistant", "provider"}},
        {"profile without a font size", nullptr, "profiles",
         R"([{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "P", "directory": "/", "sshTarget": "",
              "shell": "/bin/sh", "assistant": {"provider": "openAI", "model": ""}, "saveHistory": true}])",
         Kind::Malformed, {"profiles", "0", "fontSize"}},
        {"unknown mode", nullptr, "tabs",
         R"([{"id": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9", "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
              "mode": "shell", "directory": "/"}])",
         Kind::Malformed, {"tabs", "0", "mode"}},
        {"tab without a folder", nullptr, "tabs",
         R"([{"id": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9", "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
              "mode": "terminal"}])",
         Kind::Malformed, {"tabs", "0", "directory"}},
        {"draft as number", nullptr, "tabs",
         R"([{"id": "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9", "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
              "mode": "terminal", "directory": "/", "draft": 5}])",
         Kind::Malformed, {"tabs", "0", "draft"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with bytes are written raw; the others edit the valid object.
        QByteArray bytes = c.bytes ? QByteArray(c.bytes) : QByteArray();
        if (!c.bytes) {
            QJsonObject object = validPersistenceObject();
            if (c.value)
                object.insert(c.key, jsonText(c.value));
            else
                object.remove(c.key);
            bytes = QJsonDocument(object).toJson();
        }
        QTemporaryDir root;
        const QString path = root.filePath("workspace.json");
        writePersistenceFile(path, bytes);

        WorkspacePersistence persistence(root.path());
        const auto loaded = persistence.load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, c.kind);
        EXPECT_FALSE(loaded.error().description.isEmpty());
        EXPECT_TRUE(loaded.error().noticeMessage().startsWith(
            "Não foi possível ler o perfil salvo. O arquivo original foi preservado. "));
        if (c.kind == Kind::Malformed) {
            ASSERT_TRUE(loaded.error().decodeError.has_value());
            // An empty expected path marks whole-document errors, where only the presence of the
            // decode error is checked.
            if (!c.path.isEmpty()) {
                EXPECT_EQ(loaded.error().decodeError->path, c.path);
            }
        }
        EXPECT_FALSE(persistence.mayOverwrite());

        // The failed load makes this save refuse rather than replace the file.
        const auto refused = persistence.save(sampleSavedWorkspace());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, WorkspaceWriteError::Kind::KeepingUnreadableFile);
        EXPECT_EQ(readPersistenceFile(path), bytes) << "the unreadable file is never replaced";
        // Nothing, not even a temporary file, is left beside it.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workspace.json"});
    }
}

// A folder where the file belongs is NotAFile, and overwriting is refused.
TEST(WorkspacePersistence, AFolderInTheFilesPlaceIsNotAFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("workspace.json/kept"));
    WorkspacePersistence persistence(root.path());
    const auto loaded = persistence.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, WorkspaceReadError::Kind::NotAFile);
    EXPECT_FALSE(persistence.mayOverwrite());

    // A persistence that never read the file cannot replace the folder either.
    const auto saved = WorkspacePersistence(root.path()).save(sampleSavedWorkspace());
    ASSERT_FALSE(saved);
    // A separate, fresh persistence that never loaded still fails as Write, and the folder and its
    // content survive.
    EXPECT_EQ(saved.error().kind, WorkspaceWriteError::Kind::Write);
    EXPECT_TRUE(QFileInfo(root.filePath("workspace.json/kept")).isDir());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workspace.json"});
}

// The written bytes must match the sample file exactly. The caller's state keeps the attached
// content, while reading the file back gives the redacted draft.
TEST(WorkspacePersistence, WritesSortedPrettyJsonWithoutAttachedContents)
{
    QTemporaryDir root;
    const SavedWorkspace sample = sampleSavedWorkspace();
    const SavedWorkspace untouched = sample;
    WorkspacePersistence persistence(root.path());
    ASSERT_TRUE(persistence.save(sample));
    EXPECT_EQ(readPersistenceFile(persistence.filePath()), QByteArray(kSampleSavedFile));
    EXPECT_EQ(sample, untouched) << "the caller keeps the attached content";

    const auto loaded = persistence.load();
    ASSERT_TRUE(loaded && loaded->has_value());
    SavedWorkspace expected = sample;
    expected.tabs[0].assistantDraft = AssistantDraftAttachment::redactingContents(sample.tabs[0].assistantDraft);
    EXPECT_EQ(**loaded, expected);
}

// Absent optional values leave out their keys. Version 1 in memory is written as 2. The tab has no
// "draft" key.
TEST(WorkspacePersistence, LeavesOutAbsentValuesAndNeverWritesTheOldDraft)
{
    QTemporaryDir root;
    SavedWorkspace saved = sampleSavedWorkspace();
    saved.version = 1;
    saved.selectedTabID.reset();
    saved.prefersDarkAppearance.reset();
    saved.windowLabel.reset();
    saved.tabs[0].customTitle.reset();
    saved.tabs[0].color.reset();
    WorkspacePersistence persistence(root.path());
    ASSERT_TRUE(persistence.save(saved));
    const QJsonObject object = jsonText(readPersistenceFile(persistence.filePath()).constData()).toObject();
    EXPECT_EQ(object.keys(), (QStringList{"assistantPanelWidth", "profiles", "showAssistant", "showExplorer", "tabs",
                                          "version"}));
    EXPECT_EQ(object.value("version"), 2);
    EXPECT_EQ(object.value("tabs")[0].toObject().keys(),
              (QStringList{"assistantDraft", "directory", "id", "mode", "profileID", "terminalDraft"}));
}

TEST(WorkspacePersistence, MakesPrivateFoldersAndAPrivateFile)
{
    QTemporaryDir root;
    // With the umask at zero, the 0700 and 0600 modes below must be set by the code itself rather
    // than produced by masking. The umask is restored before any assertion can leave the test.
    const mode_t oldMask = ::umask(0); // the modes must not come from the umask
    const QString directory = root.path() + "/data/OVIX";
    WorkspacePersistence persistence(directory);
    const auto saved = persistence.save(sampleSavedWorkspace());
    ::umask(oldMask);
    ASSERT_TRUE(saved) << saved.error().description.toStdString();
    // Both new folder levels are private, not only the last one.
    EXPECT_EQ(persistenceModeOf(root.path() + "/data"), 0700u);
    EXPECT_EQ(persistenceModeOf(directory), 0700u);
    EXPECT_EQ(persistenceModeOf(persistence.filePath()), 0600u);
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workspace.json"});
}

TEST(WorkspacePersistence, AFailedSaveKeepsTheOldFileWhole)
{
    QTemporaryDir root;
    WorkspacePersistence persistence(root.path());
    ASSERT_TRUE(persistence.save(sampleSavedWorkspace()));
    const QByteArray before = readPersistenceFile(persistence.filePath());

    SavedWorkspace bigger = sampleSavedWorkspace();
    bigger.tabs[0].terminalDraft = QString(4096, u'x');

    // The lambda confines the limit object to this one save. The later successful save of the same
    // state shows it no longer applies.
    const auto failed = [&] {
        const FileSizeLimit limit(512);
        EXPECT_TRUE(limit.isSet());
        return persistence.save(bigger);
    }();

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, WorkspaceWriteError::Kind::Write);
    // The 4096-character draft is larger than the 512-byte limit, and the write fails with the
    // system's file-too-large error.
    EXPECT_EQ(failed.error().error, EFBIG);
    EXPECT_TRUE(failed.error().description.startsWith("O estado da janela não foi salvo: "));
    EXPECT_EQ(readPersistenceFile(persistence.filePath()), before);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workspace.json"})
        << "no temporary file left behind";

    SavedWorkspace notANumber = sampleSavedWorkspace();
    // JSON has no NaN, so encoding fails before the file is touched.
    notANumber.assistantPanelWidth = std::numeric_limits<double>::quiet_NaN();
    const auto unencodable = persistence.save(notANumber);
    ASSERT_FALSE(unencodable);
    EXPECT_EQ(unencodable.error().kind, WorkspaceWriteError::Kind::Encoding);
    EXPECT_EQ(readPersistenceFile(persistence.filePath()), before);

    ASSERT_TRUE(persistence.save(bigger)) << "the next save tries again";
}

// A plain file where the folder belongs makes no load error, only no state. Saving fails as a
// Folder error and leaves that file's text alone.
TEST(WorkspacePersistence, AFolderThatIsAFileFailsBeforeWriting)
{
    QTemporaryDir root;
    writePersistenceFile(root.filePath("data"), "not a folder");
    WorkspacePersistence persistence(root.filePath("data") + "/OVIX");
    const auto loaded = persistence.load();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->has_value());
    const auto saved = persistence.save(sampleSavedWorkspace());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, WorkspaceWriteError::Kind::Folder);
    EXPECT_EQ(readPersistenceFile(root.filePath("data")), "not a folder");
}

// Saves made in the background land in the order they were made: a burst
// ends with its last state in the file, a save made on the calling thread is
// never overwritten by an older one still queued, and a failure is reported
// with its reason.
TEST(WorkspacePersistence, BackgroundSavesLeaveTheNewestStateAndReportFailures)
{
    QTemporaryDir root;
    const QString directory = root.path() + "/OVIX";
    WorkspacePersistence persistence(directory);
    // Atomic, so the count stays sound if the failure callback runs on the saving thread.
    std::atomic<int> failures = 0;
    const auto draft = [](const QString &text) {
        SavedWorkspace state = sampleSavedWorkspace();
        state.tabs[0].terminalDraft = text;
        return state;
    };
    // Waits until queued saves are done, then reads the first tab's draft from disk.
    const auto writtenDraft = [&] {
        persistence.waitForBackgroundSaves();
        const QJsonObject object = QJsonDocument::fromJson(readPersistenceFile(persistence.filePath())).object();
        return object.value("tabs")[0].toObject().value("terminalDraft").toString();
    };

    // A burst of 200 queued saves must end with the last one, "199", on disk.
    for (int i = 0; i < 200; ++i)
        persistence.saveInBackground(draft(QString::number(i)), [&](const WorkspaceWriteError &) { ++failures; });
    EXPECT_EQ(writtenDraft(), "199");
    EXPECT_EQ(persistenceModeOf(directory), 0700u);
    EXPECT_EQ(persistenceModeOf(persistence.filePath()), 0600u);

    // Each round queues an older "queued" state and then saves directly. If the queued save landed
    // after the direct one, the file would read "queued" instead of the round's number.
    for (int i = 0; i < 50; ++i) {
        persistence.saveInBackground(draft(QStringLiteral("queued")), {});
        ASSERT_TRUE(persistence.save(draft(QString::number(i))));
        EXPECT_EQ(writtenDraft(), QString::number(i));
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workspace.json"});

    std::optional<WorkspaceWriteError> failure;
    {
        // The wait is inside the block, so the background save runs while the limit still holds.
        const FileSizeLimit limit(512);
        ASSERT_TRUE(limit.isSet());
        persistence.saveInBackground(draft(QString(4096, u'x')), [&](const WorkspaceWriteError &error) { failure = error; });
        persistence.waitForBackgroundSaves();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, WorkspaceWriteError::Kind::Write);
    EXPECT_EQ(failure->error, EFBIG);
    // The failed background save left the last direct save, "49", in place.
    EXPECT_EQ(writtenDraft(), "49") << "the old file stays whole";
}

} // namespace
