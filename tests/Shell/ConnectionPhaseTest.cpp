/*
 * Checks the connection state machine as pure values: a phase applied to an event yields a new
 * phase, compared whole with EXPECT_EQ. Launch and reset are checked against every phase, and a
 * table covers question, prompt, end, integrating and give-up events across the phases. Separate
 * tests cover how an end before integration becomes idle or a failure, the status texts, ordered
 * detection of SSH failure reasons from output, alias extraction from typed commands and the
 * elapsed-time label. Fixed instants and two attempt builders keep expected values exact, since
 * phases carry the attempt and its start time.
 */
#include "Shell/ConnectionPhase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Instants are offsets from the default epoch, so values never depend on the clock; kEnd is 30 s
// after kStart and is the time every failure fixture carries.
const Instant kStart = Instant{} + 100s;
const Instant kEnd = Instant{} + 130s;

// An attempt typed at the prompt: alias alpha, started at kStart, with its command line, which a
// resulting failure keeps so there is something to retry.
ConnectionAttempt typed()
{
    return {QStringLiteral("alpha"), kStart, QStringLiteral("ssh alpha")};
}

// An attempt from a profile: no command text, so its failure carries nothing to retry; it starts 5
// s after typed() so the two never compare equal.
ConnectionAttempt profileAttempt()
{
    return {QStringLiteral("beta"), kStart + 5s, std::nullopt};
}

// One row of the transition table per phase and event.
struct Transition {
    // Streamed after EXPECT_EQ so a failing row is named in the output.
    const char *what;
    ConnectionPhase from;
    ConnectionEvent event;
    ConnectionPhase to;
};

// One value of each of the seven phases these tests use, failed included, so the launch and reset
// checks see active and finished phases alike.
std::vector<ConnectionPhase> everyPhase()
{
    return {ConnectionPhase::connecting(typed()),
            ConnectionPhase::awaitingAnswer(typed()),
            ConnectionPhase::integrating(QStringLiteral("gamma")),
            ConnectionPhase::connected(QStringLiteral("zsh"), QStringLiteral("box")),
            ConnectionPhase::withoutIntegration(QStringLiteral("delta")),
            ConnectionPhase::failed({QStringLiteral("eps"), SSHFailureReason::timedOut, 255, std::nullopt, kEnd}),
            ConnectionPhase::idle()};
}

TEST(ConnectionPhaseTest, launchedAndResetApplyToEveryPhase)
{
    // Launching replaces any phase, even a failed one, with connecting on the new attempt, and
    // reset returns every phase to idle.
    for (const ConnectionPhase &phase : everyPhase()) {
        EXPECT_EQ(phase.applying(ConnectionEvent::launched(profileAttempt())),
                  ConnectionPhase::connecting(profileAttempt()));
        EXPECT_EQ(phase.applying(ConnectionEvent::reset()), ConnectionPhase::idle());
    }
}

TEST(ConnectionPhaseTest, transitionTable)
{
    const ConnectionPhase connecting = ConnectionPhase::connecting(typed());
    const ConnectionPhase awaiting = ConnectionPhase::awaitingAnswer(typed());
    const ConnectionPhase integrating = ConnectionPhase::integrating(QStringLiteral("gamma"));
    const ConnectionPhase connected = ConnectionPhase::connected(QStringLiteral("zsh"), QStringLiteral("box"));
    const ConnectionPhase without = ConnectionPhase::withoutIntegration(QStringLiteral("delta"));
    const ConnectionPhase failed =
        ConnectionPhase::failed({QStringLiteral("eps"), SSHFailureReason::timedOut, 255, std::nullopt, kEnd});
    const ConnectionPhase idle = ConnectionPhase::idle();
    // A prompt reports shell and host; from any live phase it lands in connected with these
    // values, replacing the zsh and box of an earlier connected phase.
    const ConnectionEvent prompt = ConnectionEvent::remotePrompt(QStringLiteral("bash"), QStringLiteral("host"));
    const ConnectionPhase prompted = ConnectionPhase::connected(QStringLiteral("bash"), QStringLiteral("host"));
    // Exit 0 with output bye carries no failure text, so after the shell has started it simply
    // leads to idle.
    const ConnectionEvent cleanEnd = ConnectionEvent::ended(0, QStringLiteral("bye"), kEnd);

    // Failed and idle ignore every event in this table. A question only toggles between connecting
    // and awaiting; integrating and give-up keep the attempt's alias (alpha) or the phase's own
    // (gamma, delta); connected ignores question, integrating and give-up. Once past connecting,
    // an end goes to idle even with exit 255 and a permission message, as the without-integration
    // row shows.
    const std::vector<Transition> table = {
        {"question while connecting", connecting, ConnectionEvent::question(true), awaiting},
        {"question answered", awaiting, ConnectionEvent::question(false), connecting},
        {"question again while waiting", awaiting, ConnectionEvent::question(true), awaiting},
        {"no question while connecting", connecting, ConnectionEvent::question(false), connecting},
        {"question while integrating", integrating, ConnectionEvent::question(true), integrating},
        {"question while connected", connected, ConnectionEvent::question(true), connected},
        {"question after failure", failed, ConnectionEvent::question(true), failed},
        {"question while idle", idle, ConnectionEvent::question(true), idle},

        {"prompt while connecting", connecting, prompt, prompted},
        {"prompt while waiting", awaiting, prompt, prompted},
        {"prompt while integrating", integrating, prompt, prompted},
        {"prompt while connected", connected, prompt, prompted},
        {"prompt without integration", without, prompt, prompted},
        {"prompt after failure", failed, prompt, failed},
        {"prompt while idle", idle, prompt, idle},

        {"end while integrating", integrating, cleanEnd, idle},
        {"end while connected", connected, cleanEnd, idle},
        {"end without integration", without, ConnectionEvent::ended(255, QStringLiteral("Permission denied"), kEnd),
         idle},
        {"end after failure", failed, cleanEnd, failed},
        {"end while idle", idle, cleanEnd, idle},

        {"integrating while connecting", connecting, ConnectionEvent::integrating(),
         ConnectionPhase::integrating(QStringLiteral("alpha"))},
        {"integrating while waiting", awaiting, ConnectionEvent::integrating(),
         ConnectionPhase::integrating(QStringLiteral("alpha"))},
        {"integrating again", integrating, ConnectionEvent::integrating(), integrating},
        {"integrating while connected", connected, ConnectionEvent::integrating(), connected},
        {"integrating without integration", without, ConnectionEvent::integrating(),
         ConnectionPhase::integrating(QStringLiteral("delta"))},
        {"integrating after failure", failed, ConnectionEvent::integrating(), failed},
        {"integrating while idle", idle, ConnectionEvent::integrating(), idle},

        {"give up while connecting", connecting, ConnectionEvent::gaveUp(),
         ConnectionPhase::withoutIntegration(QStringLiteral("alpha"))},
        {"give up while waiting", awaiting, ConnectionEvent::gaveUp(),
         ConnectionPhase::withoutIntegration(QStringLiteral("alpha"))},
        {"give up while integrating", integrating, ConnectionEvent::gaveUp(),
         ConnectionPhase::withoutIntegration(QStringLiteral("gamma"))},
        {"give up while connected", connected, ConnectionEvent::gaveUp(), connected},
        {"give up again", without, ConnectionEvent::gaveUp(), without},
        {"give up after failure", failed, ConnectionEvent::gaveUp(), failed},
        {"give up while idle", idle, ConnectionEvent::gaveUp(), idle},
    };
    // Each row is checked and labelled on its own, so one wrong transition does not hide the rest.
    for (const Transition &t : table)
        EXPECT_EQ(t.from.applying(t.event), t.to) << t.what;
}

TEST(ConnectionPhaseTest, answeringKeepsTheSameAttemptAndItsStart)
{
    // Going to awaiting and back must restore the same attempt, start instant included, rather
    // than restart the clock at the answer.
    const ConnectionPhase back = ConnectionPhase::connecting(typed())
                                     .applying(ConnectionEvent::question(true))
                                     .applying(ConnectionEvent::question(false));
    // get_if yields null if back holds another alternative, so the ASSERT stops before the
    // dereference below.
    const auto *connecting = std::get_if<ConnectionPhase::Connecting>(&back.value());
    ASSERT_NE(connecting, nullptr);
    EXPECT_EQ(connecting->attempt.since, kStart);
}

// An end event arriving before integration; text is the expected status of the failure and is
// unused when failure is empty.
struct EndCase {
    const char *what;
    ConnectionAttempt attempt;
    std::optional<qint32> code;
    const char *output;
    std::optional<ConnectionFailure> failure; // none: the phase becomes idle
    const char *text;
};

TEST(ConnectionPhaseTest, endWhileConnectingFailsUnlessCleanAndSilent)
{
    // Exit 130 or 0 with ordinary output goes idle. Exit 255, a missing code, or output naming a
    // known SSH failure gives a failure; its text names the detected reason, else the code when
    // there is one, else only the ending. Detected failure text wins even over exit 0.
    const std::vector<EndCase> cases = {
        {"interrupted", typed(), 130, "^C", std::nullopt, nullptr},
        {"left normally", typed(), 0, "logout", std::nullopt, nullptr},
        {"exit 255, no text", typed(), 255, "^C",
         ConnectionFailure{QStringLiteral("alpha"), std::nullopt, 255, QStringLiteral("ssh alpha"), kEnd},
         "Conexão encerrada · código 255"},
        {"no exit code", typed(), std::nullopt, "",
         ConnectionFailure{QStringLiteral("alpha"), std::nullopt, std::nullopt, QStringLiteral("ssh alpha"), kEnd},
         "Conexão encerrada"},
        {"failure text beats exit 0", typed(), 0, "user@alpha: Permission denied (publickey).",
         ConnectionFailure{QStringLiteral("alpha"), SSHFailureReason::permissionDenied, 0, QStringLiteral("ssh alpha"),
                           kEnd},
         "Permissão negada em alpha"},
        {"profile connection has nothing to retry", profileAttempt(), 255,
         "ssh: connect to host beta port 22: Connection refused",
         ConnectionFailure{QStringLiteral("beta"), SSHFailureReason::connectionRefused, 255, std::nullopt, kEnd},
         "Conexão recusada por beta"},
    };
    for (const EndCase &c : cases) {
        // Both phases before the prompt must give the same result, since awaiting differs from
        // connecting only by the pending question.
        for (const ConnectionPhase &from :
             {ConnectionPhase::connecting(c.attempt), ConnectionPhase::awaitingAnswer(c.attempt)}) {
            const ConnectionPhase next = from.applying(ConnectionEvent::ended(c.code, QString::fromUtf8(c.output), kEnd));
            if (!c.failure) {
                EXPECT_EQ(next, ConnectionPhase::idle()) << c.what;
                continue;
            }
            EXPECT_EQ(next, ConnectionPhase::failed(*c.failure)) << c.what;
            // The text confirms the reason message replaces the code, and that the code is shown
            // only when no reason was detected.
            EXPECT_EQ(next.text(), QString::fromUtf8(c.text)) << c.what;
        }
    }
}

TEST(ConnectionPhaseTest, statusTexts)
{
    // Idle has no status line, hence the optional; the withoutIntegration text leaves out the
    // host, as the secret-host row proves by exact equality.
    const struct {
        ConnectionPhase phase;
        std::optional<QString> text;
    } cases[] = {
        {ConnectionPhase::connecting(typed()), QStringLiteral("Conectando a alpha\u2026")},
        {ConnectionPhase::awaitingAnswer(typed()), QStringLiteral("Aguardando sua resposta no terminal")},
        {ConnectionPhase::integrating(QStringLiteral("gamma")),
         QStringLiteral("Conectado a gamma \u00b7 integrando o shell\u2026")},
        {ConnectionPhase::connected(QStringLiteral("zsh"), QStringLiteral("box")),
         QStringLiteral("Conectado \u00b7 zsh integrado \u00b7 box")},
        {ConnectionPhase::withoutIntegration(QStringLiteral("secret-host")),
         QStringLiteral("Conectado sem integração \u00b7 Ferramentas \u203a Integrar shell\u2026")},
        {ConnectionPhase::idle(), std::nullopt},
    };
    // The streamed label is the expected text, or (none) for idle.
    for (const auto &c : cases)
        EXPECT_EQ(c.phase.text(), c.text) << qPrintable(c.text.value_or(QStringLiteral("(none)")));
}

TEST(SSHFailureReasonTest, detectionTriesReasonsInOrder)
{
    // Reasons are tried in a fixed order, so when output matches several the earlier wins: host
    // key beats permission denied, and timed out beats permission denied. Permission denied is
    // matched whatever its case; unrecognised or empty output gives no reason.
    const struct {
        const char *output;
        std::optional<SSHFailureReason> reason;
    } cases[] = {
        {"Host key verification failed.", SSHFailureReason::hostKeyVerification},
        {"@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@", SSHFailureReason::hostKeyVerification},
        {"ssh: Could not resolve hostname x: nodename nor servname provided, or not known",
         SSHFailureReason::couldNotResolve},
        {"ssh: x: Name or service not known", SSHFailureReason::couldNotResolve},
        {"connect to host x port 22: Connection refused", SSHFailureReason::connectionRefused},
        {"Connection timed out\nPermission denied", SSHFailureReason::timedOut},
        {"connect to host x port 22: No route to host", SSHFailureReason::noRoute},
        {"connect to host x port 22: Network is unreachable", SSHFailureReason::noRoute},
        {"x@y: PERMISSION DENIED (publickey).", SSHFailureReason::permissionDenied},
        {"Permission denied, then Host key verification failed", SSHFailureReason::hostKeyVerification},
        {"Connection closed by remote host", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detectSSHFailure(QString::fromUtf8(c.output)), c.reason) << c.output;
}

TEST(SSHFailureReasonTest, messages)
{
    const struct {
        SSHFailureReason reason;
        const char *text;
    } cases[] = {
        {SSHFailureReason::hostKeyVerification, "Chave do servidor não confere · h"},
        {SSHFailureReason::couldNotResolve, "Endereço de h não encontrado"},
        {SSHFailureReason::connectionRefused, "Conexão recusada por h"},
        {SSHFailureReason::timedOut, "Tempo esgotado ao conectar a h"},
        {SSHFailureReason::noRoute, "Sem rota até h"},
        {SSHFailureReason::permissionDenied, "Permissão negada em h"},
    };
    // Each message inserts the host; u"h" is a UTF-16 literal passed as the host.
    for (const auto &c : cases)
        EXPECT_EQ(failureMessage(c.reason, u"h"), QString::fromUtf8(c.text));
}

TEST(ConnectionTargetTest, aliasOfTypedCommands)
{
    const struct {
        const char *command;
        std::optional<QString> alias;
    } cases[] = {
        {"ssh -p 2222 -i key host", QStringLiteral("host")},
        {"ssh -p2222 host", QStringLiteral("host")},
        {"ssh -vp 22 host", QStringLiteral("host")},
        {"ssh -l bob host", QStringLiteral("host")},
        {"ssh -vvv -A host", QStringLiteral("host")},
        {"  ssh\t -o  ProxyJump=j   host  ", QStringLiteral("host")},
        {"ssh --long host", QStringLiteral("host")},
        {"ssh - host", QStringLiteral("-")},
        {"sudo ssh ssh://user@box:22", QStringLiteral("user@box:22")},
        {"ssh -- 'srv'", QStringLiteral("srv")},
        {"ssh \"'user@h'\"", QStringLiteral("user@h")},
        {"mosh user@h", QStringLiteral("user@h")},
        {"ssh host ls -la", QStringLiteral("host")},
        {"ssh ''", std::nullopt},
        {"ssh ssh://", std::nullopt},
        {"ssh -v", std::nullopt},
        {"ssh -p", std::nullopt},
        {"ssh", std::nullopt},
        {"sudo ssh", std::nullopt},
        {"ssh --", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionTarget::alias(QString::fromUtf8(c.command)), c.alias) << c.command;
}

TEST(ConnectionTargetTest, elapsedLabel)
{
    // Below the minimum of 3 s, or for NaN, there is no label. Seconds are truncated, not rounded
    // (59.99 gives 59 s); from 60 s minutes grow without an hour unit and seconds are zero-padded:
    // 125.5 gives 2 min 05 s, 3725 gives 62 min 05 s.
    const struct {
        double seconds;
        std::optional<QString> label;
    } cases[] = {
        {2.9, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {3.0, QStringLiteral("3 s")},
        {59.99, QStringLiteral("59 s")},
        {60, QStringLiteral("1 min 00 s")},
        {125.5, QStringLiteral("2 min 05 s")},
        {3725, QStringLiteral("62 min 05 s")},
    };
    // The second argument is the minimum, in seconds, below which no label is given.
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionTarget::elapsedLabel(c.seconds, 3), c.label) << c.seconds;
    // Beyond any real wait the label stops growing instead of overflowing.
    EXPECT_TRUE(ConnectionTarget::elapsedLabel(std::numeric_limits<double>::infinity(), 3).has_value());
    EXPECT_TRUE(ConnectionTarget::elapsedLabel(1e300, 3).has_value());
}

} // namespace
