/*
 * Runs a real ssh client against a test server for each failure kind. It checks that
 * `detectSSHFailure` maps the client's standard error to the right `SSHFailureReason`. It also
 * checks that a connecting `ConnectionPhase` fed the matching ended event shows that reason's
 * message, or returns to idle on success.
 */
#include "Shell/ConnectionPhase.h"

#include "support/SshServer.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// ssh's own words for each failure, read from a real client talking to a
// real server, must lead to the right reason and status line.
TEST(SSHFailureTest, realClientFailuresAreRecognised)
{
    // The test is skipped, not failed, where no server can be run.
    if (auto why = test::SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    auto started = test::SshServer::start();
    ASSERT_TRUE(started) << qPrintable(started.error());
    const test::SshServer &server = **started;

    using Options = test::SshServer::ClientOptions;
    // Each case changes one thing from the working setup: port, client key, known hosts or host
    // name. A null reason means the client must succeed.
    const struct {
        const char *what;
        QStringList arguments;
        std::optional<SSHFailureReason> reason;
    } cases[] = {
        {"reachable with the right key", server.clientArguments() << "--" << server.target() << "true", std::nullopt},
        {"closed port",
         server.clientArguments(Options{server.clientKey(), server.knownHosts(), QStringLiteral("yes"),
                                        test::SshServer::unusedPort()})
             << "--" << server.target() << "true",
         SSHFailureReason::connectionRefused},
        {"key the server does not know",
         server.clientArguments(Options{server.strangerKey(), server.knownHosts()}) << "--" << server.target() << "true",
         SSHFailureReason::permissionDenied},
        {"recorded host key differs",
         server.clientArguments(Options{server.clientKey(), server.wrongKnownHosts()})
             << "--" << server.target() << "true",
         SSHFailureReason::hostKeyVerification},
        {"name that does not resolve",
         server.clientArguments() << "--" << server.user() + QStringLiteral("@no-such-host.invalid") << "true",
         SSHFailureReason::couldNotResolve},
    };
    for (const auto &c : cases) {
        const test::SshServer::Run run = test::SshServer::runClient(c.arguments);
        // Every case needs an exit code, since the checks below compare it with zero.
        ASSERT_TRUE(run.exitCode.has_value()) << c.what;
        // A zero exit must match exactly the cases without a failure reason.
        EXPECT_EQ(*run.exitCode == 0, !c.reason) << c.what << ": " << qPrintable(run.standardError);
        EXPECT_EQ(detectSSHFailure(run.standardError), c.reason) << c.what << ": " << qPrintable(run.standardError);

        // The same target string, "alvo", goes into the attempt and the expected message, so the
        // message must embed it.
        const ConnectionAttempt attempt{QStringLiteral("alvo"), Instant{}, std::nullopt};
        const ConnectionPhase next = ConnectionPhase::connecting(attempt).applying(
            ConnectionEvent::ended(*run.exitCode, run.standardError, Instant{}));
        if (c.reason) {
            EXPECT_EQ(next.text(), failureMessage(*c.reason, u"alvo")) << c.what;
        } else {
            EXPECT_EQ(next, ConnectionPhase::idle()) << c.what;
        }
    }
}

} // namespace
