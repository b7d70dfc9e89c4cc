/*
 * Keeps at most one scheduled job per task and remembers the clock it was scheduled on, so cancel
 * reaches that clock even after another one is installed.
 */
#include "Support/DelayedTask.h"

namespace ovix {

void DelayedTask::start(Duration delay, std::function<void()> job)
{
    cancel();
    m_clock = &Clock::current();
    m_id = m_clock->schedule(delay, m_owner, [this, job = std::move(job)] {
        // m_id is cleared before the job runs, so the job may call start again and isPending reads
        // false inside it.
        m_id = 0;
        job();
    });
}

void DelayedTask::cancel()
{
    if (m_id != 0 && m_clock)
        m_clock->cancel(m_id);
    m_id = 0;
}

} // namespace ovix
