#pragma once

#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"

namespace ovix {

enum class DelayOutcome { Elapsed, Cancelled };

// Waits `delay` on the current Clock (a ManualClock in tests), or until
// `cancel` fires. Main thread only.
QCoro::Task<DelayOutcome> delayFor(Duration delay, CancellationToken cancel = {});

} // namespace ovix
