#include "Assistant/SecretRedactor.h"

#include "Support/MainThread.h"
#include "Support/OneShot.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ovix {

namespace {

// Workers that lose the race are not stopped. On a pool of their own they
// can only delay later redactions, never the rest of the program's work on
// Qt's global pool.
QThreadPool &redactionPool();

// A worker still running when the application ends would post its result
// into a torn-down event loop: the application waits for them first.
void waitForRedactions()
{
    redactionPool().waitForDone();
}

QThreadPool &redactionPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        pool.setExpiryTimeout(30000);
        qAddPostRoutine(waitForRedactions);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

// Named outside the anonymous namespace: the timed pass's coroutine frame
// holds one.
namespace redaction {

// The race between the worker and the timer: the first to claim it
// delivers, every later claim is refused. Claimed from the worker's thread
// and from the main thread.
struct RedactionGate {
    std::atomic<bool> claimed{false};
    bool claim() { return !claimed.exchange(true); }
};

} // namespace redaction

QCoro::Task<std::optional<SecretRedactor::Result>> SecretRedactor::redact(QString text, Duration timeout, Pass pass)
{
    auto gate = std::make_shared<redaction::RedactionGate>();
    const OneShot<std::optional<Result>> done;
    Clock *clock = &Clock::current();
    const Clock::TimerId timer = clock->schedule(timeout, nullptr, [gate, done] {
        if (gate->claim())
            done.complete(std::nullopt);
    });
    // Everything the worker uses is its own copy.
    redactionPool().start([text = std::move(text), pass = std::move(pass), gate, done, clock, timer] {
        Result result = pass(text);
        if (!gate->claim())
            return;
        postToMainThread([done, clock, timer, result = std::move(result)]() mutable {
            if (&Clock::current() == clock)
                clock->cancel(timer);
            done.complete(std::move(result));
        });
    });
    std::optional<Result> outcome = co_await done;
    co_return outcome;
}

} // namespace ovix
