#pragma once

#include "Permissions/PermissionItem.h"

#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"

#include <functional>

namespace ovix {

// The probes and openers the permission model calls; the system's in
// SystemPermissionBackend, scripted ones in tests. Main thread only. No
// probe fails: one that cannot decide answers `unknown`.
class PermissionBackend
{
public:
    // Called at most once, on the main thread, when what took an opening
    // gives up afterwards (the opener's exit status, the file manager's
    // error reply).
    using OpenFailure = std::function<void()>;

    virtual ~PermissionBackend() = default;

    // Synchronous: a few one-level folder listings.
    virtual PermissionStatus fullDiskAccessStatus() = 0;
    // Answers by `timeout` at the latest, and promptly with `unknown` once
    // `cancel` fires.
    virtual QCoro::Task<PermissionStatus> probeLocalNetwork(Duration timeout, Duration settle,
                                                            CancellationToken cancel = {}) = 0;
    // Whether openSystemSettings(item) would open anything at all, so a view
    // can leave out a button that would do nothing.
    virtual bool canOpenSystemSettings(PermissionItem item) const = 0;
    // Opens where the user changes the item's permission; false when nothing
    // took it, `failed` (may be empty) when what took it gave up. Never
    // waits for the opener.
    virtual bool openSystemSettings(PermissionItem item, OpenFailure failed) = 0;
};

} // namespace ovix
