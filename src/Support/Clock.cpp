#include "Support/Clock.h"

#include <algorithm>
#include <climits>

#include <time.h>

namespace ovix {

namespace {
Clock *g_installed = nullptr;
}

Clock &Clock::current()
{
    static SystemClock system;
    return g_installed ? *g_installed : system;
}

void Clock::install(Clock *clock)
{
    g_installed = clock;
}

ContinuousClock::time_point ContinuousClock::now() noexcept
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

Instant SystemClock::now() const
{
    return ContinuousClock::now();
}

SystemClock::~SystemClock()
{
    for (auto &[id, timer] : m_pending)
        delete timer;
}

Clock::TimerId SystemClock::schedule(Duration delay, QObject *owner, std::function<void()> job)
{
    const TimerId id = m_next++;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(owner);
    const bool hasOwner = owner != nullptr;
    QObject::connect(timer, &QTimer::timeout, [this, id, timer, guard, hasOwner, job = std::move(job)] {
        // Out of the table before the job runs: it may schedule or cancel timers.
        m_pending.erase(id);
        timer->deleteLater();
        if (hasOwner && !guard)
            return;
        auto run = job;
        run();
    });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
    timer->start(int(std::clamp<long long>(ms, 0, INT32_MAX)));
    m_pending.emplace(id, timer);
    return id;
}

void SystemClock::cancel(TimerId id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // A timer still in the table is not the one emitting (a firing timer
    // leaves the table first), so it can go now rather than at the next
    // turn of a loop that may never come.
    QTimer *timer = it->second;
    m_pending.erase(it);
    delete timer;
}

Clock::TimerId ManualClock::schedule(Duration delay, QObject *owner, std::function<void()> job)
{
    const TimerId id = m_next++;
    m_jobs.emplace(id, Job{m_now + std::max(delay, Duration::zero()), id, owner, owner != nullptr, std::move(job)});
    return id;
}

void ManualClock::cancel(TimerId id)
{
    m_jobs.erase(id);
}

void ManualClock::advance(Duration by)
{
    const Instant end = m_now + by;
    for (;;) {
        auto next = m_jobs.end();
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
            if (it->second.due <= end && (next == m_jobs.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_jobs.end())
            break;
        Job job = std::move(next->second);
        m_jobs.erase(next);
        m_now = std::max(m_now, job.due);
        if (job.hasOwner && !job.owner)
            continue;
        job.run();
    }
    m_now = end;
}

} // namespace ovix
