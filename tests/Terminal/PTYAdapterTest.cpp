/*
 * Tests how the PTY adapter orders fed bytes, shell reports and forwarded output, and also covers
 * the prelude echo filter, window-size clamping, the response writer and a run against a real
 * bash. Most adapter tests go through Harness. Its feed function posts each fed run to the main
 * thread as a job, and every callback appends a Step, so feeds and the adapter's own queued jobs
 * land in one list in main-thread order. The OutputPath cases drive a fresh Harness from a script
 * of Actions under a manual clock. drainMainThread or Harness::drain has to run before steps are
 * compared, because nothing lands until posted events are processed.
 */
#include "Engine/LocalProcess.h"
#include "Engine/Widget/TerminalDelegate.h"
#include "Engine/Widget/TerminalWidget.h"
#include "Support/Clock.h"
#include "Support/MainThread.h"
#include "Terminal/PTYAdapter.h"
#include "Terminal/PTYResponseWriter.h"
#include "Terminal/PTYWindowSize.h"
#include "Terminal/PreludeEchoFilter.h"

#include "support/EventLoop.h"
#include "support/PtyShell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <time.h>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Every report this file builds carries this token, including the ones the real-shell test makes
// bash print.
const QByteArray kNonce = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// The bytes of a "command completed" report carrying `status`.
QByteArray report(int status)
{
    // An OSC sequence (ESC ] ... BEL) with semicolon-separated fields; report(4), for example,
    // ends in ";D;4" followed by the BEL byte.
    return "\x1b]777;OVIX;" + kNonce + ";D;" + QByteArray::number(status) + "\x07";
}

// A "command began" report: "ssh host" in "/" on host "h".
const QByteArray kBegan = "\x1b]777;OVIX;" + kNonce + ";B;c3NoIGhvc3Q=;Lw==;aA==\x07";

// The size is passed explicitly, so the copy takes exactly the filter's bytes and does not rely on
// a terminating NUL.
const QByteArray kClearLine(PreludeEchoFilter::clearLine.data(), qsizetype(PreludeEchoFilter::clearLine.size()));
// What a remote shell echoes of the activation line: three anchors.
const QByteArray kEchoLine = "stty -echo; eval \"$(printf x)\"; trap - INT\r\n";
// What the prelude prints once it has turned echo off.
const QByteArray kReadyMark(PreludeEchoFilter::readyMark.data(), qsizetype(PreludeEchoFilter::readyMark.size()));

// Runs the event loop for three pacing intervals, then sends posted events once more, so jobs
// posted during the last loop pass still run before the caller inspects the results.
void drainMainThread()
{
    // Jobs may queue further jobs, and forwarded output may wait out the
    // pacing interval on a timer: run the loop a few intervals long.
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (timer.elapsed() < 3 * PTYAdapter::kForwardInterval.count());
    QCoreApplication::sendPostedEvents();
}

// --- the adapter against a recording view -----------------------------------

// One thing that happened on the main thread, in the order the adapter queued
// it. A feed queues its own marker at the moment it happens, so feeds and
// queued jobs land in one list in the order they were made.
struct Step {
    // Fed is bytes handed to the view's feed function, Report is any event or prelude callback,
    // Output is the forwarded-output callback, and Mark is a label posted by the test itself.
    enum class Kind { Fed, Report, Output, Mark };
    Kind kind;
    QByteArray bytes;
    // The defaulted equality compares kind and bytes, which lets EXPECT_EQ compare whole step
    // lists.
    friend bool operator==(const Step &, const Step &) = default;
};

// gtest uses this to print failures. A run over 80 bytes shows its first and last 30 bytes around
// "...", so a 2000-byte run prints 63 characters before encoding. Percent-encoding makes escape
// bytes visible.
std::ostream &operator<<(std::ostream &out, const Step &step)
{
    // Indexed by int(kind), so this list must follow the order of Step::Kind.
    static const char *const names[] = {"Fed", "Report", "Output", "Mark"};
    QByteArray shown = step.bytes.size() > 80 ? step.bytes.left(30) + "..." + step.bytes.right(30) : step.bytes;
    return out << names[int(step.kind)] << "(" << step.bytes.size() << " bytes: " << shown.toPercentEncoding().constData()
               << ")";
}

Step fed(const QByteArray &bytes) { return {Step::Kind::Fed, bytes}; }
// The status becomes decimal text, so reported(4) compares equal to a Report step holding "4".
Step reported(int status) { return {Step::Kind::Report, QByteArray::number(status)}; }
// The began, echoed and ready steps share the Report kind but carry fixed labels, so their order
// among reports is checked too.
Step began() { return {Step::Kind::Report, "began"}; }
Step echoed() { return {Step::Kind::Report, "prelude echoed"}; }
Step ready() { return {Step::Kind::Report, "prelude ready"}; }
Step output(const QByteArray &bytes) { return {Step::Kind::Output, bytes}; }
Step mark(const char *label) { return {Step::Kind::Mark, label}; }

// While this scope lives, the manual clock is the installed Clock, and it moves only when
// advanced. Destruction uninstalls it.
struct ManualClockScope {
    ManualClock clock;
    ManualClockScope() { Clock::install(&clock); }
    ~ManualClockScope() { Clock::install(nullptr); }
};

class Harness
{
public:
    Harness()
    {
        PTYAdapter::Callbacks callbacks;
        // Each events call must bring exactly one event with a timestamp. A completed event
        // becomes reported(status), a began event becomes began(), and anything else fails the
        // test.
        callbacks.events = [this](const std::vector<ShellEvent> &events) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(events.front().observedAt.has_value());
            if (const auto *completed = std::get_if<ShellEvent::Completed>(&events.front().kind))
                add(reported(completed->status));
            else if (std::holds_alternative<ShellEvent::Began>(events.front().kind))
                add(began());
            else
                ADD_FAILURE() << "unexpected report";
        };
        callbacks.output = [this](const QByteArray &bytes) { add(output(bytes)); };
        callbacks.preludeEchoed = [this] { add(echoed()); };
        callbacks.preludeReady = [this] { add(ready()); };
        // The feed function posts its own job to the context instead of appending directly. Its
        // step therefore lands where a feed would run on the main thread, relative to the jobs the
        // adapter posts.
        adapter = std::make_unique<PTYAdapter>(
            [this](const char *data, std::size_t length) {
                const QByteArray bytes(data, qsizetype(length));
                postTo(&context, [this, bytes] { add(fed(bytes)); });
            },
            &context, callbacks);
    }

    // Takes steps from feeds and from callbacks alike.
    void add(const Step &step)
    {
        // Runs of fed bytes are one step: how the parser cuts runs is its business.
        if (step.kind == Step::Kind::Fed && !steps.empty() && steps.back().kind == Step::Kind::Fed)
            steps.back().bytes += step.bytes;
        else
            steps.push_back(step);
    }

    // Hands bytes to the adapter the way the reading thread would.
    void chunk(const QByteArray &bytes) { adapter->processOutput(bytes.constData(), std::size_t(bytes.size())); }
    // Runs the main thread until forwarded output waiting out its pacing
    // timer has arrived too, however late a loaded machine fires it.
    void drain()
    {
        drainMainThread();
        QElapsedTimer timer;
        timer.start();
        // The adapter can be null after a DestroyAdapter action. The 10-second cap makes a stuck
        // adapter fail the comparison instead of hanging the test.
        while (adapter && adapter->hasUndeliveredOutput() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents();
        }
        drainMainThread();
    }
    void markNow(const char *label)
    {
        // Only the pointer is captured, so the label must outlive the posted job.
        postTo(&context, [this, label] { add(mark(label)); });
    }

    // The adapter is declared after context and steps, so it is destroyed first while both are
    // still alive.
    QObject context;
    std::vector<Step> steps;
    std::unique_ptr<PTYAdapter> adapter;
};

// A script run against a fresh adapter on the main thread, which stands in
// for the reading thread here: only the order of feeds and jobs matters.
struct Action {
    // Each kind maps to one call in the OutputPath test's switch.
    enum class Kind { Chunk, Forward, Hold, Advance, Mark, ReleaseHeld, DestroyAdapter };
    Kind kind;
    QByteArray bytes;
    // Read only by Hold and Advance.
    std::chrono::seconds seconds{};
};

Action chunk(const QByteArray &bytes) { return {Action::Kind::Chunk, bytes}; }
Action forwarding() { return {Action::Kind::Forward, {}}; }
Action hold(std::chrono::seconds timeout) { return {Action::Kind::Hold, {}, timeout}; }
Action advance(std::chrono::seconds by) { return {Action::Kind::Advance, {}, by}; }
Action marker(const char *label) { return {Action::Kind::Mark, label}; }
Action releaseHeld() { return {Action::Kind::ReleaseHeld, {}}; }
Action destroyAdapter() { return {Action::Kind::DestroyAdapter, {}}; }

struct OutputPathCase {
    const char *name;
    std::vector<Action> script;
    std::vector<Step> expected;
};

// Cycles through a to z, so counting(28) is the alphabet followed by "ab", and any cut shows which
// offset it starts at.
QByteArray counting(int length)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

std::vector<OutputPathCase> outputPathCases()
{
    const QByteArray twoThousand = counting(2000);
    // 300 bytes of a followed by 300 of b: the queued job keeps the newest 512 bytes, which are
    // the last 212 a's (512 - 300) plus all 300 b's.
    const QByteArray a300(300, 'a');
    const QByteArray b300(300, 'b');
    // Exactly kHeldMaximum bytes. Holding this much still holds, while one more byte in front of
    // it (kEchoLine) releases everything at once.
    const QByteArray capFull(PTYAdapter::kHeldMaximum, 'x');
    // Fed steps show what reached the view, and Output steps show what was forwarded. A hold
    // leaves a chunk unfed until a report, a timer, a release or destruction lets it go. A report
    // releases held bytes with the first echo line replaced by kClearLine, while the timer, the
    // cap and teardown release them unchanged. Echoed and ready are told once each, as soon as
    // they are seen, even while the bytes stay held.
    return {
        {"twoReportsWithTextBetween",
         {chunk("before" + report(1) + "between" + report(2) + "after")},
         {fed("before" + report(1)), reported(1), fed("between" + report(2)), reported(2), fed("after")}},
        {"withoutForwardingOutputIsOnlyFed", {chunk(twoThousand)}, {fed(twoThousand)}},
        {"twoThousandBytesBecomeOneJobOfTheLast512",
         {forwarding(), chunk(twoThousand)},
         {fed(twoThousand), output(twoThousand.right(512))}},
        {"queuedOutputJobAbsorbsLaterChunks",
         {forwarding(), chunk(a300), chunk(b300)},
         {fed(a300), output(a300.right(212) + b300), fed(b300)}},
        {"forwardedBytesArriveOnTheirSideOfAReport",
         {forwarding(), chunk("ab" + report(4) + "cd")},
         {fed("ab" + report(4)), output("ab" + report(4)), reported(4), fed("cd"), output("cd")}},
        {"aCommandsStartForwardsWhatFollowsAtOnce",
         {chunk("typed" + kBegan + "servidor:~$ ")},
         {fed("typed" + kBegan), began(), fed("servidor:~$ "), output("servidor:~$ ")}},
        {"reportReleasesHoldWithEchoLineCleared",
         {chunk("earlier\r\n"), hold(6s), chunk(kEchoLine), chunk("host$ "), chunk(report(0)), chunk("typed")},
         {fed("earlier\r\n"), echoed(), fed(kClearLine + "host$ " + report(0)), reported(0), fed("typed")}},
        {"echoAndReportInOneChunk",
         {hold(6s), chunk("x\r\n" + kEchoLine + "host$ " + report(0))},
         {echoed(), fed("x\r\n" + kClearLine + "host$ " + report(0)), reported(0)}},
        {"theEchoComingBackIsToldOnceWhileHeld",
         {hold(6s), chunk("x\r\n" + kEchoLine.left(10)), marker("half"), chunk(kEchoLine.mid(10) + kEchoLine),
          advance(6s)},
         {mark("half"), echoed(), fed("x\r\n" + kEchoLine + kEchoLine)}},
        {"theReadyMarkIsToldOnceHoweverItIsSplit",
         {hold(6s), chunk(kEchoLine + kReadyMark.left(7)), marker("half"), chunk(kReadyMark.mid(7) + kReadyMark),
          chunk(report(0))},
         {echoed(), mark("half"), ready(), fed(kClearLine + kReadyMark + kReadyMark + report(0)), reported(0)}},
        {"twoAnchorsAreNotAnEcho",
         {hold(6s), chunk("read x; eval y\r\n"), chunk("host$ " + report(0))},
         {fed("read x; eval y\r\nhost$ " + report(0)), reported(0)}},
        {"timerReleasesHeldOutputUnchanged",
         {hold(6s), chunk(kEchoLine + "host$ "), advance(5s), marker("5s"), advance(1s), marker("6s"), chunk("later")},
         {echoed(), mark("5s"), fed(kEchoLine + "host$ "), mark("6s"), fed("later")}},
        {"secondHoldMakesFirstTimerInert",
         {hold(6s), chunk("first\r\n"), advance(3s), hold(6s), chunk("second\r\n"), advance(3s), marker("first timer"),
          advance(3s), marker("second timer")},
         {mark("first timer"), fed("second\r\n"), mark("second timer")}},
        {"holdingUpToTheCapKeepsHolding",
         {hold(6s), chunk(capFull), marker("at cap"), advance(6s)},
         {mark("at cap"), fed(capFull)}},
        {"passingTheCapReleasesAtOnceUnchanged",
         {hold(6s), chunk(kEchoLine + capFull), marker("past cap"), chunk("next"), advance(6s)},
         {echoed(), fed(kEchoLine + capFull), mark("past cap"), fed("next")}},
        {"teardownReleasesHeldOutputUnchanged",
         {hold(6s), chunk(kEchoLine + "host$ "), marker("teardown"), releaseHeld(), chunk("after"), advance(6s)},
         {echoed(), mark("teardown"), fed(kEchoLine + "host$ " + "after")}},
        {"destroyedAdapterReleasesHeldOutputAndItsTimerDoesNothing",
         {hold(6s), chunk(kEchoLine + "host$ "), marker("teardown"), destroyAdapter(), advance(6s)},
         {echoed(), mark("teardown"), fed(kEchoLine + "host$ ")}},
    };
}

class OutputPath : public ::testing::TestWithParam<OutputPathCase>
{
};

TEST_P(OutputPath, FeedsAndQueuesInStreamOrder)
{
    // Declared first, so the manual clock is installed before the harness and its adapter exist,
    // and is removed only after they are gone.
    ManualClockScope clock;
    Harness harness;
    for (const Action &action : GetParam().script) {
        switch (action.kind) {
        case Action::Kind::Chunk: harness.chunk(action.bytes); break;
        case Action::Kind::Forward: harness.adapter->setForwardsOutput(true); break;
        case Action::Kind::Hold: harness.adapter->holdPreludeEcho(action.seconds); break;
        case Action::Kind::Advance: clock.clock.advance(action.seconds); break;
        case Action::Kind::Mark: harness.markNow(action.bytes.constData()); break;
        case Action::Kind::ReleaseHeld: harness.adapter->releaseHeldOutput(); break;
        // The harness and its context stay alive, so a later advance shows whether the dead
        // adapter's timer still does anything.
        case Action::Kind::DestroyAdapter: harness.adapter.reset(); break;
        }
        if (action.kind == Action::Kind::Mark)
            drainMainThread(); // a label must stay valid until its job ran
    }
    // Forwarded output can wait on a pacing timer, so the longer drain is used before comparing.
    harness.drain();
    EXPECT_EQ(harness.steps, GetParam().expected);
    if (harness.adapter) {
        // Holding with no pending timer would mean nothing is left to release the held bytes.
        EXPECT_FALSE(harness.adapter->isHoldingOutput() && clock.clock.pendingCount() == 0)
            << "a hold without a timer would keep output forever";
    }
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(PTYAdapter, OutputPath, ::testing::ValuesIn(outputPathCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Output right behind a delivery waits out the pacing interval; a report in
// the meantime hands that waiting batch on first, so order holds.
TEST(PTYAdapter, PacedOutputStillArrivesBeforeTheReportBehindIt)
{
    Harness harness;
    harness.adapter->setForwardsOutput(true);
    harness.chunk("ab");
    // Runs the feed and delivers "ab", which starts the pacing interval for whatever output
    // follows.
    QCoreApplication::sendPostedEvents();
    harness.chunk("cd");
    QCoreApplication::sendPostedEvents(); // its job now waits, unless this machine stalled
    // The report arrives while "cd" may still be waiting, so the waiting batch is handed on
    // together with the bytes up to the report.
    harness.chunk("ef" + report(4) + "gh");
    harness.drain();
    const QByteArray before = "ef" + report(4);
    const std::vector<Step> paced{fed("ab"),           output("ab"), fed("cd" + before), output("cd" + before),
                                  reported(4),         fed("gh"),    output("gh")};
    // A machine that stalled past the interval hands "cd" on by itself.
    const std::vector<Step> stalled{fed("ab"),     output("ab"), fed("cd"), output("cd"), fed(before),
                                    output(before), reported(4),  fed("gh"), output("gh")};
    // Both orders keep every output ahead of the report that follows it, which is what this test
    // checks.
    EXPECT_TRUE(harness.steps == paced || harness.steps == stalled) << ::testing::PrintToString(harness.steps);
}

// The main thread turns forwarding off from its own, older view of the
// session (the prompt before the command): a command start this thread has
// already seen keeps it on, so the remote prompt right behind it still
// reaches the session.
TEST(PTYAdapter, AStartNotYetHandledKeepsForwardingOn)
{
    Harness harness;
    harness.chunk("typed" + kBegan);
    // The "began" job is still queued at this point, so this request comes from the main thread's
    // view of things before the command started.
    harness.adapter->setForwardsOutput(false);
    harness.chunk("servidor:~$ ");
    drainMainThread();
    EXPECT_EQ(harness.steps, (std::vector<Step>{fed("typed" + kBegan), began(), fed("servidor:~$ "),
                                                output("servidor:~$ ")}));
    // Once the start is handled, the main thread's word holds again.
    harness.adapter->setForwardsOutput(false);
    harness.chunk("later");
    drainMainThread();
    EXPECT_EQ(harness.steps.back(), fed("later"));
}

TEST(PTYAdapter, QueuedOutputStillDeliversAfterForwardingStopsAndNeverAfterTheContextIsGone)
{
    Harness harness;
    harness.adapter->setForwardsOutput(true);
    harness.chunk("tail");
    // "tail" already has a queued job, and turning forwarding off does not withdraw it.
    harness.adapter->setForwardsOutput(false);
    harness.chunk("unforwarded");
    drainMainThread();
    EXPECT_EQ(harness.steps, (std::vector<Step>{fed("tail"), output("tail"), fed("unforwarded")}));

    // Jobs queued for a session that is gone do nothing.
    auto context = std::make_unique<QObject>();
    int calls = 0;
    PTYAdapter::Callbacks callbacks;
    callbacks.events = [&](const std::vector<ShellEvent> &) { ++calls; };
    callbacks.output = [&](const QByteArray &) { ++calls; };
    callbacks.terminated = [&](std::optional<std::int32_t>) { ++calls; };
    // A second adapter with its own context, whose callbacks only count calls.
    PTYAdapter orphan([](const char *, std::size_t) {}, context.get(), callbacks);
    orphan.setForwardsOutput(true);
    const QByteArray bytes = "x" + report(1);
    orphan.processOutput(bytes.constData(), std::size_t(bytes.size()));
    orphan.processTerminated(0);
    // The context is destroyed before any queued job runs, so the report, output and termination
    // jobs must all do nothing.
    context.reset();
    drainMainThread();
    EXPECT_EQ(calls, 0);
}

TEST(PTYAdapter, EndAndStartFailureArriveOnTheMainThreadAfterEarlierReports)
{
    Harness harness;
    std::vector<QString> ends;
    PTYAdapter::Callbacks callbacks;
    callbacks.events = [&](const std::vector<ShellEvent> &) { ends.push_back("report"); };
    callbacks.terminated = [&](std::optional<std::int32_t> code) {
        ends.push_back(code ? "code " + QString::number(*code) : QStringLiteral("signal"));
    };
    callbacks.failed = [&](const QString &text) { ends.push_back("failed: " + text); };
    // Uses the harness's context, so its jobs run when the main thread drains.
    PTYAdapter adapter([](const char *, std::size_t) {}, &harness.context, callbacks);
    const QByteArray bytes = report(7);
    adapter.processOutput(bytes.constData(), std::size_t(bytes.size()));
    // A code of 3 should arrive as "code 3", and std::nullopt as "signal", each in call order
    // after the earlier report.
    adapter.processTerminated(3);
    adapter.processTerminated(std::nullopt);
    adapter.processFailedToStart({2, QStringLiteral("No such file or directory")});
    EXPECT_TRUE(ends.empty()) << "nothing is called before the main thread runs its jobs";
    drainMainThread();
    EXPECT_EQ(ends, (std::vector<QString>{"report", "code 3", "signal", "failed: No such file or directory"}));
}

// A report's time keeps counting across a suspend. The test runs itself
// again in a time namespace whose boot clock is a day ahead of its monotonic
// clock, as after a day of suspend: the stamp follows the boot clock, as the
// session's own clock does.
TEST(PTYAdapter, ReportsAreStampedOnAClockThatCountsSuspendedTime)
{
    // The parent run checks for support and re-runs this one test in a child, and the child does
    // the actual check.
    if (!qEnvironmentVariableIsSet("OVIX_SUSPENDED_CHILD")) {
        const QString unshare = QStringLiteral("/usr/bin/unshare");
        // A probe with a one-second boot offset: a nonzero exit means unshare or time namespaces
        // are missing, so the test is skipped.
        if (QProcess::execute(unshare, {QStringLiteral("--time"), QStringLiteral("--boottime"), QStringLiteral("1"),
                                        QStringLiteral("/bin/true")})
            != 0)
            GTEST_SKIP() << "no time namespaces here";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OVIX_SUSPENDED_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString self = QStringLiteral("PTYAdapter.ReportsAreStampedOnAClockThatCountsSuspendedTime");
        // Runs only this test again with the boot clock 86400 seconds ahead of the monotonic
        // clock.
        child.start(unshare, {QStringLiteral("--time"), QStringLiteral("--boottime"), QStringLiteral("86400"),
                              QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + self});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray log = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << log.constData();
        // Requires the child to have actually run and passed one test, not to have matched none or
        // skipped.
        EXPECT_TRUE(log.contains("[  PASSED  ] 1 test")) << log.constData();
        return;
    }
    // Reads CLOCK_BOOTTIME, which counts suspended time, as an Instant.
    const auto bootNow = [] {
        timespec now {};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return Instant(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    };
    std::optional<Instant> stamped;
    QObject context;
    PTYAdapter::Callbacks callbacks;
    callbacks.events = [&](const std::vector<ShellEvent> &events) { stamped = events.front().observedAt; };
    PTYAdapter adapter([](const char *, std::size_t) {}, &context, callbacks);
    // The stamp and SystemClock's reading must both fall between two boot-clock readings. A stamp
    // taken on the monotonic clock would be a day early here and fail the first bound.
    const Instant before = bootNow();
    const QByteArray bytes = report(0);
    adapter.processOutput(bytes.constData(), std::size_t(bytes.size()));
    const Instant systemNow = SystemClock().now();
    const Instant after = bootNow();
    drainMainThread();
    ASSERT_TRUE(stamped);
    EXPECT_LE(before, *stamped);
    EXPECT_LE(*stamped, after);
    EXPECT_LE(before, systemNow);
    EXPECT_LE(systemNow, after);
}

// --- the echo filter ----------------------------------------------------------

TEST(PreludeEchoFilter, ReleasesHeldBytesWithOnlyTheFirstEchoLineCleared)
{
    struct Case {
        const char *name;
        QByteArray held;
        QByteArray released;
    };
    // A line the filter takes as an echo, as the expected results below show.
    const QByteArray echo = "__ovix_x; unset y; esac\r\n";
    // Only the first echo line is cleared. The whole line is replaced from the last line feed
    // before it through its own line feed: in "a\np\r" + echo + "b", the "p\r" goes with the echo
    // and "a\n" and "b" stay. Lines without enough anchors, with anchors in the wrong case, with
    // anchors spread over lines, or with no closing line feed are released unchanged.
    const Case cases[] = {
        {"empty", "", ""},
        {"echoInTheMiddle", "a\r\n" + echo + "b$ ", "a\r\n" + kClearLine + "b$ "},
        {"onlyTheFirstOfTwo", echo + echo, kClearLine + echo},
        {"carriageReturnsInsideGoWithTheLine", "a\np\r" + echo + "b", "a\n" + kClearLine + "b"},
        {"twoAnchors", "read a; eval b\r\n$ ", "read a; eval b\r\n$ "},
        {"oneAnchorThreeTimes", "eval eval eval\n", "eval eval eval\n"},
        {"anchorsAreCaseSensitive", "STTY; READ; EVAL\n", "STTY; READ; EVAL\n"},
        {"anchorsSplitAcrossLines", "stty read\neval\n", "stty read\neval\n"},
        {"echoWithoutLineFeedIsNotALine", "x\n" + echo.chopped(1), "x\n" + echo.chopped(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A filter built from the held bytes returns what would be released.
        EXPECT_EQ(PreludeEchoFilter{c.held}.released(), c.released);
    }
}

// --- window size and response writer ----------------------------------------

TEST(PTYWindowSize, ClampsCellsAndPixels)
{
    struct Case {
        int cols;
        int rows;
        std::optional<QSize> cell;
        PTYWindowSize expected;
        // The device-pixel ratio applied to the cell size. It defaults to 1.0, so the first cases
        // need not give it.
        double scale = 1.0;
    };
    // Columns and rows are clamped to 1 through 65535. Pixels are the count times the cell size
    // times the scale, capped at 65535: for example 10000 by 10 px is 100000, which gives 65535. A
    // nonpositive cell side, a missing cell size or a zero scale gives zero pixels. With a scale
    // of 1.5, 3 cells of 7 px come to 31.5 and become 32, and 15 px comes to 22.5 and becomes 23.
    const Case cases[] = {
        {0, -3, std::nullopt, {1, 1, 0, 0}},
        {200, 50, QSize(8, 16), {200, 50, 1600, 800}},
        {10000, 10, QSize(10, 20), {10000, 10, 65535, 200}},
        {80, 24, QSize(0, 16), {80, 24, 0, 0}},
        {80, 24, QSize(8, -1), {80, 24, 0, 0}},
        {70000, 65536, std::nullopt, {65535, 65535, 0, 0}},
        {65535, 65535, QSize(INT_MAX, INT_MAX), {65535, 65535, 65535, 65535}},
        {1, 1, QSize(1, 1), {1, 1, 1, 1}},
        // Device pixels: the ratio scales the cells, rounded once per side.
        {80, 24, QSize(8, 16), {80, 24, 1280, 768}, 2.0},
        {80, 24, QSize(9, 17), {80, 24, 900, 510}, 1.25},
        {3, 1, QSize(7, 15), {3, 1, 32, 23}, 1.5},
        {5000, 10, QSize(10, 20), {5000, 10, 65535, 400}, 2.0},
        {80, 24, QSize(8, 16), {80, 24, 0, 0}, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " at " << c.scale);
        const PTYWindowSize size = PTYWindowSize::clamped(c.cols, c.rows, c.cell, c.scale);
        EXPECT_EQ(size, c.expected);
        // Converting to the engine's form and back must give the same size.
        EXPECT_EQ(PTYWindowSize::fromEngine(size.toEngine()), size);
    }
}

class SendRecorder : public engine::TerminalDelegate
{
public:
    // Replies the writer declines must reach send on the main thread.
    void send(const QByteArray &bytes) override
    {
        EXPECT_TRUE(isMainThread());
        sent += bytes;
    }
    QByteArray sent;
};

TEST(PTYResponseWriter, WritesRepliesToTheChildExceptCarriageReturnsAndAfterTheProcessIsGone)
{
    test::PtyRecorder recorder;
    QTemporaryDir home;
    auto process = std::make_shared<engine::LocalProcess>(&recorder, nullptr);
    // start reports an error as a truthy value, so false means the shell is running.
    ASSERT_FALSE(process->start(test::PtyShell::request(test::ShellKind::Bash, home.path())));
    ASSERT_TRUE(recorder.waitForOutput(test::PtyShell::kPrompt));
    const PTYResponseWriter writer(process);

    // The shell runs what it is given, so what it prints proves what arrived.
    EXPECT_FALSE(writer.write("echo declined-$((6*7))\r"));
    EXPECT_TRUE(writer.write("echo written-$((6*7))\n"));
    const auto written = recorder.waitForOutput("written-42");
    ASSERT_TRUE(written);
    // Checked only after written-42 appeared. Had the earlier line reached the shell, its output
    // would have come first.
    EXPECT_FALSE(recorder.output().contains("declined-42"));

    // Once the last owner drops the process, the writer refuses to write.
    process.reset();
    EXPECT_FALSE(writer.write("echo late\n"));
}

TEST(PTYResponseWriter, DeclinedReplyReachesTheViewsSendPathOnTheMainThread)
{
    engine::TerminalWidget view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SendRecorder delegate;
    view.setDelegate(&delegate);
    // Never started, and released right after the writer takes it, so every write through this
    // writer is refused.
    auto process = std::make_shared<engine::LocalProcess>(nullptr, nullptr);
    auto writer = std::make_shared<PTYResponseWriter>(process);
    process.reset();
    // The view's response writer reports whether the reply was written. A refusal sends the reply
    // down the delegate's send path instead.
    view.setResponseWriter([writer](const QByteArray &reply) { return writer->write(reply); });

    // Standard device status request. The "OK" answer is ESC [ 0 n.
    view.feed("\x1b[5n"); // device status report: the answer is "OK"
    // Waits, because the reply may reach the delegate through a queued job.
    EXPECT_TRUE(test::waitUntil([&] { return !delegate.sent.isEmpty(); }));
    EXPECT_EQ(delegate.sent, QByteArray("\x1b[0n"));
}

// --- the whole path with a real shell ------------------------------------------

TEST(PTYAdapter, RealBashReportsArriveInOrderAfterTheirBytesWereFed)
{
    struct Arrival {
        int status;
        // How many bytes had been fed when the report's callback ran.
        qsizetype fedSoFar;
        bool onMainThread;
        bool stamped;
    };
    QObject context;
    // The feed function runs on the reading thread while callbacks on the main thread read
    // fedBytes, so both go through this mutex.
    std::mutex mutex;
    QByteArray fedBytes;
    std::vector<Arrival> arrivals;
    // The outer optional is set on termination. The inner one holds the exit code, or nothing when
    // the process ended by a signal.
    std::optional<std::optional<std::int32_t>> ended;
    auto fedCopy = [&] {
        std::lock_guard lock(mutex);
        return fedBytes;
    };

    PTYAdapter::Callbacks callbacks;
    callbacks.events = [&](const std::vector<ShellEvent> &events) {
        ASSERT_EQ(events.size(), 1u);
        const auto *completed = std::get_if<ShellEvent::Completed>(&events.front().kind);
        ASSERT_NE(completed, nullptr);
        arrivals.push_back({completed->status, fedCopy().size(), isMainThread(), events.front().observedAt.has_value()});
    };
    callbacks.terminated = [&](std::optional<std::int32_t> code) {
        EXPECT_TRUE(isMainThread());
        ended = code;
    };
    PTYAdapter adapter(
        [&](const char *data, std::size_t length) {
            std::lock_guard lock(mutex);
            fedBytes.append(data, qsizetype(length));
        },
        &context, callbacks);
    // stty size prints rows then columns, so the check below looks for "30 100".
    adapter.setWindowSize(PTYWindowSize::clamped(100, 30));

    QTemporaryDir home;
    auto process = std::make_unique<engine::LocalProcess>(&adapter, &context, true);
    ASSERT_FALSE(process->start(test::PtyShell::request(test::ShellKind::Bash, home.path())));
    ASSERT_TRUE(test::waitUntil([&] { return fedCopy().contains(test::PtyShell::kPrompt); }));

    process->write("stty size\n");
    ASSERT_TRUE(test::waitUntil([&] { return fedCopy().contains("30 100"); }));

    constexpr int kReports = 40;
    // Bash prints line-i followed by a report with status i for i from 1 to 40, then exits with 3.
    // The escaped backslashes reach printf as \e and \a.
    process->write("for i in $(seq 1 " + QByteArray::number(kReports) + "); do printf 'line-%d\\e]777;OVIX;%s;D;%d\\a' $i "
                   + kNonce + " $i; done; exit 3\n");
    ASSERT_TRUE(test::waitUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, std::optional<std::int32_t>(3));

    // Forty reports in, forty arrivals out, in the same order.
    ASSERT_EQ(int(arrivals.size()), kReports);
    const QByteArray all = fedCopy();
    for (int i = 0; i < kReports; ++i) {
        SCOPED_TRACE(i);
        const int status = i + 1;
        EXPECT_EQ(arrivals[i].status, status);
        EXPECT_TRUE(arrivals[i].onMainThread);
        EXPECT_TRUE(arrivals[i].stamped);
        // The report's own bytes, and the line before them, were in the view
        // before the report reached the main thread.
        const QByteArray expectedTail = "line-" + QByteArray::number(status) + report(status);
        // fedSoFar is measured inside the report callback, so this proves the report's bytes and
        // the line before them were fed first.
        EXPECT_TRUE(all.left(arrivals[i].fedSoFar).contains(expectedTail));
    }
}

} // namespace
