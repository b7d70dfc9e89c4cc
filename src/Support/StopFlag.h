#pragma once

#include "Support/Cancellation.h"

#include <atomic>
#include <memory>

namespace ovix {

// A stop request that work on another thread can read: copies share one
// atomic flag. The main thread sets it, usually by following a
// CancellationToken (whose callbacks run on the main thread only); the
// worker reads it between slices of its work. A default flag is never set.
class StopFlag
{
public:
    StopFlag() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void stop() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isStopped() const { return m_flag->load(std::memory_order_relaxed); }

    // Sets the flag once `token` is cancelled (at once when it already is).
    // Main thread only; the flag stops following with the registration.
    [[nodiscard]] CancellationRegistration follow(const CancellationToken &token) const
    {
        return token.subscribe([flag = m_flag] { flag->store(true, std::memory_order_relaxed); });
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace ovix
