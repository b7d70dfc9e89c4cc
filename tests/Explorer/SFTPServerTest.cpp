// The client against OpenSSH's own sftp-server, run directly over a
// temporary tree.

#include "Explorer/SFTPConnection.h"
#include "ExplorerTestSupport.h"
#include "support/ChildProcesses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ovix::test {
namespace {

// Runs OpenSSH's sftp-server directly with no arguments, so it serves from this process's working
// directory. The test is skipped when the program is missing.
class SFTPServerTest : public LocaleFixture
{
protected:
    void SetUp() override
    {
        LocaleFixture::SetUp();
        if (!QFile::exists(QString::fromLatin1(kSftpServer)))
            GTEST_SKIP() << kSftpServer << " não está instalado";
        ASSERT_TRUE(m_folder.isValid());
    }

    // On a failed launch it records a test failure but still returns null, so callers need their
    // own ASSERT before use.
    std::unique_ptr<SFTPConnection> connect()
    {
        auto connection = SFTPConnection::launch(QString::fromLatin1(kSftpServer), {});
        EXPECT_TRUE(connection) << qPrintable(outcome(connection));
        return connection ? std::move(*connection) : nullptr;
    }

    // Unlinks by raw bytes, because the names may not decode in the locale. Any failure is
    // ignored.
    void removeFile(const QByteArray &name)
    {
        ::unlink((QFile::encodeName(m_folder.path()) + '/' + name).constData());
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Names may be any bytes, so files are made through the C API.
    void makeFile(const QByteArray &name, const QByteArray &content = {})
    {
        // The path is joined as bytes, so any name byte reaches the file system unchanged. Mode
        // 0644 makes a plain readable file, and the whole content must be written in one call.
        const QByteArray full = QFile::encodeName(m_folder.path()) + '/' + name;
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << full.constData();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }

    QTemporaryDir m_folder;
};

// Collects entry names in the listing's order.
QStringList namesOf(const RemoteListing &listing)
{
    QStringList names;
    for (const RemoteEntry &entry : listing.entries)
        names.append(entry.name);
    return names;
}

TEST_F(SFTPServerTest, ListsFoldersFirstInFileManagerOrderWithoutDotEntries)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("b")));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("pasta")));
    for (const char *name : {"a", "file10", "file2", "Zeta", "alpha", "..."})
        makeFile(name);
    // "link" is a symlink to the folder pasta.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("pasta")), path(QStringLiteral("link"))));

    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto listing = connection->list(m_folder.path());
    ASSERT_TRUE(listing) << qPrintable(outcome(listing));
    EXPECT_EQ(listing->path, QDir(m_folder.path()).canonicalPath());
    // Case ignored ("alpha" before "Zeta"), digits by value, a link to a
    // folder among the files, "..." listed, "." and ".." never.
    const QStringList expected = {QStringLiteral("b"),    QStringLiteral("pasta"),  QStringLiteral("..."),
                                  QStringLiteral("a"),    QStringLiteral("alpha"),  QStringLiteral("file2"),
                                  QStringLiteral("file10"), QStringLiteral("link"), QStringLiteral("Zeta")};
    EXPECT_EQ(namesOf(*listing), expected);

    // Each path is the canonical folder plus "/" and the name, and for UTF-8 names the id equals
    // that path. Only real folders count as directories: "link" points to a folder but is reported
    // as a symlink, not a directory.
    for (const RemoteEntry &entry : listing->entries) {
        EXPECT_EQ(entry.path, listing->path + u'/' + entry.name);
        EXPECT_EQ(entry.id, entry.path);
        EXPECT_FALSE(entry.hasLossyName);
        EXPECT_EQ(entry.isDirectory, entry.name == u"b" || entry.name == u"pasta") << qPrintable(entry.name);
        EXPECT_EQ(entry.isSymlink, entry.name == u"link") << qPrintable(entry.name);
    }
}

// 0xFF and 0xFE are each invalid UTF-8 on their own, so both names decode to the same single
// U+FFFD.
TEST_F(SFTPServerTest, NamesThatAreNotUtf8KeepTheirBytesInDistinctIds)
{
    makeFile("\xff");
    makeFile("\xfe");
    makeFile("ok");

    auto connection = connect();
    ASSERT_TRUE(connection);
    const auto listing = connection->list(m_folder.path());
    ASSERT_TRUE(listing) << qPrintable(outcome(listing));
    ASSERT_EQ(listing->entries.size(), 3);

    QStringList lossyIds;
    for (const RemoteEntry &entry : listing->entries) {
        if (entry.name == u"ok") {
            EXPECT_FALSE(entry.hasLossyName);
            continue;
        }
        EXPECT_EQ(entry.name, QString(QChar(0xFFFD)));
        EXPECT_TRUE(entry.hasLossyName);
        EXPECT_EQ(entry.path, listing->path + u'/' + QChar(0xFFFD));
        lossyIds.append(entry.id);
    }
    lossyIds.sort();
    // Lossy ids extend the shown path with a NUL and then the raw name bytes in lowercase hex,
    // which keeps the two files' ids distinct. After sorting, fe comes before ff.
    const QString base = listing->path + u'/' + QChar(0xFFFD) + QChar(0);
    EXPECT_EQ(lossyIds, (QStringList{base + QStringLiteral("fe"), base + QStringLiteral("ff")}));
    // QTemporaryDir cannot remove names that are not in the locale's encoding.
    removeFile("\xff");
    removeFile("\xfe");
}

// Exactly 30,000 entries are accepted. Adding "one-more" makes 30,001, and then the whole listing
// is refused. f0 first and f29999 last show that the digits after "f" sort by value.
TEST_F(SFTPServerTest, AFolderOfThirtyThousandEntriesIsListedAndOneMoreIsRefused)
{
    for (int i = 0; i < 30000; ++i)
        makeFile("f" + QByteArray::number(i));
    {
        // Scoped so the first connection is destroyed before the folder grows and a fresh one is
        // made.
        auto connection = connect();
        ASSERT_TRUE(connection);
        const auto listing = connection->list(m_folder.path());
        ASSERT_TRUE(listing) << qPrintable(outcome(listing));
        EXPECT_EQ(listing->entries.size(), 30000);
        EXPECT_EQ(listing->entries.first().name, u"f0");
        EXPECT_EQ(listing->entries.last().name, u"f29999");
    }
    makeFile("one-more");
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(outcome(connection->list(m_folder.path())),
              QStringLiteral("Esta pasta excede o limite de 30 mil itens da prévia."));
}

// A folder and a link to a folder both resolve as folders. A file and a link to a file do not.
TEST_F(SFTPServerTest, CanonicalAndFolderTestsFollowLinks)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("pasta")));
    makeFile("arquivo");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("pasta")), path(QStringLiteral("para-pasta"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("arquivo")), path(QStringLiteral("para-arquivo"))));
    const QString root = QDir(m_folder.path()).canonicalPath();

    struct Case {
        const char *name;
        bool isFolder;
    };
    for (const Case &c : {Case{"pasta", true}, Case{"para-pasta", true}, Case{"arquivo", false},
                          Case{"para-arquivo", false}}) {
        auto connection = connect();
        ASSERT_TRUE(connection);
        // Each case gets its own connection.
        const auto resolved = connection->resolvesToDirectory(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(resolved) << c.name << ": " << qPrintable(outcome(resolved));
        EXPECT_EQ(*resolved, c.isFolder) << c.name;
    }

    auto connection = connect();
    ASSERT_TRUE(connection);
    // The server resolves "pasta/.." back to the root and then follows para-pasta to its target,
    // which gives root/pasta.
    EXPECT_EQ(connection->canonical(path(QStringLiteral("pasta/../para-pasta"))).valueOr(QString()),
              root + QStringLiteral("/pasta"));
    // The empty path is the server's own folder: ours, as it runs here.
    auto again = connect();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->canonical(QString()).valueOr(QString()), QDir::current().canonicalPath());
}

// Status 2 and the server's own message come back as "SFTP 2: No such file", for listing and
// preview alike.
TEST_F(SFTPServerTest, AMissingFolderFailsWithTheServersStatus)
{
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(outcome(connection->list(path(QStringLiteral("nada")))), QStringLiteral("SFTP 2: No such file"));
    auto again = connect();
    ASSERT_TRUE(again);
    EXPECT_EQ(outcome(again->preview(path(QStringLiteral("nada")))), QStringLiteral("SFTP 2: No such file"));
}

TEST_F(SFTPServerTest, PreviewsUtf8TextUpToOneMebibyte)
{
    const QString notText = QStringLiteral("A prévia aceita arquivos de texto UTF-8.");
    struct Case {
        const char *name;
        QByteArray content;
        QString expected; // the text, or the failure
    };
    // "ação" is six UTF-8 bytes (a, ç, ã, o as 1 + 2 + 2 + 1). The file is therefore exactly
    // 1,048,576 bytes and ends on multi-byte characters, and one more byte crosses the limit.
    const QByteArray mebibyte = QByteArray(1048576 - 6, 'x') + "ação";
    // An empty file gives empty text. An embedded NUL, Latin-1 bytes and a cut-off lead byte are
    // all refused as not text. A UTF-8 byte order mark is kept as U+FEFF.
    const Case cases[] = {
        {"exato", mebibyte, QString::fromUtf8(mebibyte)},
        {"grande", mebibyte + 'y', QStringLiteral("A prévia aceita arquivos de texto de até 1 MB.")},
        {"vazio", {}, QString()},
        {"nul", QByteArray("a\0b", 3), notText},
        {"latin1", "a\xe7\xe3o", notText},
        {"cortado", "a\xc3", notText},
        {"bom", "\xef\xbb\xbfola", QStringLiteral("\uFEFFola")},
    };
    for (const Case &c : cases)
        makeFile(c.name, c.content);
    for (const Case &c : cases) {
        auto connection = connect();
        ASSERT_TRUE(connection);
        const auto text = connection->preview(path(QString::fromLatin1(c.name)));
        // The text on success, or else the failure's description, is compared against the same
        // expected field.
        EXPECT_EQ(text ? *text : text.error().description(), c.expected) << c.name;
    }
}

TEST_F(SFTPServerTest, HundredsOfConnectionsLeaveNoChildBehind)
{
    // Makes 200 connections, each used for one canonical round trip. Even iterations close
    // explicitly; odd ones rely on the destructor.
    for (int i = 0; i < 200; ++i) {
        auto connection = connect();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->canonical(QString()));
        if (i % 2 == 0)
            connection->close(); // otherwise the destructor closes
    }
    // The list childrenLeftAfter returns must be empty once every connection is gone.
    const QStringList children = childrenLeftAfter(10000);
    EXPECT_TRUE(children.isEmpty()) << qPrintable(children.join(u'\n'));
}

TEST_F(SFTPServerTest, AProgramThatCannotStartGivesTheSystemsReason)
{
    // A program path that doesn't exist is a launch failure that carries ENOENT.
    const auto connection = SFTPConnection::launch(m_folder.filePath(QStringLiteral("missing")), {});
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind, RemoteFailure::Kind::launch);
    EXPECT_EQ(connection.error().error, ENOENT);
}

} // namespace
} // namespace ovix::test
