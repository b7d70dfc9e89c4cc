/*
 * Exercises the timing helpers through a ManualClock installed with Clock::install, so scheduled
 * jobs run only when a test calls advance. The tests check ManualClock ordering and cancelling,
 * DelayedTask replacement, cancel and owner lifetime, and postTo delivery across threads. The
 * SystemClock case installs nothing and waits on the real event loop instead.
 */
#include "Support/Clock.h"
#include "Support/DelayedTask.h"
#include "Support/MainThread.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <memory>
#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Installs a manual clock for one test and restores the default after it.
struct ManualClockScope {
    ManualClock clock;
    ManualClockScope() { Clock::install(&clock); }
    ~ManualClockScope() { Clock::install(nullptr); }
};

TEST(ManualClock, RunsDueJobsInOrderOfDueTimeAtTheirOwnInstant)
{
    ManualClockScope scope;
    std::vector<std::pair<int, Instant>> ran;
    const Instant start = scope.clock.now();
    scope.clock.schedule(20s, nullptr, [&] { ran.push_back({20, scope.clock.now()}); });
    scope.clock.schedule(5s, nullptr, [&] {
        ran.push_back({5, scope.clock.now()});
        // A job scheduled from a job runs in the same advance when due.
        scope.clock.schedule(1s, nullptr, [&] { ran.push_back({6, scope.clock.now()}); });
    });
    const auto cancelled = scope.clock.schedule(10s, nullptr, [&] { ran.push_back({10, scope.clock.now()}); });
    scope.clock.cancel(cancelled);

    // Advancing 19s runs the 5s job, then the 1s job it scheduled, which is due at 6s; each sees
    // now() equal to its own due time. The cancelled 10s job never runs and the 20s job stays
    // pending.
    scope.clock.advance(19s);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(5, start + 5s));
    EXPECT_EQ(ran[1], std::make_pair(6, start + 6s));
    // One more second reaches the 20s job, and nothing is left pending.
    scope.clock.advance(1s);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2].first, 20);
    EXPECT_EQ(scope.clock.pendingCount(), 0u);
}

TEST(DelayedTask, ReplacesCancelsAndNeverOutlivesItsOwner)
{
    ManualClockScope scope;
    int runs = 0;
    auto owner = std::make_unique<QObject>();
    DelayedTask task(owner.get());
    task.start(5s, [&] { runs += 1; });
    task.start(5s, [&] { runs += 10; }); // replaces the first
    EXPECT_TRUE(task.isPending());
    scope.clock.advance(5s);
    EXPECT_EQ(runs, 10);
    EXPECT_FALSE(task.isPending());

    task.start(1s, [&] { runs += 100; });
    task.cancel();
    scope.clock.advance(2s);
    EXPECT_EQ(runs, 10);

    {
        // The orphan's owner is destroyed before the job is due, so advancing past that time must
        // not run it and runs stays 10.
        DelayedTask orphan(owner.get());
        orphan.start(1s, [&] { runs += 1000; });
        owner.reset(); // the owner goes first
        scope.clock.advance(2s);
    }
    EXPECT_EQ(runs, 10);
}

TEST(SystemClock, FiresOnTheEventLoop)
{
    QObject owner;
    DelayedTask task(&owner);
    bool fired = false;
    task.start(10ms, [&] { fired = true; });
    EXPECT_TRUE(test::waitUntil([&] { return fired; }, 5000));
}

TEST(MainThread, PostedJobsRunOnTheContextThreadAndDieWithIt)
{
    auto context = std::make_unique<QObject>();
    QThread *ranOn = nullptr;
    bool dropped = true;
    // Posting from a plain std::thread must deliver the job on the context object's thread, which
    // here is the test's main thread.
    std::thread worker([&] {
        postTo(context.get(), [&] { ranOn = QThread::currentThread(); });
    });
    worker.join();
    EXPECT_TRUE(test::waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QThread::currentThread());

    postTo(context.get(), [&] { dropped = false; });
    // Destroying the context before the event loop runs drops the job still queued for it.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(isMainThread());
}

} // namespace
