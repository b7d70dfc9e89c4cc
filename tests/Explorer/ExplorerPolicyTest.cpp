/*
 * Tests ExplorerPolicy on three questions: which protected personal folder, if any, holds a path;
 * how the list of personal folders follows the desktop's user-dirs configuration; and when a
 * chained error counts as a privacy denial. protectedRoot takes a path, a home folder and a list
 * of names, where a bare name is a child of home and an absolute entry such as /srv/dl stands as
 * written. PersonalFoldersTest points HOME and XDG_CONFIG_HOME at a fixed home and a temporary
 * configuration folder, so personalFolders reads a user-dirs.dirs the test writes.
 */
#include "Explorer/ExplorerPolicy.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace ovix::test {
namespace {

using namespace ExplorerPolicy;

// The six names personalFolders gives when no user-dirs.dirs exists, as the first check of
// FollowsTheDesktopsNames expects.
const QStringList kDefaultNames{"Desktop", "Documents", "Downloads", "Pictures", "Videos", "Music"};

// The root is the personal folder itself, found after standardising the path, so
// "/home/ana/Projects/../Music" lands in Music. A match needs whole path components and exact
// case: DesktopOld and desktop give none, and neither do home itself, another user's home or the
// root. Each row runs twice, with and without a trailing slash on home, so both spellings of home
// must give one answer.
TEST(ExplorerPolicyTest, ProtectedRootUnderHome)
{
    const QString home = QStringLiteral("/home/ana");
    struct Case {
        const char *path;
        std::optional<QString> root;
    };
    const Case cases[] = {
        {"/home/ana/Desktop", "/home/ana/Desktop"},
        {"/home/ana/Desktop/x/y", "/home/ana/Desktop"},
        {"/home/ana/Projects/../Music", "/home/ana/Music"},
        {"/home/ana//Videos/", "/home/ana/Videos"},
        {"/home/ana", std::nullopt},
        {"/home/ana/Projects", std::nullopt},
        {"/home/ana/DesktopOld", std::nullopt},
        {"/home/ana/desktop", std::nullopt},
        {"/home/bob/Desktop", std::nullopt},
        {"/", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(protectedRoot(QString::fromUtf8(c.path), home, kDefaultNames), c.root) << c.path;
        EXPECT_EQ(protectedRoot(QString::fromUtf8(c.path), home + "/", kDefaultNames), c.root) << c.path;
    }
    // A personal folder outside home counts as written.
    EXPECT_EQ(protectedRoot("/srv/dl/a", home, {"/srv/dl"}), QStringLiteral("/srv/dl"));
}

// QStandardPaths reads HOME and XDG_CONFIG_HOME on every call; the test
// points them at a desktop of its own and puts them back.
class PersonalFoldersTest : public ::testing::Test
{
protected:
    // Records each variable's value and whether it was set before overwriting it, because an unset
    // variable and an empty one are put back differently in TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        for (const char *name : {"HOME", "XDG_CONFIG_HOME"})
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", "/home/ana");
        // QFile::encodeName turns the temporary path into the bytes the environment holds.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void TearDown() override
    {
        for (const auto &[name, value, wasSet] : m_saved) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    // Writes the file directly in the folder XDG_CONFIG_HOME names, where personalFolders looks;
    // QFile closes it when it goes out of scope.
    void writeUserDirs(const QByteArray &text)
    {
        QFile file(m_config.filePath("user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_config;
    std::vector<std::tuple<const char *, QByteArray, bool>> m_saved;
};

// Without a user-dirs.dirs, the defaults come back. Once one is written, $HOME/Documentos replaces
// Documents as a bare name and /srv/dl replaces Downloads as an absolute path. A desktop set to
// home itself is dropped rather than protecting all of home, which leaves five names, with the
// unset ones at their defaults.
TEST_F(PersonalFoldersTest, FollowsTheDesktopsNames)
{
    EXPECT_EQ(personalFolders("/home/ana"), kDefaultNames);

    writeUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
                  "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    const QStringList names = personalFolders("/home/ana");
    EXPECT_EQ(names, (QStringList{"Documentos", "/srv/dl", "Pictures", "Videos", "Music"}));
    const QString home = QStringLiteral("/home/ana");
    EXPECT_EQ(protectedRoot("/home/ana/Documentos/notas", home, names), QStringLiteral("/home/ana/Documentos"));
    EXPECT_EQ(protectedRoot("/home/ana/Documents", home, names), std::nullopt);
    EXPECT_EQ(protectedRoot("/srv/dl", home, names), QStringLiteral("/srv/dl"));
    EXPECT_EQ(protectedRoot("/home/ana/x", home, names), std::nullopt) << "home as the desktop stays open";
}

// Only EPERM counts. A POSIX EACCES does not, and neither does an error of another kind whose code
// happens to equal EPERM. The check goes by the first POSIX link in the chain, so an EPERM wrapped
// twice under other errors still counts, and a chain with no POSIX link never does.
TEST(ExplorerPolicyTest, PrivacyDenialIsTheFirstPosixLink)
{
    // Makes its argument the inner cause of an outer non-POSIX error with code 4 and text "outer".
    const auto wrap = [](ChainedError inner) { return ChainedError::other(4, "outer", std::move(inner)); };
    struct Case {
        const char *name;
        ChainedError error;
        bool denial;
    };
    const Case cases[] = {
        {"EPERM", ChainedError::posix(EPERM), true},
        {"EACCES", ChainedError::posix(EACCES), false},
        {"EPERM two levels under other errors", wrap(wrap(ChainedError::posix(EPERM))), true},
        {"EACCES two levels under other errors", wrap(wrap(ChainedError::posix(EACCES))), false},
        {"other with code 1 only", ChainedError::other(EPERM, "x"), false},
        {"no POSIX link", wrap(ChainedError::other(1, "y")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPrivacyDenial(c.error), c.denial) << c.name;
}

} // namespace
} // namespace ovix::test
