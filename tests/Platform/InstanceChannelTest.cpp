/*
 * Tests the single-instance channel. It covers InstanceRequest's JSON encoding and strict
 * decoding, the pure checks on folder modes and peer uids, the runtime folder and socket path
 * rules, and a live InstanceChannel listening on a Unix socket in a temporary folder. Live tests
 * reach the channel through the separate OVIX_INSTANCE_PEER program, run as send, serve or raw, or
 * from a thread writing raw frames. Meanwhile test::waitUntil keeps this thread's event loop
 * running so the channel can serve. A frame is a 4-byte big-endian length followed by the JSON
 * body; a taken request gets a one-byte answer and a refused one gets none.
 */
#include "Platform/InstanceChannel.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <future>
#include <thread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ovix;

namespace {

// Takes an explicit length so a test can state one that differs from the body, as the 0xFFFFFFFF
// case does.
QByteArray channelFrame(const QByteArray &payload, quint32 length)
{
    QByteArray frame(4, '\0');
    qToBigEndian(length, frame.data());
    return frame + payload;
}

QByteArray channelFrame(const QByteArray &payload)
{
    return channelFrame(payload, quint32(payload.size()));
}

// Writes `bytes` to the socket from another thread, as a peer would, and
// gives the first byte of the answer (none when the server closed first).
std::future<std::optional<char>> exchangeFromThread(const QString &socketPath, QByteArray bytes)
{
    // The path is encoded to bytes before the thread starts and travels with the lambda.
    return std::async(std::launch::async, [path = QFile::encodeName(socketPath), bytes]() -> std::optional<char> {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        qsizetype sent = 0;
        // send may take only part of the buffer, so this loops until everything is sent or the
        // server stops accepting.
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL makes a write after the server closed return an error instead of
            // raising SIGPIPE.
            const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char answer = 0;
        // Blocks for one byte; a close by the server reads 0 bytes and gives nullopt.
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        ::close(fd);
        return n == 1 ? std::optional(answer) : std::nullopt;
    });
}

std::optional<char> awaitAnswer(std::future<std::optional<char>> &answer)
{
    // Polls the future with a zero wait inside waitUntil (20000 ms limit), so the channel on this
    // thread can handle the connection in the meantime. Calling get() directly would block the
    // loop the server needs.
    EXPECT_TRUE(test::waitUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    return answer.get();
}

int runPeer(const QStringList &arguments, std::function<void()> childSetup = {})
{
    QProcess peer;
    // The modifier runs in the child before exec; the last test uses it to switch user.
    if (childSetup)
        peer.setChildProcessModifier(childSetup);
    peer.start(QStringLiteral(OVIX_INSTANCE_PEER), arguments);
    // The peer blocks in its own calls, so this test's loop keeps serving.
    EXPECT_TRUE(test::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 20000));
    // A crash or a kill reports -1 rather than an exit code.
    return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    QTemporaryDir base;
    // This folder does not exist yet; listen creates it.
    QString folder = base.path() + QStringLiteral("/ovix");
};

TEST(InstanceRequest, RoundTripsEveryAction)
{
    const InstanceRequest requests[] = {
        {InstanceAction::NewWindow, {QStringLiteral("/home/ana/projeto"), QStringLiteral("/tmp/ç ã")}},
        {InstanceAction::NewWindow, {}},
        {InstanceAction::NewTab, {QStringLiteral("/")}},
        {InstanceAction::Quit, {}},
        {InstanceAction::Reopen, {}},
    };
    for (const InstanceRequest &request : requests) {
        const auto decoded = InstanceRequest::fromJson(request.toJson());
        ASSERT_TRUE(decoded) << request.toJson().constData();
        EXPECT_EQ(*decoded, request) << request.toJson().constData();
    }
    // Pins the exact wire form: action first, then folders, with the action in camelCase.
    EXPECT_EQ(InstanceRequest({InstanceAction::NewTab, {QStringLiteral("/a")}}).toJson(),
              QByteArray(R"({"action":"newTab","folders":["/a"]})"));
}

TEST(InstanceRequest, DecodingIsStrict)
{
    // Refused in turn: empty input, a non-object, a missing key, a wrong-case or unknown action,
    // wrong types, relative or empty paths, folders given to quit or reopen, and trailing text.
    const char *refused[] = {
        "",
        "[]",
        "{\"action\":\"newTab\"}",
        "{\"folders\":[]}",
        "{\"action\":\"newtab\",\"folders\":[]}",
        "{\"action\":\"close\",\"folders\":[]}",
        "{\"action\":1,\"folders\":[]}",
        "{\"action\":\"newTab\",\"folders\":\"/tmp\"}",
        "{\"action\":\"newTab\",\"folders\":[\"/tmp\",2]}",
        "{\"action\":\"newTab\",\"folders\":[\"relative/path\"]}",
        "{\"action\":\"newTab\",\"folders\":[\"\"]}",
        "{\"action\":\"quit\",\"folders\":[\"/tmp\"]}",
        "{\"action\":\"reopen\",\"folders\":[\"/tmp\"]}",
        "{\"action\":\"newTab\",\"folders\":[]} trailing",
    };
    for (const char *json : refused)
        EXPECT_FALSE(InstanceRequest::fromJson(json)) << json;
    // Unknown extra keys are ignored.
    const auto extraKey = InstanceRequest::fromJson(R"({"action":"reopen","folders":[],"from":"x"})");
    ASSERT_TRUE(extraKey) << "unknown keys are ignored";
    EXPECT_EQ(extraKey->action, InstanceAction::Reopen);
}

TEST(InstanceChannelDecisions, FolderPrivacy)
{
    const uid_t me = 1000;
    const struct {
        mode_t mode;
        uid_t owner;
        FolderProblem problem;
    } cases[] = {
        {S_IFDIR | 0700, me, FolderProblem::None},
        {S_IFDIR | 0500, me, FolderProblem::None},
        {S_IFDIR | 0750, me, FolderProblem::SharedAccess},
        {S_IFDIR | 0701, me, FolderProblem::SharedAccess},
        {S_IFDIR | 0777, me, FolderProblem::SharedAccess},
        {S_IFDIR | 0700, 0, FolderProblem::NotOurs},
        {S_IFDIR | 0700, 1001, FolderProblem::NotOurs},
        {S_IFLNK | 0777, me, FolderProblem::NotAFolder},
        {S_IFREG | 0600, me, FolderProblem::NotAFolder},
        {S_IFSOCK | 0600, me, FolderProblem::NotAFolder},
    };
    for (const auto &c : cases)
        EXPECT_EQ(privateFolderProblem(c.mode, c.owner, me), c.problem) << std::oct << c.mode << " owner " << c.owner;
    // Only the exact uid is allowed, and root is not.
    EXPECT_TRUE(peerAllowed(me, me));
    EXPECT_FALSE(peerAllowed(0, me));
    EXPECT_FALSE(peerAllowed(me + 1, me));
}

TEST(InstanceChannelDecisions, RuntimeFolder)
{
    // An absolute runtime directory gets a fixed subfolder appended, with a trailing slash
    // tolerated. An empty or relative one falls back to the temp path plus the uid, e.g. uid 42
    // gives ".../ovix-42".
    EXPECT_EQ(InstanceChannel::runtimeFolderFor(QStringLiteral("/run/user/1000"), 1000),
              QStringLiteral("/run/user/1000/ovix"));
    EXPECT_EQ(InstanceChannel::runtimeFolderFor(QStringLiteral("/run/user/1000/"), 1000),
              QStringLiteral("/run/user/1000/ovix"));
    EXPECT_EQ(InstanceChannel::runtimeFolderFor(QString(), 1000), QDir::tempPath() + QStringLiteral("/ovix-1000"));
    EXPECT_EQ(InstanceChannel::runtimeFolderFor(QStringLiteral("run/user"), 42), QDir::tempPath() + QStringLiteral("/ovix-42"));
    EXPECT_EQ(InstanceChannel::socketPath(QStringLiteral("/run/user/1000/ovix")),
              QStringLiteral("/run/user/1000/ovix/instance.sock"));
}

TEST_F(InstanceChannelTest, ListensInAPrivateFolderItMakes)
{
    auto channel = InstanceChannel::listen(folder);
    ASSERT_TRUE(channel) << channel.error().description.toStdString();
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(0700));
    const QString socket = InstanceChannel::socketPath(folder);
    EXPECT_EQ((*channel)->serverPath(), socket);
    EXPECT_TRUE(S_ISSOCK(modeOf(socket)));
    // No group or other bits on the socket file.
    EXPECT_EQ(modeOf(socket) & 077, mode_t(0)) << "only the owner may connect";
}

TEST_F(InstanceChannelTest, RefusesAFolderOthersCanReachOrALink)
{
    ASSERT_TRUE(QDir().mkdir(folder));
    // Mode 0755 lets others reach the folder; listen must refuse it without making the socket or
    // changing the mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    auto shared = InstanceChannel::listen(folder);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().kind, InstanceChannelError::Kind::FolderUnusable);
    EXPECT_FALSE(QFileInfo::exists(InstanceChannel::socketPath(folder)));
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(0755)) << "an existing folder is left as it is";

    const QString target = base.path() + QStringLiteral("/target");
    const QString link = base.path() + QStringLiteral("/link");
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
    // A link to an otherwise good private folder is still refused.
    ASSERT_TRUE(QFile::link(target, link));
    auto linked = InstanceChannel::listen(link);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().kind, InstanceChannelError::Kind::FolderUnusable);

    // Changing the owner needs root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        auto foreign = InstanceChannel::listen(folder);
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error().kind, InstanceChannelError::Kind::FolderUnusable);
    }
}

TEST_F(InstanceChannelTest, ASecondProcessHandsItsRequestOver)
{
    auto channel = InstanceChannel::listen(folder);
    ASSERT_TRUE(channel) << channel.error().description.toStdString();
    std::vector<InstanceRequest> received;
    QObject::connect(channel->get(), &InstanceChannel::requestReceived, [&](const InstanceRequest &r) { received.push_back(r); });

    // The peer exits 0 when its request was acknowledged and 1 when it was not, as the later
    // checks show.
    EXPECT_EQ(runPeer({"send", folder, "newTab", "/srv/um", "/srv/dois"}), 0);
    EXPECT_EQ(runPeer({"send", folder, "quit"}), 0);
    ASSERT_EQ(received.size(), std::size_t(2));
    EXPECT_EQ(received[0],
              (InstanceRequest{InstanceAction::NewTab, {QStringLiteral("/srv/um"), QStringLiteral("/srv/dois")}}));
    EXPECT_EQ(received[1].action, InstanceAction::Quit);

    // Destroying the channel removes its socket file.
    channel->reset();
    EXPECT_FALSE(QFileInfo::exists(InstanceChannel::socketPath(folder)));
    EXPECT_EQ(runPeer({"send", folder, "reopen"}), 1) << "nobody listens any more";
}

TEST_F(InstanceChannelTest, TheRunningInstanceKeepsTheChannelAndAStaleSocketIsTakenOver)
{
    QProcess first;
    // The peer serves the channel as a separate process, printing "ready" and then one JSON line
    // per request it receives.
    first.start(QStringLiteral(OVIX_INSTANCE_PEER), {"serve", folder});
    ASSERT_TRUE(first.waitForReadyRead(20000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("ready"));

    // A live server on the socket makes listen fail with AlreadyRunning.
    auto second = InstanceChannel::listen(folder);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, InstanceChannelError::Kind::AlreadyRunning);
    ASSERT_TRUE(InstanceChannel::send({InstanceAction::NewWindow, {QStringLiteral("/srv")}}, std::chrono::seconds(10),
                                      folder));
    ASSERT_TRUE(first.canReadLine() || first.waitForReadyRead(20000));
    EXPECT_EQ(first.readLine().trimmed(), QByteArray(R"({"action":"newWindow","folders":["/srv"]})"));

    // Killed without a chance to clean up: its socket file stays behind.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(20000));
    const QString socket = InstanceChannel::socketPath(folder);
    // The killed server's socket file is still on disk.
    ASSERT_TRUE(S_ISSOCK(modeOf(socket)));
    // send fails against the stale socket, and listen then takes it over.
    EXPECT_FALSE(InstanceChannel::send({InstanceAction::Reopen, {}}, std::chrono::seconds(5), folder));

    auto takeover = InstanceChannel::listen(folder);
    ASSERT_TRUE(takeover) << takeover.error().description.toStdString();
    std::vector<InstanceRequest> received;
    QObject::connect(takeover->get(), &InstanceChannel::requestReceived, [&](const InstanceRequest &r) { received.push_back(r); });
    EXPECT_EQ(runPeer({"send", folder, "reopen"}), 0);
    ASSERT_EQ(received.size(), std::size_t(1));
    EXPECT_EQ(received[0].action, InstanceAction::Reopen);
}

TEST_F(InstanceChannelTest, BadFramesAreDroppedWithoutAnAnswer)
{
    auto channel = InstanceChannel::listen(folder);
    ASSERT_TRUE(channel) << channel.error().description.toStdString();
    const QString socket = InstanceChannel::socketPath(folder);
    std::vector<InstanceRequest> received;
    QObject::connect(channel->get(), &InstanceChannel::requestReceived, [&](const InstanceRequest &r) { received.push_back(r); });

    // A request of exactly the largest size passes; one byte more does not.
    const QByteArray shell = InstanceRequest{InstanceAction::NewTab, {QStringLiteral("/")}}.toJson();
    // Pads the folder after "/" until the whole JSON body is exactly kMaxFrameBytes long.
    QByteArray largest = shell;
    largest.insert(largest.indexOf("/") + 1, QByteArray(InstanceChannel::kMaxFrameBytes - shell.size(), 'a'));
    ASSERT_EQ(largest.size(), InstanceChannel::kMaxFrameBytes);
    QByteArray tooLarge = largest;
    // One more byte in the path puts the body just over the limit.
    tooLarge.insert(tooLarge.indexOf("/") + 1, 'a');

    // taken means the sender gets a one-byte answer and one more request is delivered.
    const struct {
        const char *name;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        {"largest", channelFrame(largest), true},
        {"too large", channelFrame(tooLarge), false},
        {"length beyond the limit, no body", channelFrame({}, 0xFFFFFFFFu), false},
        {"empty frame", channelFrame({}), false},
        {"not JSON", channelFrame("hello"), false},
        {"unknown action", channelFrame(R"({"action":"format","folders":[]})"), false},
        {"cut short", channelFrame(R"({"action":"quit","folders":[]})").chopped(3), false},
        {"valid", channelFrame(R"({"action":"quit","folders":[]})"), true},
    };
    int taken = 0;
    for (const auto &c : cases) {
        // A peer that stops mid-frame is closed at the deadline.
        auto answer = exchangeFromThread(socket, c.bytes);
        const std::optional<char> reply = awaitAnswer(answer);
        // A dropped frame is closed without any answer.
        EXPECT_EQ(reply.has_value(), c.taken) << c.name;
        if (c.taken)
            ++taken;
        EXPECT_EQ(int(received.size()), taken) << c.name;
    }
    ASSERT_EQ(received.size(), std::size_t(2));
    // The delivered folder is "/" plus the padding, so its length is the padding count plus one.
    EXPECT_EQ(received[0].folders.value(0).size(), largest.size() - shell.size() + 1);
}

TEST_F(InstanceChannelTest, APeerOfAnotherUserIsDropped)
{
    auto channel = InstanceChannel::listen(folder);
    ASSERT_TRUE(channel) << channel.error().description.toStdString();
    const QString socket = InstanceChannel::socketPath(folder);
    std::vector<InstanceRequest> received;
    QObject::connect(channel->get(), &InstanceChannel::requestReceived, [&](const InstanceRequest &r) { received.push_back(r); });
    const QByteArray valid = channelFrame(R"({"action":"reopen","folders":[]})");

    // The channel expects another uid than ours: our own connection is then
    // the foreign one, checked through the real peer credentials.
    (*channel)->setAllowedPeer(::getuid() + 1);
    // Same uid as the channel, but not the one it now allows, so the connection is closed
    // unanswered.
    auto refused = exchangeFromThread(socket, valid);
    EXPECT_FALSE(awaitAnswer(refused));
    EXPECT_EQ(received.size(), std::size_t(0));
    (*channel)->setAllowedPeer(::getuid());
    auto accepted = exchangeFromThread(socket, valid);
    EXPECT_TRUE(awaitAnswer(accepted));
    EXPECT_EQ(received.size(), std::size_t(1));

    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root to start";
    // Another user reaches the socket only when the files let it; the peer
    // check still turns it away.
    for (const QString &path : {base.path(), folder})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0711), 0);
    // With the socket open to everyone, only the peer check is left to refuse.
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0666), 0);
    // raw mode sends straight to the socket path. Before exec, the child drops its supplementary
    // groups, group id and user id, and exits 9 if any step fails.
    const int exitCode = runPeer({"raw", socket, "quit"}, [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(9);
    });
    EXPECT_EQ(exitCode, 1) << "no acknowledgement for another user";
    EXPECT_EQ(received.size(), std::size_t(1));
}

} // namespace
