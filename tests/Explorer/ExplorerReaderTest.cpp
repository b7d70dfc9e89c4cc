/*
 * Tests ExplorerReader against real folders in a temporary directory: listing order and flags,
 * names that are not UTF-8, a listing failing as a whole, and the text preview with its limits and
 * refusals. The fixture makes items with raw system calls so names can be any bytes, and
 * LocaleFixture fixes the locale so sorting is predictable. Open descriptors are counted before
 * and after each test, so a leaked one fails it. listed renders a listing as one string of flag
 * columns and names, and FailingFileManager injects failures through the same file manager
 * interface that entries reads from.
 */
#include "Explorer/ExplorerNames.h"
#include "Explorer/ExplorerReader.h"
#include "ExplorerTestSupport.h"
#include "Support/RawText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ovix::test {
namespace {

using namespace ExplorerReader;

// Counts this process's open descriptors by listing /proc/self/fd; only the difference between two
// counts matters. QDir::System is needed so that entries pointing at pipes or sockets, which
// resolve to no file, are counted too.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// A real folder in a temporary directory, written with byte names.
class ExplorerReaderTest : public LocaleFixture
{
protected:
    void SetUp() override
    {
        LocaleFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Counted after the temporary folder exists, so the baseline matches what TearDown sees
        // before the folder is removed.
        m_descriptors = openDescriptors();
    }
    void TearDown() override
    {
        EXPECT_EQ(openDescriptors(), m_descriptors) << "a descriptor was left open";
        LocaleFixture::TearDown();
    }

    // Builds the path as bytes, so names that are not valid UTF-8 reach the system calls
    // unchanged.
    QByteArray bytePath(const QByteArray &name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    void writeFile(const QByteArray &name, const QByteArray &bytes)
    {
        const int fd = ::open(bytePath(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    void makeFolder(const QByteArray &name) { ASSERT_EQ(::mkdir(bytePath(name).constData(), 0755), 0) << name.constData(); }
    void makeLink(const QByteArray &target, const QByteArray &name)
    {
        ASSERT_EQ(::symlink(target.constData(), bytePath(name).constData()), 0) << name.constData();
    }
    void makeFifo(const QByteArray &name) { ASSERT_EQ(::mkfifo(bytePath(name).constData(), 0644), 0); }

    // Each entry's flags are d for a folder, l for a symbolic link, D for a link that leads to a
    // folder, and ? for a name that did not decode losslessly. Rows are joined with | and an error
    // comes back as its description, so one string comparison checks order, flags and names
    // together.
    QString listed(bool showHidden, const ExplorerFileManager &manager = ExplorerFileManager::standard())
    {
        const auto list = entries(m_dir.path(), showHidden, manager);
        if (!list)
            return QStringLiteral("error: ") + list.error().description();
        QStringList rows;
        for (const ExplorerEntry &entry : *list) {
            QString flags;
            flags += entry.isDirectory ? u'd' : u'-';
            flags += entry.isSymbolicLink ? u'l' : u'-';
            flags += entry.linksToDirectory ? u'D' : u'-';
            flags += entry.hasLossyName ? u'?' : u'-';
            rows.append(flags + u' ' + entry.name());
        }
        return rows.join(u'|');
    }

    QTemporaryDir m_dir;
    int m_descriptors = 0;
};

// Folders and links to folders come first, and each group is sorted in the locale's file-manager
// order: Alpha before empty, b before C, file2 before file10. A dangling link and a FIFO list as
// plain files, and control characters in names pass through. .env appears only when hidden items
// are shown, as the fifth row, straight after the four folder rows.
TEST_F(ExplorerReaderTest, ListsFoldersFirstInFileManagerOrder)
{
    EXPECT_EQ(listed(true), QString()) << "an empty folder lists as an empty list";

    makeFolder("zeta");
    makeFolder("Alpha");
    makeFolder("empty");
    makeLink("zeta", "link-to-folder");
    for (const char *name : {"file10", "file2", "b", "C", ".env", "line\nbreak", "esc\x1b[31m"})
        writeFile(name, "x");
    makeLink("b", "link-to-file");
    makeLink("nowhere", "dangling");
    makeFifo("pipe");

    EXPECT_EQ(listed(false), QStringLiteral("d--- Alpha|d--- empty|-lD- link-to-folder|d--- zeta|"
                                            "---- b|---- C|-l-- dangling|---- esc\x1b[31m|---- file2|---- file10|"
                                            "---- line\nbreak|-l-- link-to-file|---- pipe"));
    EXPECT_EQ(listed(true).section(u'|', 4, 4), QStringLiteral("---- .env"));
}

// Three names that are not UTF-8 are each flagged lossy and shown in the shell's $'...' quoting,
// with their bytes in uppercase hex. Their ids stay distinct.
TEST_F(ExplorerReaderTest, NamesThatAreNotUtf8AreMarkedAndShownByTheirBytes)
{
    writeFile("caf\xe9", "x");
    writeFile("caf\xea", "x");
    writeFile("\xff", "x");
    const auto list = entries(m_dir.path(), false);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3);
    QSet<QString> ids;
    for (const ExplorerEntry &entry : *list) {
        EXPECT_TRUE(entry.hasLossyName);
        EXPECT_TRUE(ExplorerNames::shown(entry.name()).startsWith(u"$'")) << qPrintable(entry.name());
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), 3);
    // The expected id for the \xff file is the path built from rawtext::decode of the byte, then a
    // NUL character, then the byte in lowercase hex.
    EXPECT_TRUE(ids.contains(path(rawtext::decode("\xff")) + QChar(0) + "ff"));
    QStringList shown;
    for (const ExplorerEntry &entry : *list)
        shown.append(ExplorerNames::shown(entry.name()));
    shown.sort();
    EXPECT_EQ(shown.join(u'|'), QStringLiteral("$'\\xFF'|$'caf\\xE9'|$'caf\\xEA'")) << "the bytes show as the shell quotes them";
    // QTemporaryDir cannot name these to remove them.
    for (const char *name : {"caf\xe9", "caf\xea", "\xff"})
        ::unlink(bytePath(name).constData());
}

// A file manager whose answers fail where the test says.
class FailingFileManager : public ExplorerFileManager
{
public:
    // Name whose attributes call fails with EIO. It is matched against the end of the full item
    // path after a slash, so "b" fails only the item named b.
    QByteArray failingItem;
    // When set, the folder's contents call fails with this error before any item is looked at.
    std::optional<ChainedError> listingFailure;

    Expected<std::vector<QByteArray>, ChainedError> contents(const QByteArray &folder) const override
    {
        if (listingFailure)
            return Unexpected(*listingFailure);
        return ExplorerFileManager::contents(folder);
    }
    Expected<Attributes, ChainedError> attributes(const QByteArray &item) const override
    {
        if (item.endsWith('/' + failingItem))
            return Unexpected(ChainedError::posix(EIO));
        return ExplorerFileManager::attributes(item);
    }
};

// An item failing its attributes fails the whole listing with that item's error instead of being
// left out, and a failing contents call comes back unchanged. For the standard manager the cases
// are a missing folder (ENOENT) and a regular file or FIFO (both ENOTDIR). In each, the first
// POSIX link carries the errno and the description names the folder.
TEST_F(ExplorerReaderTest, FailsAsAWhole)
{
    writeFile("a", "x");
    writeFile("b", "x");
    FailingFileManager manager;
    manager.failingItem = "b";
    const auto list = entries(m_dir.path(), false, manager);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), ChainedError::posix(EIO)) << "one item's failure fails the listing";

    // Clearing the name stops the per-item failure, so only the listing failure is left to show.
    manager.failingItem.clear();
    manager.listingFailure = ChainedError::posix(EPERM);
    EXPECT_EQ(entries(m_dir.path(), false, manager).error(), ChainedError::posix(EPERM));

    // The standard manager's own failures name the step over the system's errno.
    struct Case {
        QString folder;
        int errnum;
    };
    writeFile("file", "x");
    makeFifo("pipe");
    const Case cases[] = {{path("vanished"), ENOENT}, {path("file"), ENOTDIR}, {path("pipe"), ENOTDIR}};
    for (const Case &c : cases) {
        const auto failed = entries(c.folder, false);
        ASSERT_FALSE(failed) << qPrintable(c.folder);
        ASSERT_NE(failed.error().firstPosix(), nullptr);
        EXPECT_EQ(failed.error().firstPosix()->code(), c.errnum) << qPrintable(c.folder);
        EXPECT_TRUE(failed.error().description().contains(c.folder)) << qPrintable(failed.error().description());
    }
}

// Renders a preview result as one comparable string: the failure's description (with the
// default-application button shown), or the text's length in UTF-16 code units.
QString previewOutcome(const Expected<QString, PreviewFailure> &result)
{
    if (!result)
        return result.error().description(DefaultAppButton::shown);
    return QStringLiteral("text of %1 characters").arg(result->size());
}

// A file of exactly kPreviewLimit bytes ending in the two-byte é previews as kPreviewLimit - 1
// characters (1048575 in the table); one byte more is refused as too large. Empty text previews. A
// NUL byte or invalid UTF-8 is unsupported, and so are folders, symbolic links (even to valid
// text), FIFOs and device files.
TEST_F(ExplorerReaderTest, PreviewsSmallUtf8TextOnly)
{
    const QString unsupported = description(ExplorerError::unsupported, DefaultAppButton::shown);
    const QString tooLarge = description(ExplorerError::tooLarge, DefaultAppButton::shown);
    makeFolder("folder");
    writeFile("limit", QByteArray(kPreviewLimit - 2, 'a') + "\xc3\xa9");
    writeFile("over", QByteArray(kPreviewLimit + 1, 'a'));
    writeFile("empty", "");
    writeFile("nul", QByteArray("a\0b", 3));
    writeFile("latin1", "caf\xe9");
    writeFile("accent", "caf\xc3\xa9\n");
    makeLink("accent", "link");
    makeFifo("pipe");
    struct Case {
        QString path;
        QString outcome;
    };
    const Case cases[] = {
        {path("limit"), "text of 1048575 characters"},
        {path("over"), tooLarge},
        {path("empty"), "text of 0 characters"},
        {path("nul"), unsupported},
        {path("latin1"), unsupported},
        {path("accent"), "text of 5 characters"},
        {path("folder"), unsupported},
        {path("link"), unsupported},
        {path("pipe"), unsupported},
        {QStringLiteral("/dev/null"), unsupported},
    };
    for (const Case &c : cases)
        EXPECT_EQ(previewOutcome(preview(QUrl::fromLocalFile(c.path))), c.outcome) << qPrintable(c.path);
    EXPECT_EQ(preview(QUrl::fromLocalFile(path("accent"))).value(), QStringLiteral("caf\u00e9\n"));

    const auto missing = preview(QUrl::fromLocalFile(path("missing")));
    ASSERT_FALSE(missing);
    // A missing file is not a refusal: the failure's reason holds the system error as a
    // ChainedError whose first POSIX link is ENOENT.
    const auto *system = std::get_if<ChainedError>(&missing.error().reason);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->firstPosix()->code(), ENOENT);
}

// The read after the attribute check meets whatever the item has become.
TEST_F(ExplorerReaderTest, TheReadChecksWhatItOpened)
{
    // readPreviewText takes the byte path directly, so its own checks apply to whatever it opened.
    // The oversized file is refused as too large, the link is refused instead of followed, and the
    // endless /dev/zero is unsupported.
    writeFile("over", QByteArray(kPreviewLimit + 1, 'a'));
    writeFile("target", "x");
    makeLink("target", "link");
    struct Case {
        QByteArray path;
        ExplorerError refusal;
    };
    const Case cases[] = {
        {bytePath("over"), ExplorerError::tooLarge},
        {bytePath("link"), ExplorerError::unsupported},
        {"/dev/zero", ExplorerError::unsupported},
    };
    for (const Case &c : cases) {
        const auto result = readPreviewText(c.path);
        ASSERT_FALSE(result) << c.path.constData();
        EXPECT_EQ(result.error(), PreviewFailure{c.refusal}) << c.path.constData();
    }
    // A file that reports no size still shows what it holds.
    const auto status = readPreviewText("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith(QStringLiteral("Name:")));
}

// A plain open of a FIFO for reading blocks until a writer appears, so readPreviewText must refuse
// without waiting for one. The read runs on its own thread with a 20-second bound, so a blocking
// open shows up as a failure instead of hanging the run.
TEST_F(ExplorerReaderTest, AFifoSwappedInNeverHoldsTheRead)
{
    makeFifo("pipe");
    auto read = std::async(std::launch::async, [path = bytePath("pipe")] { return readPreviewText(path); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Free the blocked open with a writer, so the test ends and fails.
        const int writer = ::open(bytePath("pipe").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ::close(writer);
        ADD_FAILURE() << "opening a FIFO blocked the preview";
    }
    // get waits for the reading thread; if a writer had to free it, this returns whatever the
    // freed read ended with.
    const auto result = read.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PreviewFailure{ExplorerError::unsupported});
}

} // namespace
} // namespace ovix::test
