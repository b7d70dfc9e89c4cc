/*
 * Turns a stream of local-network events into one permission answer. runLocalNetworkProbe owns a
 * shared ProbeState, starts the event source and a time-out, and awaits the state's one-shot
 * decision. Each event goes through deliverProbeEvent to the consumer, whose reaction may start
 * the settle timer or decide the answer. The time-out, a cancellation, a decisive event or the
 * settle timer ends the wait, and everything is torn down after it. Callbacks hold weak pointers,
 * so an event or timer that arrives after teardown does nothing.
 */
#include "Permissions/LocalNetworkProbe.h"

#include "Support/OneShot.h"

namespace ovix {

LocalNetworkConsumer::Reaction LocalNetworkConsumer::handle(const LocalNetworkEvent &event)
{
    using Kind = LocalNetworkEvent::Kind;
    switch (event.kind) {
    case Kind::waiting:
        if (event.policyDenied)
            return {PermissionStatus::denied, false};
        return {};
    case Kind::failed:
        return {event.policyDenied ? PermissionStatus::denied : PermissionStatus::unknown, false};
    case Kind::setup:
        return {};
    case Kind::ready:
        // The settle time runs from the first `ready`; later ones do not restart it.
        if (m_settleStarted)
            return {};
        m_settleStarted = true;
        return {std::nullopt, true};
    case Kind::cancelled:
        return {PermissionStatus::unknown, false};
    case Kind::settled:
        return {m_settleStarted ? PermissionStatus::granted : PermissionStatus::unknown, false};
    }
    return {PermissionStatus::unknown, false};
}

// Named, not anonymous: the state lives in a coroutine frame.
namespace detail {

struct ProbeState {
    Clock *clock = nullptr;
    Duration settle{};
    LocalNetworkConsumer consumer;
    OneShot<PermissionStatus> decided;
    std::optional<Clock::TimerId> settleTimer;
};

void deliverProbeEvent(const std::shared_ptr<ProbeState> &state, const LocalNetworkEvent &event)
{
    // A decision is final: whatever comes later is dropped.
    if (state->decided.isDone())
        return;
    const LocalNetworkConsumer::Reaction reaction = state->consumer.handle(event);
    if (reaction.startSettle) {
        std::weak_ptr<ProbeState> weak = state;
        // The timer holds only a weak pointer, so it does not keep the state alive after the probe
        // returns. It clears its own id before delivering, so teardown does not cancel a timer
        // that has already fired.
        state->settleTimer = state->clock->schedule(state->settle, nullptr, [weak] {
            if (const auto alive = weak.lock()) {
                alive->settleTimer.reset();
                deliverProbeEvent(alive, LocalNetworkEvent::settled());
            }
        });
    }
    if (reaction.decision)
        state->decided.complete(*reaction.decision);
}

} // namespace detail

QCoro::Task<PermissionStatus> runLocalNetworkProbe(LocalNetworkEventSource source, Duration timeout, Duration settle,
                                                  CancellationToken cancel)
{
    using detail::ProbeState;
    auto state = std::make_shared<ProbeState>();
    state->clock = &Clock::current();
    state->settle = settle;
    Clock &clock = *state->clock;

    const Clock::TimerId timeoutTimer =
        clock.schedule(timeout, nullptr, [done = state->decided] { done.completeIfPending(PermissionStatus::unknown); });
    CancellationRegistration onCancel =
        cancel.subscribe([done = state->decided] { done.completeIfPending(PermissionStatus::unknown); });

    std::unique_ptr<LocalNetworkBrowse> browse;
    // If the decision is already made at this point, the event source is never started.
    if (!state->decided.isDone()) {
        std::weak_ptr<ProbeState> weak = state;
        browse = source([weak](LocalNetworkEvent event) {
            if (const auto alive = weak.lock())
                detail::deliverProbeEvent(alive, event);
        });
    }

    const PermissionStatus answer = co_await state->decided;

    clock.cancel(timeoutTimer);
    if (state->settleTimer)
        clock.cancel(*std::exchange(state->settleTimer, std::nullopt));
    onCancel.reset();
    browse.reset();
    co_return answer;
}

} // namespace ovix
