/*
 * Waits on a one-shot that either the clock's timer or the cancellation token completes, whichever
 * comes first.
 */
#include "Support/Delay.h"

#include "Support/OneShot.h"

namespace ovix {

QCoro::Task<DelayOutcome> delayFor(Duration delay, CancellationToken cancel)
{
    OneShot<DelayOutcome> done;
    Clock &clock = Clock::current();
    // completeIfPending makes the later of the two completions a no-op, so a timer firing after
    // cancellation changes nothing.
    const Clock::TimerId timer = clock.schedule(delay, nullptr, [done] { done.completeIfPending(DelayOutcome::Elapsed); });
    auto registration = cancel.subscribe([done, &clock, timer] {
        // The pending timer is dropped before the one-shot completes, so its job does not run
        // later.
        clock.cancel(timer);
        done.completeIfPending(DelayOutcome::Cancelled);
    });
    co_return co_await done;
}

} // namespace ovix
