/*
 * Tests the local-network permission probe. runLocalNetworkProbe turns the LocalNetworkEvents of a
 * browse into one PermissionStatus, and LocalNetworkSocket sends a DNS question whose send errors
 * become such events. The probe tests install a ManualClock and a scripted browse that fires
 * events at set times. They step the clock to see when the answer comes, and they check that the
 * browse is closed and no timers remain. The socket tests use a UDP receiver on loopback and
 * replace the send function to inject errors or inspect the descriptor; a last test checks which
 * network settings programs each desktop offers and starts.
 */
#include "Permissions/LocalNetworkProbe.h"
#include "Permissions/LocalNetworkSocket.h"
#include "Permissions/SystemPermissionBackend.h"

#include "support/Await.h"
#include "support/UdpReceiver.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

using Event = LocalNetworkEvent;

// Installs its clock as the current one for the scope and uninstalls it on destruction, so no case
// leaves a dangling clock behind for the next.
struct ManualClockInstalled {
    ManualClock clock;
    ManualClockInstalled() { Clock::install(&clock); }
    ~ManualClockInstalled() { Clock::install(nullptr); }
};

struct ScriptStep {
    Duration at;
    Event event;
};

// Delivers its steps at their times on the clock; closing drops the rest.
class ScriptedBrowse final : public LocalNetworkBrowse
{
public:
    // Each step becomes a timer on the current clock that holds a copy of the sink, so events
    // arrive only when the test advances the clock.
    ScriptedBrowse(const std::vector<ScriptStep> &steps, LocalNetworkEventSink sink, bool *closed)
        : m_closed(closed)
    {
        for (const ScriptStep &step : steps)
            m_timers.push_back(Clock::current().schedule(step.at, nullptr, [sink, event = step.event] { sink(event); }));
    }
    // Cancelling the timers lets pendingCount fall to zero once the probe drops the browse, and
    // setting *m_closed shows that the destructor ran.
    ~ScriptedBrowse() override
    {
        for (const Clock::TimerId timer : m_timers)
            Clock::current().cancel(timer);
        *m_closed = true;
    }

private:
    std::vector<Clock::TimerId> m_timers;
    bool *m_closed;
};

// Each call of the returned source creates a new ScriptedBrowse that feeds the sink the probe
// passes in.
LocalNetworkEventSource scripted(std::vector<ScriptStep> steps, bool *closed)
{
    return [steps, closed](LocalNetworkEventSink sink) -> std::unique_ptr<LocalNetworkBrowse> {
        return std::make_unique<ScriptedBrowse>(steps, std::move(sink), closed);
    };
}

// Each case gives the events, the time-out, an optional caller cancellation, the expected answer
// and the time at which the probe must resolve, with the settle time fixed at 600 ms.
TEST(LocalNetworkProbe, DecidesByTheTableAndTheSettleTimeOfTheFirstReady)
{
    struct Case {
        const char *name;
        std::vector<ScriptStep> steps;
        Duration timeout;
        std::optional<Duration> cancelAt;
        PermissionStatus answer;
        Duration decidedAt;
    };
    const Event ready = Event::ready();
    // A ready grants once 600 ms have passed since the first ready: with ready at 100 ms and again
    // at 600 ms, the grant comes at 700 ms, not at 1200 ms. waiting(true) after a ready denies at
    // once; waiting(false) after a ready is ignored. failed(true) denies, while failed(false),
    // cancelled and a settled with no ready before it give unknown at once. A time-out that ends
    // before the settle time gives unknown.
    const std::vector<Case> cases = {
        {"ready only", {{0ms, Event::setup()}, {0ms, ready}}, 3s, {}, PermissionStatus::granted, 600ms},
        {"ready, then a policy denial", {{0ms, ready}, {300ms, Event::waiting(true)}}, 3s, {},
         PermissionStatus::denied, 300ms},
        {"ready twice 0.5 s apart", {{100ms, ready}, {600ms, ready}}, 3s, {}, PermissionStatus::granted, 700ms},
        {"ready, then another waiting error", {{0ms, ready}, {200ms, Event::waiting(false)}}, 3s, {},
         PermissionStatus::granted, 600ms},
        {"waiting only", {{0ms, Event::waiting(false)}}, 3s, {}, PermissionStatus::unknown, 3s},
        {"failed by the policy", {{100ms, Event::failed(true)}}, 3s, {}, PermissionStatus::denied, 100ms},
        {"failed otherwise", {{100ms, Event::failed(false)}}, 3s, {}, PermissionStatus::unknown, 100ms},
        {"cancelled by the source", {{0ms, ready}, {200ms, Event::cancelled()}}, 3s, {}, PermissionStatus::unknown,
         200ms},
        {"a settled that no ready started", {{100ms, Event::settled()}}, 3s, {}, PermissionStatus::unknown, 100ms},
        {"time-out shorter than settle", {{0ms, ready}}, 500ms, {}, PermissionStatus::unknown, 500ms},
        {"the caller cancelling", {{0ms, ready}}, 3s, 250ms, PermissionStatus::unknown, 250ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClockInstalled time;
        const Instant start = time.clock.now();
        bool closed = false;
        CancellationSource caller;
        if (c.cancelAt)
            time.clock.schedule(*c.cancelAt, nullptr, [caller] { caller.cancel(); });
        auto probe = runLocalNetworkProbe(scripted(c.steps, &closed), c.timeout, 600ms, caller.token());
        std::optional<Duration> decidedAt;
        // All the expected times are multiples of 50 ms, so 50 ms steps hit each one exactly. The
        // first step of zero delivers events due at once, and 100 steps cover 5 s, past the
        // longest 3 s time-out.
        for (int step = 0; step <= 100 && !decidedAt; ++step) {
            time.clock.advance(step == 0 ? 0ms : 50ms);
            if (probe.isReady())
                decidedAt = time.clock.now() - start;
        }
        ASSERT_TRUE(decidedAt.has_value());
        EXPECT_EQ(test::await(probe), c.answer);
        EXPECT_EQ(*decidedAt, c.decidedAt);
        // The browse is closed and the time-out and settle timers are gone:
        // nothing is left that could run later.
        EXPECT_TRUE(closed);
        EXPECT_EQ(time.clock.pendingCount(), 0u);
    }
}

TEST(LocalNetworkProbe, AnAlreadyCancelledCallerStartsNoBrowse)
{
    ManualClockInstalled time;
    CancellationSource caller;
    // Because the caller was cancelled before the call, the source must never run and the answer
    // must be ready at once, with no timer scheduled.
    caller.cancel();
    bool started = false;
    auto probe = runLocalNetworkProbe(
        [&started](LocalNetworkEventSink) -> std::unique_ptr<LocalNetworkBrowse> {
            started = true;
            return nullptr;
        },
        3s, 600ms, caller.token());
    ASSERT_TRUE(probe.isReady());
    EXPECT_EQ(test::await(probe), PermissionStatus::unknown);
    EXPECT_FALSE(started);
    EXPECT_EQ(time.clock.pendingCount(), 0u);
}

TEST(LocalNetworkSocket, EveryErrnoOfASendMapsToAnEvent)
{
    struct Case {
        int errnum;
        Event event;
    };
    // EPERM and EACCES count as a policy refusal. EAGAIN and ENOBUFS are transient and map to
    // setup, so the probe keeps waiting. Every other errno listed is a failure not caused by
    // policy.
    const Case cases[] = {
        {EPERM, Event::failed(true)},         {EACCES, Event::failed(true)},
        // No way out for the question: nobody will ever answer it.
        {ENETUNREACH, Event::failed(false)},  {EHOSTUNREACH, Event::failed(false)},
        {ENETDOWN, Event::failed(false)},     {ENODEV, Event::failed(false)},
        {EADDRNOTAVAIL, Event::failed(false)}, {EAGAIN, Event::setup()},
        {ENOBUFS, Event::setup()},            {EMSGSIZE, Event::failed(false)},
        {EBADF, Event::failed(false)},        {EINVAL, Event::failed(false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errnum);
        EXPECT_EQ(eventForSocketError(c.errnum), c.event);
    }
}

TEST(LocalNetworkSocket, AReceiverOnLoopbackGetsTheServiceQuestionAndTheProbeGrants)
{
    test::UdpReceiver receiver;
    SystemPermissionBackend backend(QHostAddress::LocalHost, receiver.port());
    // Granted here means the send went through and nothing undid it within the 200 ms settle time.
    const PermissionStatus answer = test::await(backend.probeLocalNetwork(5s, 200ms));
    EXPECT_EQ(answer, PermissionStatus::granted);

    const auto datagram = receiver.take();
    ASSERT_TRUE(datagram.has_value());
    // Id 0, no flags, one question: PTR _ovix-permission._tcp.local, class IN.
    const QByteArray expected = QByteArray::fromHex("000000000001000000000000")
                                + "\x10_ovix-permission\x04_tcp\x05local" + QByteArray::fromHex("00000c0001");
    EXPECT_EQ(datagram->first.toHex(), expected.toHex());
    EXPECT_NE(datagram->second, 5353);
}

TEST(LocalNetworkSocket, ARefusedSendDeniesAndACancelledProbeClosesItsSocket)
{
    test::UdpReceiver receiver;
    SystemPermissionBackend refused(QHostAddress::LocalHost, receiver.port());
    // The denial comes from the EPERM alone; the probe does not wait out the 30 s time-out or the
    // 10 s settle time.
    refused.sendDatagram = [](int, const QByteArray &, const sockaddr_in &) { return EPERM; };
    EXPECT_EQ(test::await(refused.probeLocalNetwork(30s, 10s)), PermissionStatus::denied);

    SystemPermissionBackend backend(QHostAddress::LocalHost, receiver.port());
    int socket = -1;
    int fileFlags = 0;
    int descriptorFlags = 0;
    // Records the descriptor and its flags, then forwards to the real send so that the probe runs
    // on as usual.
    backend.sendDatagram = [&](int fd, const QByteArray &datagram, const sockaddr_in &to) {
        socket = fd;
        fileFlags = ::fcntl(fd, F_GETFL);
        descriptorFlags = ::fcntl(fd, F_GETFD);
        return LocalNetworkSocket::sendTo(fd, datagram, to);
    };
    CancellationSource caller;
    auto probe = backend.probeLocalNetwork(30s, 10s, caller.token());
    ASSERT_TRUE(test::waitUntil([&] { return socket >= 0; }));
    // Non-blocking means a send can never stall, and close-on-exec means programs started later do
    // not inherit the socket.
    EXPECT_TRUE(fileFlags & O_NONBLOCK);
    EXPECT_TRUE(descriptorFlags & FD_CLOEXEC);
    caller.cancel();
    // Cancelling resolves the probe at once, long before the 10 s settle time.
    ASSERT_TRUE(probe.isReady());
    EXPECT_EQ(test::await(probe), PermissionStatus::unknown);
    errno = 0;
    // EBADF from fcntl on the recorded descriptor shows that the probe closed its socket when it
    // was cancelled.
    EXPECT_EQ(::fcntl(socket, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(LocalNetworkSocket, TheQuestionRefusesNamesThatCannotBeEncoded)
{
    // DNS labels hold 1 to 63 bytes, so an empty label (two dots in a row) or a 64-byte label
    // yields empty bytes, while 63 bytes is still accepted.
    EXPECT_TRUE(LocalNetworkSocket::question("a..local").isEmpty());
    EXPECT_TRUE(LocalNetworkSocket::question(QByteArray(64, 'x') + ".local").isEmpty());
    EXPECT_FALSE(LocalNetworkSocket::question(QByteArray(63, 'x') + ".local").isEmpty());
}

TEST(NetworkSettings, TheDesktopsOwnPageComesBeforeTheEditorAndOnlyWhatIsOnPathStarts)
{
    const ProgramLaunch gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("network")}};
    const ProgramLaunch kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")}};
    const ProgramLaunch kde5{QStringLiteral("systemsettings5"), {QStringLiteral("kcm_networkmanagement")}};
    const ProgramLaunch editor{QStringLiteral("nm-connection-editor"), {}};
    struct Case {
        const char *desktop;
        QList<ProgramLaunch> candidates;
    };
    // The desktop value may hold several names separated by colons, and a GNOME entry anywhere
    // selects the GNOME page. KDE offers both systemsettings variants. An unknown or empty desktop
    // offers only the connection editor, which comes last in every case.
    const Case cases[] = {
        {"GNOME", {gnome, editor}},      {"ubuntu:GNOME", {gnome, editor}},
        {"GNOME-Classic:GNOME", {gnome, editor}}, {"KDE", {kde, kde5, editor}},
        {"XFCE", {editor}},              {"", {editor}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(networkSettingsCandidates(QString::fromUtf8(c.desktop)), c.candidates);
    }

    SystemPermissionBackend backend;
    QStringList onPath;
    QList<ProgramLaunch> started;
    backend.currentDesktop = [] { return QStringLiteral("KDE"); };
    backend.findProgram = [&onPath](const QString &name) {
        return onPath.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
    backend.startProgram = [&started](const ProgramLaunch &launch) {
        started << launch;
        return true;
    };
    // Nothing is on the path yet, so no candidate can start and both calls report failure.
    EXPECT_FALSE(backend.canOpenSystemSettings(PermissionItem::localNetwork));
    EXPECT_FALSE(backend.openSystemSettings(PermissionItem::localNetwork, {}));
    // The first KDE candidate is missing, so systemsettings5 is started through its resolved full
    // path, and the editor after it is never tried.
    onPath = {QStringLiteral("nm-connection-editor"), QStringLiteral("systemsettings5")};
    EXPECT_TRUE(backend.canOpenSystemSettings(PermissionItem::localNetwork));
    EXPECT_TRUE(backend.openSystemSettings(PermissionItem::localNetwork, {}));
    EXPECT_EQ(started, (QList<ProgramLaunch>{{QStringLiteral("/usr/bin/systemsettings5"), kde5.arguments}}));
}

} // namespace
