#pragma once

#include <cstdint>

namespace ovix {

// What a local-network probe learns from its sends, as the consumer of the
// probe reads it. `settled` comes from the probe itself: the settle time after
// the first `ready` ran out with nothing decisive in between.
struct LocalNetworkEvent {
    enum class Kind : std::uint8_t { waiting, failed, setup, ready, cancelled, settled };

    Kind kind = Kind::setup;
    // A firewall rule or a security module refused the traffic; only
    // `waiting` and `failed` carry it.
    bool policyDenied = false;

    static LocalNetworkEvent waiting(bool policyDenied) { return {Kind::waiting, policyDenied}; }
    static LocalNetworkEvent failed(bool policyDenied) { return {Kind::failed, policyDenied}; }
    static LocalNetworkEvent setup() { return {Kind::setup, false}; }
    static LocalNetworkEvent ready() { return {Kind::ready, false}; }
    static LocalNetworkEvent cancelled() { return {Kind::cancelled, false}; }
    static LocalNetworkEvent settled() { return {Kind::settled, false}; }

    friend bool operator==(const LocalNetworkEvent &, const LocalNetworkEvent &) = default;
};

// The event of a failed socket call, by its errno. A refusal (EPERM, EACCES)
// is the policy's; a send that would block is tried again at the next round;
// anything else, a missing route or interface included, ends the probe
// undecided at once: nobody else will ever answer the question.
LocalNetworkEvent eventForSocketError(int errnum);

} // namespace ovix
