#pragma once

#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Terminal/TerminalPresentation.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace ovix {

class TerminalSession;

// What the agent's command runner reads of a tab's shell before it types:
// a snapshot of the session's observable state, so that the decisions below
// are pure and can be looked at case by case.
struct AgentShellState {
    bool isRunning = false;
    TerminalPresentation presentation = TerminalPresentation::starting;
    bool awaitsSecretAnswer = false;
    bool alternateScreen = false;
    bool foregroundLaunchesShell = false;
    bool canOfferIntegration = false;
    bool activationPending = false;
    bool awaitingAutoIntegration = false;

    static AgentShellState of(const TerminalSession &session);
    friend bool operator==(const AgentShellState &, const AgentShellState &) = default;
};

namespace AgentReadiness {

inline constexpr Duration kIntegrationWindow = std::chrono::seconds(8);
inline constexpr Duration kIntegrationPoll = std::chrono::milliseconds(100);

// The agent may start integrating the shell by hand: it runs, is neither at
// its prompt nor starting, offers integration, has no activation pending,
// asks no secret and awaits no automatic integration.
bool mayIntegrate(const AgentShellState &shell);
// Why the agent cannot type now, the first reason that applies.
QString refusal(const AgentShellState &shell);
// Typing is possible: at the prompt, no secret asked, no full-screen program.
bool readyToType(const AgentShellState &shell);

// The shell as the integration wait sees it: its state (none once it is
// gone) and a user-initiated activation.
struct Shell {
    std::function<std::optional<AgentShellState>()> state;
    std::function<void()> activate;
};

// Gets the shell integrated before a command is typed: activates it when
// that may be done, then waits for its prompt in at most two windows of
// 8 seconds on the current Clock, polled every 0.1 seconds. Cancelling ends
// the wait and starts no second activation. Main thread.
QCoro::Task<> integrate(Shell shell, CancellationToken cancel);

} // namespace AgentReadiness

} // namespace ovix
