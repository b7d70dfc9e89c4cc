#pragma once

#include "Permissions/LocalNetworkEvent.h"
#include "Permissions/PermissionItem.h"

#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"

#include <functional>
#include <memory>
#include <optional>

namespace ovix {

// One running source of local-network events; destroying it stops the source
// (the socket is closed), and nothing reaches the sink afterwards.
class LocalNetworkBrowse
{
public:
    virtual ~LocalNetworkBrowse() = default;
};

// Where a probe's events come from: it starts a browse whose events reach
// the sink on the main thread, in order. The sink may be called before the
// source returns, and it may destroy the browse from inside the call, so a
// browse calls it last and copies it first.
using LocalNetworkEventSink = std::function<void(LocalNetworkEvent)>;
using LocalNetworkEventSource = std::function<std::unique_ptr<LocalNetworkBrowse>(LocalNetworkEventSink)>;

// The decision table of the probe over the events of one browse. Pure.
class LocalNetworkConsumer
{
public:
    struct Reaction {
        // Set once the probe has its answer.
        std::optional<PermissionStatus> decision;
        // The first `ready`: the settle time starts now.
        bool startSettle = false;
    };

    Reaction handle(const LocalNetworkEvent &event);

private:
    bool m_settleStarted = false;
};

// Runs one browse until the consumer decides, `timeout` passes (unknown) or
// `cancel` fires (unknown). `granted` means that during `settle` after the
// first `ready` nothing refused or failed. Timers run on Clock::current();
// the browse, its timers and the cancellation hook all end with the call.
// Main thread only.
QCoro::Task<PermissionStatus> runLocalNetworkProbe(LocalNetworkEventSource source, Duration timeout, Duration settle,
                                                  CancellationToken cancel = {});

} // namespace ovix
