/*
 * Exercises the async support types with QCoro tasks driven by hand: cancellation sources linked
 * parent to child, a one-shot value that resumes its awaiter, a shared task awaited by several
 * callers, and a delay measured on a manual clock. Each test completes, cancels or advances from
 * the test body and checks readiness right after. Waiters must therefore resume during the
 * complete, cancel or advance call itself.
 */
#include "Support/Cancellation.h"
#include "Support/Delay.h"
#include "Support/OneShot.h"
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Installs the manual clock for one scope and removes it on destruction, so later tests see no
// leftover clock.
struct ManualClockInstalled {
    ManualClock clock;
    ManualClockInstalled() { Clock::install(&clock); }
    ~ManualClockInstalled() { Clock::install(nullptr); }
};

TEST(Cancellation, AChildStopsWithItsParentButNotTheOtherWay)
{
    CancellationSource parent;
    CancellationSource child(parent.token());
    CancellationSource sibling(parent.token());
    QStringList heard;
    auto onChild = child.token().subscribe([&] { heard << QStringLiteral("child"); });
    auto onParent = parent.token().subscribe([&] { heard << QStringLiteral("parent"); });
    {
        // The subscription handle ends with this scope, and the sibling's callback is never heard.
        auto dropped = sibling.token().subscribe([&] { heard << QStringLiteral("dropped"); });
    }

    child.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_FALSE(parent.isCancelled());
    parent.cancel();
    // A second cancel adds nothing: heard holds each name once, and the child's callback does not
    // run again when its parent is cancelled.
    parent.cancel();
    EXPECT_TRUE(sibling.isCancelled());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("child"), QStringLiteral("parent")}));

    // Subscribing to a cancelled token answers at once.
    bool late = false;
    auto onLate = sibling.token().subscribe([&] { late = true; });
    EXPECT_TRUE(late);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

QCoro::Task<int> awaitOneShot(OneShot<int> shot)
{
    co_return co_await shot + 1;
}

TEST(OneShot, ResumesItsWaiterWithTheValueOnce)
{
    OneShot<int> shot;
    // The OneShot is passed by value, yet completing this copy resumes the waiter, so copies share
    // one state.
    auto waiting = awaitOneShot(shot);
    EXPECT_FALSE(waiting.isReady());
    shot.complete(41);
    shot.completeIfPending(7); // a late racer changes nothing
    ASSERT_TRUE(waiting.isReady());
    EXPECT_EQ(QCoro::waitFor(waiting), 42);

    // Completed before anyone awaits: the waiter does not suspend.
    OneShot<int> early;
    early.complete(1);
    EXPECT_EQ(QCoro::waitFor(awaitOneShot(early)), 2);
}

QCoro::Task<int> countedWork(OneShot<int> gate, int *starts)
{
    ++*starts;
    co_return co_await gate;
}

QCoro::Task<int> join(SharedTask<int> shared)
{
    co_return co_await shared;
}

TEST(SharedTask, CallersJoinOneRunAndAllReceiveItsOutcome)
{
    OneShot<int> gate;
    int starts = 0;
    // starts counts how many times the work body ran; two joins must leave it at 1.
    SharedTask<int> shared = SharedTask<int>::start(countedWork(gate, &starts));
    auto first = join(shared);
    auto second = join(shared);
    EXPECT_FALSE(shared.isFinished());
    gate.complete(5);
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(first.isReady());
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(QCoro::waitFor(first), 5);
    EXPECT_EQ(QCoro::waitFor(second), 5);
    // A caller arriving after the end gets the same outcome without waiting.
    EXPECT_EQ(QCoro::waitFor(join(shared)), 5);
    EXPECT_TRUE(shared == shared);
    EXPECT_FALSE(shared == SharedTask<int>());
}

TEST(Delay, ElapsesOnTheInstalledClockOrEndsOnCancellation)
{
    ManualClockInstalled manual;
    auto elapsing = delayFor(20s);
    // 19 of the 20 seconds leave the delay pending; the next second completes it.
    manual.clock.advance(19s);
    EXPECT_FALSE(elapsing.isReady());
    manual.clock.advance(1s);
    ASSERT_TRUE(elapsing.isReady());
    EXPECT_EQ(QCoro::waitFor(elapsing), DelayOutcome::Elapsed);

    CancellationSource cancel;
    auto cancelled = delayFor(20s, cancel.token());
    cancel.cancel();
    ASSERT_TRUE(cancelled.isReady());
    EXPECT_EQ(QCoro::waitFor(cancelled), DelayOutcome::Cancelled);
    // Neither the elapsed delay nor the cancelled one leaves a timer registered on the clock.
    EXPECT_EQ(manual.clock.pendingCount(), 0u);
}

} // namespace
