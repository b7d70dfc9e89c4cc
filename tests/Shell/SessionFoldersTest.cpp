/*
 * Tests for SessionFolders, which sweeps leftover session folders under a shell root and a socket
 * root. The tests use a fixed clock: a folder goes only if its owner pid file names a dead
 * process, it is at least the minimum age old, and no ssh socket inside still accepts connections.
 * Helpers build the inputs. setAge sets modification times relative to kNow, UnixSocket makes
 * listening or abandoned sockets, reapedPid yields a pid of a finished process, and LogCapture
 * collects cleanup log lines. The remaining tests cover what the sweep must never touch, link
 * handling, logging, injected liveness tests and the helpers socketAccepts, processExists,
 * isSocketFolderName and claim.
 */
#include "Shell/SessionFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ovix;

namespace {

// A fixed "now" in seconds since the epoch makes every folder age exact and independent of the
// real clock.
constexpr qint64 kNow = 1'700'000'000;
// The minimum age in seconds; the case table shows 599 kept and 600 removed.
constexpr double kMinimumAge = 600;

QDateTime now()
{
    return QDateTime::fromSecsSinceEpoch(kNow);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

// Sets the modification time `age` seconds before kNow, whole seconds.
void setAge(const QString &path, qint64 age)
{
    // Sets both access and modification time. With age 600, both become 1,699,999,400.
    // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target.
    const timespec times[2] = {{kNow - age, 0}, {kNow - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << std::strerror(errno);
}

// A Unix socket bound at `path`: listening while the object lives, or left
// behind without a listener (what a crashed ssh leaves).
class UnixSocket
{
public:
    enum class State { Listening, Dead };

    UnixSocket(const QString &path, State state, int backlog = 8)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        // bound() is true only if both bind and listen succeeded, so the socket file exists.
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fd, backlog) == 0;
        // A dead socket keeps its file on disk but has no listener, so connecting to it is
        // refused.
        if (state == State::Dead) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnixSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// A real process that has ended and been reaped: its pid names nobody.
qint32 reapedPid()
{
    // waitForFinished reaps the child, so its pid no longer names a process afterwards.
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    process.waitForStarted();
    const qint32 pid = qint32(process.processId());
    process.waitForFinished();
    return pid;
}

// Keeps only messages in the cleanup category. The list is static because a message handler is a
// plain function and cannot capture. The constructor and destructor install the handler and
// restore the previous one around a scope.
struct LogCapture {
    static inline QStringList lines;
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArray(context.category) == "dev.ovix.terminal.cleanup")
            lines.append(message);
    }
    LogCapture()
    {
        lines.clear();
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QtMessageHandler m_previous;
};

class SessionFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_support.isValid());
        ASSERT_TRUE(m_sockets.isValid());
        ASSERT_TRUE(QDir().mkpath(shellRoot()));
    }

    QString shellRoot() const { return SessionFolders::shellRoot(m_support.path()); }
    QString socketRoot() const { return m_sockets.path(); }

    // The sweep with its default liveness tests for processes and sockets, measured against the
    // fixed clock.
    SessionFolders::Report sweep() const
    {
        return SessionFolders::sweepOrphans(m_support.path(), socketRoot(), now(), kMinimumAge);
    }

    QTemporaryDir m_support;
    QTemporaryDir m_sockets;
};

enum class Socket { None, Listening, Dead };
enum class Outcome { Removed, Kept };

struct FolderCase {
    const char *what;
    QString root; // "shell" or "sockets"
    QString name;
    std::optional<QByteArray> owner;
    qint64 age;
    Socket socket;
    Outcome outcome;
};

TEST_F(SessionFoldersTest, sweepDecidesEachFolderByOwnerAgeAndSocket)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QByteArray alive = QByteArray::number(sleeper.processId());
    const QByteArray self = QByteArray::number(::getpid());
    const QByteArray gone = QByteArray::number(reapedPid());
    const QString shell = QStringLiteral("shell");
    const QString sockets = QStringLiteral("sockets");

    // Owner checks come first: a living owner keeps even a very old folder. A missing, malformed
    // or out-of-range owner also keeps it. For example, 4294967297 is 2^32+1, which cut to 32 bits
    // would read as 1. Ages are inclusive at 600 s, and a negative age (a future time) keeps. An
    // owner with surrounding blanks and a plus sign still parses. In the socket root, a listening
    // socket keeps the folder.
    const std::vector<FolderCase> cases = {
        {"living owner, very old", shell, "A1", alive, 100000, Socket::None, Outcome::Kept},
        {"this application, very old", shell, "A2", self, 100000, Socket::None, Outcome::Kept},
        {"dead owner, 599 s", shell, "B1", gone, 599, Socket::None, Outcome::Kept},
        {"dead owner, 600 s", shell, "B2", gone, 600, Socket::None, Outcome::Removed},
        {"dead owner, modified in the future", shell, "B3", gone, -50, Socket::None, Outcome::Kept},
        {"dead owner with blanks and plus sign", shell, "B4", " +" + gone + "\n", 700, Socket::None, Outcome::Removed},
        {"no owner file", shell, "C1", std::nullopt, 100000, Socket::None, Outcome::Kept},
        {"owner not a number", shell, "C2", QByteArray("abc"), 100000, Socket::None, Outcome::Kept},
        {"owner empty", shell, "C3", QByteArray(""), 100000, Socket::None, Outcome::Kept},
        {"owner beyond 32 bits", shell, "C4", QByteArray("4294967297"), 100000, Socket::None, Outcome::Kept},
        // kill() would read these as process groups (or every process).
        {"owner zero", shell, "C5", QByteArray("0"), 100000, Socket::None, Outcome::Kept},
        {"owner negative", shell, "C6", QByteArray("-1"), 100000, Socket::None, Outcome::Kept},
        {"hidden name under Shell", shell, ".hidden", gone, 700, Socket::None, Outcome::Removed},
        {"socket folder, master still listening", sockets, "ovix-0123abcd-ef01-23", gone, 100000, Socket::Listening,
         Outcome::Kept},
        {"socket folder, stale socket", sockets, "ovix-ABCDEF01-2345-67", gone, 100000, Socket::Dead, Outcome::Removed},
        {"socket folder, living owner", sockets, "ovix-00000000-0000-00", alive, 100000, Socket::Dead, Outcome::Kept},
        {"socket folder, 599 s", sockets, "ovix-11111111-1111-11", gone, 599, Socket::None, Outcome::Kept},
    };

    // The listening sockets must stay open through the sweep, so their objects live until the test
    // ends.
    std::vector<std::unique_ptr<UnixSocket>> openSockets;
    for (const FolderCase &c : cases) {
        const QString folder = (c.root == shell ? shellRoot() : socketRoot()) + u'/' + c.name;
        ASSERT_TRUE(QDir().mkpath(folder)) << c.what;
        if (c.owner)
            writeFile(folder + QStringLiteral("/.ovix-owner"), *c.owner);
        if (c.socket != Socket::None) {
            openSockets.push_back(std::make_unique<UnixSocket>(
                folder + QStringLiteral("/ssh"),
                c.socket == Socket::Listening ? UnixSocket::State::Listening : UnixSocket::State::Dead));
            ASSERT_TRUE(openSockets.back()->bound()) << c.what;
        }
        // Writing into the folder updates its modification time, so setAge must come last or the
        // age would be lost.
        writeFile(folder + QStringLiteral("/integration.sh"), "echo\n");
        setAge(folder, c.age);
    }

    const SessionFolders::Report report = sweep();

    for (const FolderCase &c : cases) {
        const QString folder = (c.root == shell ? shellRoot() : socketRoot()) + u'/' + c.name;
        const bool removed = c.outcome == Outcome::Removed;
        EXPECT_EQ(!QFileInfo::exists(folder), removed) << c.what;
        // The report names folders without their root, and each recognised folder appears in
        // exactly one of removed and kept.
        EXPECT_EQ(report.removed.contains(c.name), removed) << c.what;
        EXPECT_EQ(report.kept.contains(c.name), !removed) << c.what;
    }
    EXPECT_TRUE(report.failed.isEmpty());
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST_F(SessionFoldersTest, sweepLeavesAloneWhatIsNotOneOfOurFolders)
{
    const QByteArray gone = QByteArray::number(reapedPid());
    // Something a sweep must never reach: it has a dead owner and is old.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString precious = outside.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(precious));
    writeFile(precious + QStringLiteral("/.ovix-owner"), gone);
    writeFile(precious + QStringLiteral("/data"), "keep me");
    setAge(precious, 100000);

    auto makeOrphan = [&](const QString &folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/.ovix-owner"), gone);
        setAge(folder, 100000);
    };
    // Valid socket folder names are "ovix-", 8 hex digits, a dash, 4 hex digits, a dash and 2 hex
    // digits, with a lower-case prefix. Each entry breaks one of these rules.
    const QStringList wrongNames = {
        QStringLiteral("ovix-0123abcd-ef01-2"),     // 15 after the prefix
        QStringLiteral("ovix-0123abcd-ef01-234"),   // 17
        QStringLiteral("ovix-0123abcg-ef01-23"),    // "g" is not hexadecimal
        QStringLiteral("ovix-0123abcd_ef01-23"),    // no dash at the 9th place
        QStringLiteral("OVIX-0123abcd-ef01-23"),    // prefix in another case
        QStringLiteral("sshd-0123abcd-ef01-23"),
    };
    for (const QString &name : wrongNames)
        makeOrphan(socketRoot() + u'/' + name);

    // Links named like session folders, in both roots, pointing at `precious`.
    const QString socketLink = socketRoot() + QStringLiteral("/ovix-aaaaaaaa-bbbb-cc");
    const QString shellLink = shellRoot() + QStringLiteral("/linked");
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(socketLink).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(shellLink).constData()), 0);
    // A plain file with a matching name.
    writeFile(socketRoot() + QStringLiteral("/ovix-cccccccc-dddd-ee"), gone);

    // A folder of another user (only root can make one).
    const QString foreign = shellRoot() + QStringLiteral("/foreign");
    makeOrphan(foreign);
    // Giving the folder to uid 65534 succeeds only for root. Otherwise the foreign case is left
    // out of the checks.
    const bool haveForeign = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    const SessionFolders::Report report = sweep();

    // An empty report means none of these entries was even considered, not merely kept.
    EXPECT_EQ(report, SessionFolders::Report{}) << qPrintable(report.removed.join(u' ') + u'|' + report.kept.join(u' '));
    for (const QString &name : wrongNames)
        EXPECT_TRUE(QFileInfo::exists(socketRoot() + u'/' + name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(socketLink).isSymLink());
    EXPECT_TRUE(QFileInfo(shellLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(precious + QStringLiteral("/data")));
    if (haveForeign) {
        EXPECT_TRUE(QFileInfo::exists(foreign));
    }
}

TEST_F(SessionFoldersTest, removalDeletesLinksInsideButNeverWhatTheyPointAt)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.filePath(QStringLiteral("data")), "keep me");

    const QString folder = shellRoot() + QStringLiteral("/orphan");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested/deeper")));
    writeFile(folder + QStringLiteral("/nested/deeper/file"), "x");
    writeFile(folder + QStringLiteral("/.ovix-owner"), QByteArray::number(reapedPid()));
    // The link sits two levels down, so a removal that followed links would reach the outside
    // data.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(folder + QStringLiteral("/nested/link")).constData()),
              0);
    setAge(folder, 1000);

    const SessionFolders::Report report = sweep();

    EXPECT_EQ(report.removed, QStringList{QStringLiteral("orphan")});
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("data"))));
}

TEST_F(SessionFoldersTest, ownerFileThatIsALinkProvesNothing)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString pidFile = outside.filePath(QStringLiteral("pid"));
    writeFile(pidFile, QByteArray::number(reapedPid()));
    const QString folder = shellRoot() + QStringLiteral("/linkedOwner");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The owner file is a link to a real dead pid. The sweep must not trust it, so the folder is
    // kept although it is old enough.
    ASSERT_EQ(::symlink(QFile::encodeName(pidFile).constData(),
                        QFile::encodeName(folder + QStringLiteral("/.ovix-owner")).constData()),
              0);
    setAge(folder, 1000);

    EXPECT_EQ(sweep().kept, QStringList{QStringLiteral("linkedOwner")});
    EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST_F(SessionFoldersTest, listingProblemsAreLoggedExceptAMissingRoot)
{
    {
        LogCapture capture;
        ASSERT_TRUE(QDir(shellRoot()).removeRecursively());
        // A root that does not exist, whether the shell root just deleted or an absent socket
        // root, yields an empty report with nothing logged.
        const auto report = SessionFolders::sweepOrphans(m_support.path(), socketRoot() + QStringLiteral("/absent"),
                                                         now(), kMinimumAge);
        EXPECT_EQ(report, SessionFolders::Report{});
        EXPECT_TRUE(LogCapture::lines.isEmpty()) << qPrintable(LogCapture::lines.join(u'\n'));
    }
    {
        LogCapture capture;
        const QString notAFolder = socketRoot() + QStringLiteral("/plain");
        // A root that is a plain file cannot be listed, which must produce one log line beginning
        // with the fixed message text and the root's path.
        writeFile(notAFolder, "x");
        SessionFolders::sweepOrphans(m_support.path(), notAFolder, now(), kMinimumAge);
        ASSERT_EQ(LogCapture::lines.size(), 1);
        EXPECT_TRUE(LogCapture::lines.first().startsWith(QStringLiteral("não consegui listar ") + notAFolder + u':'))
            << qPrintable(LogCapture::lines.first());
    }
}

TEST_F(SessionFoldersTest, injectedTestsAreAskedOnlyWhileNothingElseKeeps)
{
    const QString folder = shellRoot() + QStringLiteral("/asked");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/.ovix-owner"), "4242");
    UnixSocket socket(folder + QStringLiteral("/ssh"), UnixSocket::State::Dead);
    ASSERT_TRUE(socket.bound());
    // At 601 s the age check passes, so the owner and socket tests decide.
    setAge(folder, 601);

    QList<qint32> askedPids;
    QStringList askedSockets;
    // The injected process test calls owner 4242 dead, but the injected socket test calls the
    // socket live, so the folder is kept. Each test is asked exactly once, and only because
    // nothing earlier kept the folder.
    const auto report = SessionFolders::sweepOrphans(
        m_support.path(), socketRoot(), now(), kMinimumAge,
        [&](qint32 pid) {
            askedPids.append(pid);
            return false;
        },
        [&](const QString &path) {
            askedSockets.append(path);
            return true;
        });
    EXPECT_EQ(askedPids, QList<qint32>{4242});
    EXPECT_EQ(askedSockets, QStringList{folder + QStringLiteral("/ssh")});
    EXPECT_EQ(report.kept, QStringList{QStringLiteral("asked")});
}

TEST_F(SessionFoldersTest, socketAcceptsAnswersFromTheRealSocket)
{
    const QString live = socketRoot() + QStringLiteral("/live");
    const QString stale = socketRoot() + QStringLiteral("/stale");
    const QString full = socketRoot() + QStringLiteral("/full");
    UnixSocket listening(live, UnixSocket::State::Listening);
    UnixSocket dead(stale, UnixSocket::State::Dead);
    // A backlog of 0 lets the queue fill after a few connections.
    UnixSocket busy(full, UnixSocket::State::Listening, 0);
    ASSERT_TRUE(listening.bound() && dead.bound() && busy.bound());

    // Fill the backlog of `busy` so that a further connect would block.
    std::vector<int> clients;
    // Non-blocking clients connect until the kernel answers EAGAIN, meaning the queue is full. The
    // loop stops at 64 attempts at most.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, QFile::encodeName(full).constData(), std::size_t(full.toUtf8().size()));
        clients.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno == EAGAIN)
            break;
    }

    EXPECT_TRUE(SessionFolders::socketAccepts(live));
    EXPECT_FALSE(SessionFolders::socketAccepts(stale));
    EXPECT_FALSE(SessionFolders::socketAccepts(socketRoot() + QStringLiteral("/missing")));
    // A socket too busy to accept another connection must still count as in use.
    EXPECT_TRUE(SessionFolders::socketAccepts(full));
    for (const int fd : clients)
        ::close(fd);

    // Too long for a socket address on every system we care about: in use.
    const QString base = socketRoot() + u'/';
    // A 103-character path plus its terminating NUL fits a 104-byte sun_path. It does not exist,
    // so the answer is false.
    EXPECT_FALSE(SessionFolders::socketAccepts(base + QString(103 - base.size(), u'x')));
    // At 104 characters the NUL no longer fits 104 bytes, and the test expects such a path to
    // count as in use.
    EXPECT_TRUE(SessionFolders::socketAccepts(base + QString(104 - base.size(), u'x')));
}

TEST_F(SessionFoldersTest, processExistsForLivingProcessesOnly)
{
    EXPECT_TRUE(SessionFolders::processExists(qint32(::getpid())));
    // Unprivileged tests get EPERM when signalling pid 1. The test expects this refusal to count
    // as a living process.
    EXPECT_TRUE(SessionFolders::processExists(1));
    EXPECT_FALSE(SessionFolders::processExists(reapedPid()));
}

TEST(SessionFolderNames, socketFolderNamesHaveOneExactShape)
{
    struct Case {
        const char *name;
        bool accepted;
    };
    // Terminal folders use "ovix-", 8 hex, dash, 4 hex, dash, 2 hex. Explorer folders use
    // "ovix-exp-", 8 hex, dash, 3 hex. Hex digits may be either case, but the prefix must be lower
    // case, as the rejected "ovix-EXP-" and "xovix-" cases show.
    const Case cases[] = {
        {"ovix-0123abcd-ef01-23", true},   {"ovix-0123ABCD-EF01-23", true},  {"ovix-0123abcd-ef01-2", false},
        {"ovix-0123abcd-ef01-234", false}, {"ovix-0123abcd-ef01-2g", false}, {"ovix-0123abcd-ef01_23", false},
        {"ovix-0123abcdef01-23-", false},  {"ovix-", false},                 {"", false},
        {"xovix-123abcd-ef01-23", false},
        // The remote explorer's own master folders.
        {"ovix-exp-3F2A9C1B-7D4", true},   {"ovix-exp-3f2a9c1b-7d4", true},  {"ovix-exp-3F2A9C1B-7D", false},
        {"ovix-exp-3F2A9C1B-7D45", false}, {"ovix-exp-3F2A9C1B7-D4", false}, {"ovix-exp-3F2A9C1G-7D4", false},
        {"ovix-ex-3F2A9C1B-7D4A", false},  {"ovix-EXP-3F2A9C1B-7D4", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionFolders::isSocketFolderName(QString::fromLatin1(c.name)), c.accepted) << c.name;
}

TEST_F(SessionFoldersTest, claimWritesThePidAloneInAPrivateFile)
{
    const QString folder = shellRoot() + QStringLiteral("/claimed");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Longer old contents must be replaced whole, not overwritten in place, or stray bytes would
    // trail the new pid.
    writeFile(folder + QStringLiteral("/.ovix-owner"), "old contents that are longer");
    ASSERT_TRUE(SessionFolders::claim(folder, 12345));

    QFile owner(folder + QStringLiteral("/.ovix-owner"));
    ASSERT_TRUE(owner.open(QIODevice::ReadOnly));
    EXPECT_EQ(owner.readAll(), QByteArray("12345"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(owner.fileName()).constData(), &status), 0);
    // The owner file must be readable and writable by its owner only, with no other permission
    // bits set.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // Claiming in a folder that does not exist fails with ENOENT instead of creating it.
    const auto missing = SessionFolders::claim(shellRoot() + QStringLiteral("/absent"), 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().error, ENOENT);
}

} // namespace
