// Whether the agent may integrate a tab's shell and why it refuses to type,
// over the states a session can be in; and the wait for integration in its
// two windows, on a clock that only moves when the test says.
#include "Workspace/WorkspaceAgentRunner.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

using P = TerminalPresentation;

const QString kEnded = QStringLiteral("O terminal foi encerrado antes de o comando terminar.");
const QString kRemote =
    QStringLiteral("O shell remoto desta aba ainda não está integrado; o agente só roda depois da integração.");
const QString kBusy = QStringLiteral(
    "O shell não está pronto: há um comando rodando, uma senha pedida ou um programa em tela cheia.");
const QString kPlain = QStringLiteral(
    "O shell desta aba não tem a integração do OVIX (zsh ou bash integrados); sem ela o agente não lê a saída.");

// A running shell in `presentation` that offers integration; each case
// changes what it names.
AgentShellState shell(P presentation)
{
    AgentShellState state;
    state.isRunning = true;
    state.presentation = presentation;
    state.canOfferIntegration = true;
    return state;
}

} // namespace

TEST(AgentReadiness, DecidesOverTheSessionsStates)
{
    struct Case {
        const char *name;
        AgentShellState state;
        bool mayIntegrate;
        bool readyToType;
        QString refusal; // when it is not ready
    };
    const auto with = [](AgentShellState state, auto change) {
        change(state);
        return state;
    };
    const Case cases[] = {
        {"at the prompt", with(shell(P::prompt), [](auto &s) { s.canOfferIntegration = false; }), false, true, {}},
        {"plain shell offering integration", shell(P::raw), true, false, kPlain},
        {"starting", shell(P::starting), false, false, kPlain},
        {"exited", with(shell(P::exited), [](auto &s) { s.isRunning = false; s.canOfferIntegration = false; }), false,
         false, kEnded},
        {"not running", with(shell(P::raw), [](auto &s) { s.isRunning = false; }), false, false, kPlain},
        {"ssh in the foreground",
         with(shell(P::foreground), [](auto &s) { s.foregroundLaunchesShell = true; }), true, false, kRemote},
        {"ssh asking a password",
         with(shell(P::foreground), [](auto &s) { s.foregroundLaunchesShell = true; s.awaitsSecretAnswer = true; }),
         false, false, kBusy},
        {"command running",
         with(shell(P::foreground), [](auto &s) { s.canOfferIntegration = false; }), false, false, kBusy},
        {"full-screen program",
         with(shell(P::raw), [](auto &s) { s.alternateScreen = true; s.canOfferIntegration = false; }), false,
         false, kBusy},
        {"prompt asking a secret", with(shell(P::prompt), [](auto &s) { s.awaitsSecretAnswer = true; }), false, false,
         kBusy},
        {"prompt behind a full-screen program",
         with(shell(P::prompt), [](auto &s) { s.alternateScreen = true; s.canOfferIntegration = false; }), false,
         false, kBusy},
        {"activation pending",
         with(shell(P::raw), [](auto &s) { s.activationPending = true; s.canOfferIntegration = false; }), false,
         false, kBusy},
        {"automatic integration awaited",
         with(shell(P::foreground), [](auto &s) { s.foregroundLaunchesShell = true; s.awaitingAutoIntegration = true; }),
         false, false, kRemote},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(AgentReadiness::mayIntegrate(test.state), test.mayIntegrate);
        EXPECT_EQ(AgentReadiness::readyToType(test.state), test.readyToType);
        if (!test.readyToType) {
            EXPECT_EQ(AgentReadiness::refusal(test.state), test.refusal);
        }
    }
}

// A shell whose state the test sets, counting the activations asked of it.
struct ScriptedShell {
    AgentShellState state = shell(P::raw);
    int activations = 0;
    // What an activation does to the state.
    std::function<void(AgentShellState &)> onActivate = [](AgentShellState &s) {
        s.activationPending = true;
        s.canOfferIntegration = false;
    };

    AgentReadiness::Shell link()
    {
        AgentReadiness::Shell linked;
        linked.state = [this] { return std::optional(state); };
        linked.activate = [this] {
            ++activations;
            onActivate(state);
        };
        return linked;
    }
};

class AgentIntegrationWindows : public ::testing::Test
{
protected:
    void SetUp() override { Clock::install(&m_clock); }
    void TearDown() override { Clock::install(nullptr); }

    // Starts the wait; `done` turns true when it returns.
    void start(ScriptedShell &scripted, CancellationToken cancel = {})
    {
        m_done = std::make_shared<bool>(false);
        finish(AgentReadiness::integrate(scripted.link(), std::move(cancel)), m_done);
    }
    static QCoro::Task<> finish(QCoro::Task<> wait, std::shared_ptr<bool> done)
    {
        co_await std::move(wait);
        *done = true;
    }
    // Moves the clock in polling steps.
    void advance(Duration by)
    {
        for (Duration passed{}; passed < by; passed += 100ms)
            m_clock.advance(100ms);
    }

    ManualClock m_clock;
    std::shared_ptr<bool> m_done;
};

TEST_F(AgentIntegrationWindows, ActivatesThenWaitsTwoWindowsOfEightSeconds)
{
    ScriptedShell scripted;
    start(scripted);
    EXPECT_EQ(scripted.activations, 1);
    advance(7900ms);
    EXPECT_FALSE(*m_done);
    // The first window closes: the activation gave up, so the agent tries once more.
    scripted.state.activationPending = false;
    scripted.state.canOfferIntegration = true;
    advance(200ms);
    EXPECT_EQ(scripted.activations, 2);
    EXPECT_FALSE(*m_done);
    advance(7800ms);
    EXPECT_FALSE(*m_done);
    advance(300ms);
    EXPECT_TRUE(*m_done);
    EXPECT_EQ(scripted.activations, 2);
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(AgentIntegrationWindows, EndsAtThePromptOrWhenCancelled)
{
    {
        ScriptedShell scripted;
        start(scripted);
        advance(1s);
        scripted.state.presentation = P::prompt;
        scripted.state.activationPending = false;
        advance(100ms);
        EXPECT_TRUE(*m_done);
        EXPECT_EQ(scripted.activations, 1);
    }
    {
        ScriptedShell scripted;
        const CancellationSource cancel;
        start(scripted, cancel.token());
        advance(1s);
        // Cancelled: the wait ends now, and no second activation is typed.
        scripted.state.activationPending = false;
        scripted.state.canOfferIntegration = true;
        cancel.cancel();
        EXPECT_TRUE(*m_done);
        EXPECT_EQ(scripted.activations, 1);
        EXPECT_EQ(m_clock.pendingCount(), 0u);
    }
}

TEST_F(AgentIntegrationWindows, WaitsOnlyWhenSomethingCanBringThePrompt)
{
    struct Case {
        const char *name;
        AgentShellState state;
        int activations;
        bool waits;
    };
    AgentShellState starting = shell(P::starting);
    AgentShellState busy = shell(P::foreground);
    busy.canOfferIntegration = false;
    AgentShellState autoAwaited = shell(P::foreground);
    autoAwaited.foregroundLaunchesShell = true;
    autoAwaited.awaitingAutoIntegration = true;
    const Case cases[] = {
        {"at the prompt", shell(P::prompt), 0, false},
        {"a command running", busy, 0, false},
        {"starting", starting, 0, true},
        {"automatic integration awaited", autoAwaited, 0, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedShell scripted;
        scripted.state = test.state;
        start(scripted);
        EXPECT_EQ(scripted.activations, test.activations);
        EXPECT_EQ(*m_done, !test.waits);
        // A wait ends at the latest with its windows.
        advance(16100ms);
        EXPECT_TRUE(*m_done);
    }
}
