#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ovix {

// CLOCK_BOOTTIME: monotonic like steady_clock, but it keeps counting while
// the machine is suspended, so a time measured across a suspend is the time
// that really passed.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

using Duration = ContinuousClock::duration;
using Instant = ContinuousClock::time_point;

// The source of time for every timer of the models. The default runs on the
// Qt event loop; tests install a ManualClock so that long timers run at once.
class Clock
{
public:
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Calls `job` on the main thread after `delay`, unless cancelled or
    // `owner` is gone by then.
    virtual TimerId schedule(Duration delay, QObject *owner, std::function<void()> job) = 0;
    virtual void cancel(TimerId id) = 0;

    static Clock &current();
    // Replaces the clock for the whole process; nullptr restores the default.
    static void install(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    Instant now() const override;
    TimerId schedule(Duration delay, QObject *owner, std::function<void()> job) override;
    void cancel(TimerId id) override;

    ~SystemClock() override;

private:
    TimerId m_next = 1;
    std::map<TimerId, QTimer *> m_pending;
};

// A clock that only moves when told to: `advance` runs every job that falls
// due, in order of due time, each at its own instant.
class ManualClock final : public Clock
{
public:
    Instant now() const override { return m_now; }
    TimerId schedule(Duration delay, QObject *owner, std::function<void()> job) override;
    void cancel(TimerId id) override;
    void advance(Duration by);
    std::size_t pendingCount() const { return m_jobs.size(); }

private:
    struct Job {
        Instant due;
        TimerId id;
        QPointer<QObject> owner;
        bool hasOwner;
        std::function<void()> run;
    };
    Instant m_now{};
    TimerId m_next = 1;
    std::map<TimerId, Job> m_jobs;
};

} // namespace ovix
