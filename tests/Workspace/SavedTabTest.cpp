/*
 * Tests SavedTab. The base object carries the identifying keys, and each case merges extra keys
 * over it. Per-mode drafts fall back on the single draft key only for the tab's own mode. A
 * damaged title or colour reads as absent, and the title is normalised like a label name.
 * startProfile keeps the profile as given except its folder, which is the saved one only when that
 * is an existing directory (links followed) on a profile without an ssh target.
 */
#include "Support/Uuid.h"
#include "Workspace/SavedTab.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ovix;

namespace {

// The extra keys overwrite the base ones, so a case can change the mode.
QJsonObject savedTabObject(const char *extraKeys)
{
    QJsonObject object = jsonText(R"({"id": "0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9",
        "profileID": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "mode": "terminal", "directory": "/tmp"})")
                             .toObject();
    const QJsonObject extra = jsonText(extraKeys).toObject();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

TEST(SavedTab, EveryIdentifyingKeyIsRequired)
{
    expectEveryKeyRequired(savedTabObject("{}"), [](const QJsonObject &object) { return SavedTab::fromJson(object); });
}

TEST(SavedTab, DraftsFallBackOnTheOlderSingleDraftOfTheTabsMode)
{
    struct Case {
        const char *keys;
        const char *terminal;
        const char *assistant;
    };
    // draft fills only the draft of the tab's mode, and only when that mode's own key is absent;
    // an explicit key wins, and null counts as absent.
    const Case cases[] = {
        {R"({"draft": "oi", "mode": "assistant"})", "", "oi"},
        {R"({"draft": "ls", "mode": "terminal"})", "ls", ""},
        {R"({"draft": "old", "terminalDraft": "new", "mode": "terminal"})", "new", ""},
        {R"({"draft": "old", "assistantDraft": "pergunta", "mode": "assistant"})", "", "pergunta"},
        {R"({"terminalDraft": "pwd", "assistantDraft": "por quê?", "draft": "x", "mode": "assistant"})", "pwd",
         "por quê?"},
        {R"({"mode": "assistant"})", "", ""},
        {R"({"draft": null, "terminalDraft": null, "mode": "terminal"})", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const auto tab = SavedTab::fromJson(savedTabObject(c.keys));
        ASSERT_TRUE(tab) << tab.error().message().toStdString();
        EXPECT_EQ(tab->terminalDraft, QString::fromUtf8(c.terminal));
        EXPECT_EQ(tab->assistantDraft, QString::fromUtf8(c.assistant));
    }
}

TEST(SavedTab, DamagedTitleOrColourReadsAsAbsent)
{
    struct Case {
        const char *keys;
        std::optional<QString> title;
        std::optional<QString> color;
    };
    // 58 a's, two spaces and 10 b's; the cut at sixty leaves 58 a's and two spaces, which trimming
    // removes.
    const QString seventy = QString(58, u'a') + "  " + QString(10, u'b');
    const Case cases[] = {
        {R"({"customTitle": 42, "color": ["red"]})", std::nullopt, std::nullopt},
        {R"({"customTitle": "  Servidor\nde build  ", "color": "green"})", "Servidor de build", "green"},
        {R"({"customTitle": "a\r\nb\u2028c"})", "a  b c", std::nullopt},
        {R"({"customTitle": "   \t ", "color": "mauve"})", std::nullopt, std::nullopt},
        {R"({"color": "Red"})", std::nullopt, std::nullopt},
        {R"({"customTitle": null, "color": null})", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const auto tab = SavedTab::fromJson(savedTabObject(c.keys));
        ASSERT_TRUE(tab) << tab.error().message().toStdString();
        EXPECT_EQ(tab->customTitle, c.title);
        EXPECT_EQ(tab->color, c.color);
    }

    // 60 characters kept, then trimmed; characters as the user sees them.
    QJsonObject object = savedTabObject("{}");
    object.insert("customTitle", seventy);
    EXPECT_EQ(SavedTab::fromJson(object)->customTitle, QString(58, u'a'));
    // Sixty e's, each followed by a combining acute accent, are sixty characters, so the extra "z"
    // is the one cut.
    const QString accents = QString(60, u'e').replace(u'e', QStringLiteral("e\u0301"));
    object.insert("customTitle", accents + "z");
    EXPECT_EQ(SavedTab::fromJson(object)->customTitle, accents);
}

TEST(SavedTab, AFolderThatIsNowAFileIsNotAStartFolder)
{
    QTemporaryDir root;
    // Layout: a folder src, a file notes, a link to src, and a path "gone" that is never created.
    ASSERT_TRUE(QDir(root.path()).mkdir("src"));
    QFile file(root.filePath("notes"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(root.filePath("src"), root.filePath("link")));

    // The profile's own directory is the fallback that every rejected case expects.
    const Profile local{QUuid::createUuid(), "Local", "/home/ana", "", "/bin/bash", {}, true, 14};
    Profile remote = local;
    // Setting sshTarget makes the profile remote, so even a local folder that exists is not used.
    remote.sshTarget = "ana@build";
    struct Case {
        const char *name;
        const Profile &profile;
        QString saved;
        QString start;
    };
    const Case cases[] = {
        {"a folder", local, root.filePath("src"), root.filePath("src")},
        {"a link to a folder", local, root.filePath("link"), root.filePath("link")},
        {"a file", local, root.filePath("notes"), "/home/ana"},
        {"gone", local, root.filePath("gone"), "/home/ana"},
        {"empty", local, "", "/home/ana"},
        {"a remote profile", remote, root.filePath("src"), "/home/ana"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SavedTab tab;
        tab.directory = c.saved;
        const Profile start = tab.startProfile(c.profile);
        EXPECT_EQ(start.directory, c.start);
        Profile expected = c.profile;
        expected.directory = c.start;
        // The whole profile is compared, so any field other than the directory must come through
        // unchanged.
        EXPECT_EQ(start, expected) << "only the folder changes";
    }
}

} // namespace
