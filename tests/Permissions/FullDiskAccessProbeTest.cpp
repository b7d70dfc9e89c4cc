/*
 * Tests how full-disk access is judged by trying to list personal folders.
 * FullDiskAccessProbe::outcome reduces a ChainedError to refused, missing or other according to
 * the POSIX error beneath any wrappers, and listOneLevel produces such errors from real folders.
 * The PersonalFolders fixture points HOME and XDG_CONFIG_HOME at a temporary home. It builds a
 * SystemPermissionBackend whose folder-listing, folder-opening and can-open hooks are lambdas that
 * record their calls. Through that backend the tests check the order in which folders are tried,
 * when the status is granted, denied or unknown, and which folder the settings action reveals.
 */
#include "Permissions/FullDiskAccessProbe.h"
#include "Permissions/SystemPermissionBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

using namespace ovix;
using Outcome = FullDiskAccessProbe::Outcome;

namespace {

TEST(FullDiskAccessProbe, ClassifiesTheFirstKnownErrnoOfTheChain)
{
    const auto wrapped = [](ChainedError inner) {
        return ChainedError::other(0, QStringLiteral("Não foi possível abrir a pasta"), std::move(inner));
    };
    struct Case {
        const char *name;
        ChainedError error;
        Outcome outcome;
    };
    // EACCES and EPERM mean refused, and ENOENT and ENOTDIR mean missing. Other errno values, and
    // errors with no POSIX error at all, mean other. Wrapping in one or two non-POSIX errors does
    // not change the result: the POSIX error beneath decides it.
    const Case cases[] = {
        {"EACCES", ChainedError::posix(EACCES), Outcome::refused},
        {"EPERM", ChainedError::posix(EPERM), Outcome::refused},
        {"ENOENT", ChainedError::posix(ENOENT), Outcome::missing},
        {"ENOTDIR", ChainedError::posix(ENOTDIR), Outcome::missing},
        {"EIO", ChainedError::posix(EIO), Outcome::other},
        {"ours alone", ChainedError::other(7, QStringLiteral("x")), Outcome::other},
        {"ours over EACCES", wrapped(ChainedError::posix(EACCES)), Outcome::refused},
        {"ours over ours over ENOENT", wrapped(wrapped(ChainedError::posix(ENOENT))), Outcome::missing},
        {"ours over ELOOP", wrapped(ChainedError::posix(ELOOP)), Outcome::other},
        {"ours over ours", wrapped(ChainedError::other(3, QStringLiteral("y"))), Outcome::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FullDiskAccessProbe::outcome(c.error), c.outcome);
    }
}

TEST(FullDiskAccessProbe, ListingKeepsTheErrnoBeneathItsText)
{
    QTemporaryDir home;
    // An existing, empty temporary folder lists without error.
    EXPECT_TRUE(FullDiskAccessProbe::listOneLevel(home.path()).hasValue());
    // The missing path's errno must stay reachable beneath whatever message listOneLevel adds, so
    // outcome reports missing.
    const auto missing = FullDiskAccessProbe::listOneLevel(home.filePath(QStringLiteral("nada")));
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(FullDiskAccessProbe::outcome(missing.error()), Outcome::missing);
    QFile plain(home.filePath(QStringLiteral("arquivo")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Listing a regular file as a folder must yield ENOTDIR, found through firstPosix under the
    // wrapping text.
    const auto notFolder = FullDiskAccessProbe::listOneLevel(plain.fileName());
    ASSERT_FALSE(notFolder.hasValue());
    ASSERT_NE(notFolder.error().firstPosix(), nullptr);
    EXPECT_EQ(notFolder.error().firstPosix()->code(), ENOTDIR);
}

// A home folder of its own for each test: HOME and the configuration folder
// (where user-dirs.dirs lives) point into it until the test ends.
class PersonalFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home folder and its .config folder are created inside m_root, which is removed with
        // the QTemporaryDir when the test ends.
        ASSERT_TRUE(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("casa"));
        ASSERT_TRUE(QDir().mkpath(m_home + QStringLiteral("/.config")));
        // The old values are saved before being overwritten so that TearDown can put them back for
        // the next test.
        m_savedHome = qgetenv("HOME");
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home + QStringLiteral("/.config")));
    }

    void TearDown() override
    {
        qputenv("HOME", m_savedHome);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }

    QString path(const QString &name) const { return m_home + u'/' + name; }

    void nameDocuments(const QString &name)
    {
        // The documents folder is named relative to $HOME, in the user-dirs.dirs format, so
        // personalFolders picks up a non-default name such as Documentos.
        QFile dirs(path(QStringLiteral(".config/user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/" + name.toUtf8() + "\"\n");
    }

    // The system backend with a lister that records each folder it lists
    // and refuses those in `refused`, listing the others for real.
    SystemPermissionBackend recordingBackend(QStringList refused = {})
    {
        SystemPermissionBackend backend;
        // Each folder is appended to m_listed before the decision, which makes the probing order
        // visible. A refused folder returns EACCES wrapped in another error, and outcome
        // classifies that as refused.
        backend.listFolder = [this, refused](const QString &folder) -> Expected<void, ChainedError> {
            m_listed << folder;
            if (refused.contains(folder))
                return Unexpected(ChainedError::other(0, QStringLiteral("recusada"), ChainedError::posix(EACCES)));
            return FullDiskAccessProbe::listOneLevel(folder);
        };
        // Records the folder the settings action would reveal and reports m_folderOpens as the
        // result, so a test can simulate a failed opening.
        backend.openFolder = [this](const QUrl &folder, const PermissionBackend::OpenFailure &) {
            m_revealed << folder.toLocalFile();
            return m_folderOpens;
        };
        backend.canOpenFolders = [this] { return m_folderOpens; };
        return backend;
    }

    QTemporaryDir m_root;
    QString m_home;
    QByteArray m_savedHome;
    QByteArray m_savedConfig;
    QStringList m_listed;
    QStringList m_revealed;
    // Shared by openFolder and canOpenFolders, so one switch turns folder opening off for both.
    bool m_folderOpens = true;
};

TEST_F(PersonalFolders, TheDesktopsOwnNameIsListedAndTheFirstReadableOneGrants)
{
    nameDocuments(QStringLiteral("Documentos"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Documentos"))));
    // With Documentos named in user-dirs.dirs, the candidates are Desktop, Documentos, Downloads
    // and then the home folder itself, in that order.
    EXPECT_EQ(FullDiskAccessProbe::personalFolders(),
              (QStringList{path(QStringLiteral("Desktop")), path(QStringLiteral("Documentos")),
                           path(QStringLiteral("Downloads")), m_home}));

    SystemPermissionBackend backend = recordingBackend();
    // Desktop does not exist, so it is listed and counts as missing; Documentos lists and grants,
    // which ends the search.
    EXPECT_EQ(backend.fullDiskAccessStatus(), PermissionStatus::granted);
    // Downloads and home are never touched once Documentos answered.
    EXPECT_EQ(m_listed, (QStringList{path(QStringLiteral("Desktop")), path(QStringLiteral("Documentos"))}));
}

TEST_F(PersonalFolders, HomeDecidesWhenNoneOfTheThreeExists)
{
    // No user-dirs.dirs exists and none of the three personal folders exists, so all three are
    // listed as missing and home, the fourth listing, grants.
    SystemPermissionBackend backend = recordingBackend();
    EXPECT_EQ(backend.fullDiskAccessStatus(), PermissionStatus::granted);
    EXPECT_EQ(m_listed.size(), 4);
    EXPECT_EQ(m_listed.last(), m_home);
}

TEST_F(PersonalFolders, AMissingHomeIsUndecided)
{
    // HOME points at a folder that was never created, so all four listings report missing and
    // nothing decides the status.
    qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("sem-casa"))));
    SystemPermissionBackend backend = recordingBackend();
    EXPECT_EQ(backend.fullDiskAccessStatus(), PermissionStatus::unknown);
    EXPECT_EQ(m_listed.size(), 4);
}

TEST_F(PersonalFolders, ARefusalDeniesAtOnceAndTheFileManagerShowsThatFolder)
{
    nameDocuments(QStringLiteral("Documentos"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Documentos"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Downloads"))));
    const QString documents = path(QStringLiteral("Documentos"));
    SystemPermissionBackend backend = recordingBackend({documents});

    // Documentos refuses, so the status is denied at once, and Downloads is never listed even
    // though it exists.
    EXPECT_EQ(backend.fullDiskAccessStatus(), PermissionStatus::denied);
    EXPECT_EQ(m_listed, (QStringList{path(QStringLiteral("Desktop")), documents}));
    EXPECT_TRUE(backend.canOpenSystemSettings(PermissionItem::fullDiskAccess));
    EXPECT_TRUE(backend.openSystemSettings(PermissionItem::fullDiskAccess, {}));

    // Once reading is allowed again, home is what the file manager shows.
    backend.listFolder = FullDiskAccessProbe::listOneLevel;
    EXPECT_EQ(backend.fullDiskAccessStatus(), PermissionStatus::granted);
    EXPECT_TRUE(backend.openSystemSettings(PermissionItem::fullDiskAccess, {}));
    EXPECT_EQ(m_revealed, (QStringList{documents, m_home})) << "the folder itself, never its parent";

    // A session where nothing opens folders offers nothing, and a failed
    // opening is reported, not taken for done.
    m_folderOpens = false;
    EXPECT_FALSE(backend.canOpenSystemSettings(PermissionItem::fullDiskAccess));
    EXPECT_FALSE(backend.openSystemSettings(PermissionItem::fullDiskAccess, {}));
}

} // namespace
