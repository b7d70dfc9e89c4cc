/*
 * Tests the composer's connection status views. It covers SessionStatusMessage's pure content
 * function across phases, running state and time, and then its widget on a one-second timeline.
 * ConnectionElapsed is covered through its label function and its ticking text, and
 * ConnectionBarLabel through its choice of the longest text variant that fits its width. Time
 * comes from test::ManualClockScope: advancing its clock moves the widgets on, so no test waits in
 * real time. Expected strings are the app's Portuguese interface text.
 */
#include "UI/Workspace/WorkspaceViewFixture.h"

#include "UI/Composer/ConnectionBarLabel.h"
#include "UI/Composer/ConnectionElapsed.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/SessionStatusMessage.h"
#include "UI/Composer/TerminalWords.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace std::chrono_literals;
using Tint = SessionStatusMessage::Tint;

namespace {

// Failure for host "servidor" with code 255, which the failure text shows. With retry, it carries
// a retry command; without, none, and the last case expects no retry button.
ConnectionFailure connectionFailure(Instant at, bool retry)
{
    return {QStringLiteral("servidor"), std::nullopt, 255,
            retry ? std::optional<QString>(QStringLiteral("ssh servidor")) : std::nullopt, at};
}

} // namespace

TEST(SessionStatusMessage, ContentByPhaseRunningAndTime)
{
    const Instant t0 = Instant{} + 1000s;
    const ConnectionAttempt attempt{QStringLiteral("servidor"), t0, std::nullopt};
    const QString failedText = QStringLiteral("Conexão encerrada · código 255");
    struct Case {
        ConnectionPhase phase;
        bool running;
        Duration after; // time since t0
        ComposerSymbol symbol;
        QString text;
        Tint tint;
        bool retry;
    };
    // A running idle session shows the given status text tinted success; a stopped one is tinted
    // secondary. A running failure shows at 9 s but not at 10 s, so the window is shorter than 10
    // s. A stopped session's failure shows even at 60 s.
    const Case cases[] = {
        {ConnectionPhase::idle(), true, 0s, ComposerSymbol::circleFill, QStringLiteral("status"), Tint::success, false},
        {ConnectionPhase::idle(), false, 0s, ComposerSymbol::circleFill, QStringLiteral("status"), Tint::textSecondary,
         false},
        {ConnectionPhase::connecting(attempt), true, 0s, ComposerSymbol::circleFill,
         QStringLiteral("Conectando a servidor…"), Tint::textSecondary, false},
        {ConnectionPhase::awaitingAnswer(attempt), true, 0s, ComposerSymbol::lock,
         QStringLiteral("Aguardando sua resposta no terminal"), Tint::textSecondary, false},
        {ConnectionPhase::integrating(QStringLiteral("servidor")), true, 0s, ComposerSymbol::link,
         QStringLiteral("Conectado a servidor · integrando o shell…"), Tint::textSecondary, false},
        {ConnectionPhase::connected(QStringLiteral("zsh"), QStringLiteral("host")), true, 0s,
         ComposerSymbol::checkmarkCircleFill, QStringLiteral("Conectado · zsh integrado · host"), Tint::success, false},
        {ConnectionPhase::withoutIntegration(QStringLiteral("servidor")), true, 0s, ComposerSymbol::link,
         QStringLiteral("Conectado sem integração · ") + TerminalWords::integrateShellPath, Tint::textSecondary, false},
        // A phase other than failed shows only while the session runs.
        {ConnectionPhase::connected(QStringLiteral("zsh"), QStringLiteral("host")), false, 0s, ComposerSymbol::circleFill,
         QStringLiteral("status"), Tint::textSecondary, false},
        // Failed: phase and retry for 10 s while running; for good once ended.
        {ConnectionPhase::failed(connectionFailure(t0, true)), true, 9s, ComposerSymbol::warningTriangleFill,
         failedText, Tint::warning, true},
        {ConnectionPhase::failed(connectionFailure(t0, true)), true, 10s, ComposerSymbol::circleFill,
         QStringLiteral("status"), Tint::success, false},
        {ConnectionPhase::failed(connectionFailure(t0, true)), false, 60s, ComposerSymbol::warningTriangleFill,
         failedText, Tint::warning, false},
        {ConnectionPhase::failed(connectionFailure(t0, false)), true, 1s, ComposerSymbol::warningTriangleFill,
         failedText, Tint::warning, false},
    };
    for (const Case &c : cases) {
        // The last input is true here, meaning at the prompt; the away case below passes false.
        const SessionStatusMessage::Content content =
            SessionStatusMessage::content({c.phase, c.running, QStringLiteral("status"), true}, t0 + c.after);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(content.symbol, c.symbol) << symbolName(content.symbol);
        // The plain dot is drawn at 6, every other symbol at 12.
        EXPECT_EQ(content.symbolSize, c.symbol == ComposerSymbol::circleFill ? 6 : 12);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.tint, c.tint);
        EXPECT_EQ(content.showsRetry, c.retry);
        // Enabled matches shown only because every row is at the prompt.
        EXPECT_EQ(content.retryEnabled, c.retry);
    }
    // Away from the prompt the retry shows but is disabled.
    const auto away = SessionStatusMessage::content(
        {ConnectionPhase::failed(connectionFailure(t0, true)), true, QString(), false}, t0 + 1s);
    EXPECT_TRUE(away.showsRetry);
    EXPECT_FALSE(away.retryEnabled);
}

TEST(SessionStatusMessage, RetryWindowClosesOnTheOneSecondTimeline)
{
    test::ManualClockScope time;
    time.clock.advance(100s);
    const Instant failedAt = time.clock.now();
    // The timeline ticks each second from the build: at 3.5 s, 4.5 s … 9.5 s and 10.5 s after the
    // failure.
    time.clock.advance(2500ms); // the row is built 2.5 s after the failure
    SessionStatusMessage message;
    int retries = 0;
    message.retry = [&] { ++retries; };
    message.setInputs({ConnectionPhase::failed(connectionFailure(failedAt, true)), true, QStringLiteral("bash"), true});
    EXPECT_FALSE(message.retryButton()->isHidden());
    // The click calls the retry callback once.
    message.retryButton()->click();
    EXPECT_EQ(retries, 1);

    time.clock.advance(7s); // 9.5 s: the tick at 9.5 s still shows the phase
    EXPECT_FALSE(message.retryButton()->isHidden());
    EXPECT_EQ(message.shown().tint, Tint::warning);
    // 10.5 s: the tick that closes the retry window.
    time.clock.advance(1s); // the first tick at or after 10 s
    EXPECT_TRUE(message.retryButton()->isHidden());
    EXPECT_EQ(message.shown().symbol, ComposerSymbol::circleFill);
    EXPECT_EQ(message.shown().tint, Tint::success);
    // Once the window closes, the row falls back to the status text passed in.
    EXPECT_EQ(message.textLabel()->fullText(), QStringLiteral("bash"));

    message.setInputs({ConnectionPhase::idle(), true, QStringLiteral("bash"), true});
    // Leaving the failure phase leaves no timer pending on the clock.
    EXPECT_EQ(time.clock.pendingCount(), 0u) << "no timeline outside a failure";
}

TEST(ConnectionElapsed, LabelOnTheTimelineFromTheStart)
{
    const Instant since = Instant{} + 50s;
    struct Case {
        Duration after;
        std::optional<QString> label;
    };
    // No label below 3 s, including negative spans. Seconds are truncated, so 3999 ms gives "3 s".
    // From 60 s on, seconds take two digits: 125 s gives "2 min 05 s".
    const Case cases[] = {
        {-1s, std::nullopt}, {0s, std::nullopt},          {2999ms, std::nullopt},
        {3s, QStringLiteral("3 s")}, {3999ms, QStringLiteral("3 s")}, {59s, QStringLiteral("59 s")},
        {60s, QStringLiteral("1 min 00 s")}, {125s, QStringLiteral("2 min 05 s")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConnectionElapsed::label(since, since + c.after), c.label) << c.after.count();

    test::ManualClockScope time;
    time.clock.advance(10s);
    // Started 1.5 s ago, so ticks fall on whole seconds counted from the start. At 2.5 s there is
    // still no text; 500 ms later comes the tick at 3 s.
    ConnectionElapsed elapsed(time.clock.now() - 1500ms);
    EXPECT_EQ(elapsed.text(), std::nullopt);
    time.clock.advance(1s); // 2.5 s
    EXPECT_EQ(elapsed.text(), std::nullopt);
    time.clock.advance(500ms); // 3 s: a tick
    EXPECT_EQ(elapsed.text(), QStringLiteral("3 s"));
    // 3 s + 57 s = 60 s, the first minute label.
    time.clock.advance(57s);
    EXPECT_EQ(elapsed.text(), QStringLiteral("1 min 00 s"));
}

TEST(ConnectionBarLabel, LongestVariantThatFits)
{
    test::ManualClockScope time;
    // The attempt starts now, so its elapsed time begins at zero.
    const ConnectionAttempt attempt{QStringLiteral("usuario@servidor.exemplo"), time.clock.now(), std::nullopt};
    struct Case {
        ConnectionPhase phase;
        QStringList texts; // longest first; empty: the symbol or spinner alone
    };
    const Case cases[] = {
        {ConnectionPhase::connecting(attempt),
         {QStringLiteral("Conectando a usuario@servidor.exemplo…"), QStringLiteral("Conectando…"), QString()}},
        {ConnectionPhase::awaitingAnswer(attempt),
         {QStringLiteral("Aguardando sua resposta no terminal"), QStringLiteral("Aguardando sua resposta"), QString()}},
        {ConnectionPhase::integrating(QStringLiteral("servidor")), {}},
        {ConnectionPhase::idle(), {}},
    };
    for (const Case &c : cases) {
        ConnectionBarLabel label(c.phase);
        EXPECT_EQ(label.toolTip(), c.phase.text().value_or(QString()));
        ASSERT_EQ(label.variantCount(), c.texts.size());
        if (c.texts.isEmpty()) {
            // Phases without text variants show none; -1 marks that.
            EXPECT_EQ(label.shownVariant(), -1);
            continue;
        }
        label.show(); // resizes reach a shown widget at once
        label.resize(800, 24);
        EXPECT_EQ(label.shownText(), c.texts.at(0));
        const QSize wide = label.sizeHint();
        // One pixel narrower than the widest text's size hint forces the next variant. At 10 px
        // only the empty variant, symbol or spinner alone, fits.
        label.resize(wide.width() - 1, 24);
        EXPECT_EQ(label.shownVariant(), 1);
        EXPECT_EQ(label.shownText(), c.texts.at(1));
        label.resize(10, 24);
        EXPECT_EQ(label.shownVariant(), 2);
        EXPECT_EQ(label.shownText(), QString());
    }

    // From 3 s on the elapsed time joins the widest variant.
    ConnectionBarLabel label(ConnectionPhase::connecting(attempt));
    label.show();
    label.resize(800, 24);
    // A connecting label carries an elapsed timer, which shows nothing before 3 s.
    ASSERT_NE(label.elapsed(), nullptr);
    EXPECT_EQ(label.elapsed()->text(), std::nullopt);
    time.clock.advance(4s);
    EXPECT_EQ(label.elapsed()->text(), QStringLiteral("4 s"));
    // At 800 px the widest variant still fits with the elapsed time added.
    EXPECT_EQ(label.shownVariant(), 0);
}
