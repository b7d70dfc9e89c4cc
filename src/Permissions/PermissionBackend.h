#pragma once

#include "Permissions/PermissionItem.h"

#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"

namespace ovix {

// The probes and openers the permission model calls; the system's in
// SystemPermissionBackend, scripted ones in tests. Main thread only. No
// probe fails: one that cannot decide answers `unknown`.
class PermissionBackend
{
public:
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
    // opened.
    virtual bool openSystemSettings(PermissionItem item) = 0;
};

} // namespace ovix
