// The rules the tab view derives its bars from: which bottom layer, when the
// bar shows a connection, the input bar's automatic height, what may be
// submitted and the placeholder over an empty bar.
#include "UI/Composer/TabContentRules.h"

#include "../Workspace/WorkspaceViewFixture.h"

#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"

using namespace ovix;
using namespace ovix::test;
using Reason = TerminalInputMode::ProgramReason;

namespace {

ConnectionAttempt attempt()
{
    // A connection attempt to "servidor" with a default Instant and an empty optional, shared by
    // the connecting and awaitingAnswer phases.
    return ConnectionAttempt{QStringLiteral("servidor"), Instant{}, std::nullopt};
}

// The case names show what the LayerFacts fields hold: mode first, then a flag that is true only
// when "agent holds the terminal", then one that is false only for "ended shell", then the input
// mode and the connection phase.
TEST(TabContentRules, BottomLayerAndConnectionStateFollowTheModeTheKeysAndThePhase)
{
    const auto program = [](Reason reason) { return TerminalInputMode::program(reason); };
    struct Case {
        const char *name;
        TabContentRules::LayerFacts facts;
        BottomBarLayer layer;
        bool showsConnection;
    };
    const ConnectionPhase connecting = ConnectionPhase::connecting(attempt());
    const ConnectionPhase connected = ConnectionPhase::connected(QStringLiteral("bash"), QStringLiteral("h"));
    const ComposerMode terminal = ComposerMode::terminal;
    const ComposerMode assistant = ComposerMode::assistant;
    // In terminal mode with a running shell, any program reason moves the bar to the program
    // layer, unless a secret or remote prompt arrives while the phase is connecting, awaiting an
    // answer or without integration; those keep the typing layer and show the connection. Once
    // connected, or with no phase at all, a password prompt goes to the program layer. An ended
    // shell and assistant mode type, unless the agent holds the terminal.
    const Case cases[] = {
        {"at the prompt", {terminal, false, true, TerminalInputMode::composer(), {}}, BottomBarLayer::typing, false},
        {"long command", {terminal, false, true, program(Reason::foregroundCommand), {}}, BottomBarLayer::program,
         false},
        {"vim", {terminal, false, true, program(Reason::alternateScreen), {}}, BottomBarLayer::program, false},
        {"user chose the terminal", {terminal, false, true, program(Reason::userFocusedTerminal), {}},
         BottomBarLayer::program, false},
        {"password while connecting", {terminal, false, true, program(Reason::secretPrompt), connecting},
         BottomBarLayer::typing, true},
        {"password while awaiting an answer",
         {terminal, false, true, program(Reason::secretPrompt), ConnectionPhase::awaitingAnswer(attempt())},
         BottomBarLayer::typing, true},
        {"password without integration",
         {terminal, false, true, program(Reason::secretPrompt), ConnectionPhase::withoutIntegration(QString())},
         BottomBarLayer::typing, true},
        {"password once connected", {terminal, false, true, program(Reason::secretPrompt), connected},
         BottomBarLayer::program, false},
        {"password with no connection", {terminal, false, true, program(Reason::secretPrompt), {}},
         BottomBarLayer::program, false},
        {"awaiting the remote prompt", {terminal, false, true, program(Reason::awaitingRemotePrompt), connecting},
         BottomBarLayer::typing, true},
        {"ended shell", {terminal, false, false, program(Reason::alternateScreen), {}}, BottomBarLayer::typing,
         false},
        {"assistant mode", {assistant, false, true, program(Reason::alternateScreen), {}}, BottomBarLayer::typing,
         false},
        {"agent holds the terminal", {assistant, true, true, TerminalInputMode::composer(), {}},
         BottomBarLayer::program, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TabContentRules::bottomLayer(c.facts), c.layer) << c.name;
        EXPECT_EQ(TabContentRules::showsConnectionState(c.facts), c.showsConnection) << c.name;
    }
}

// A tab height of zero or below means not yet measured, and the measured height passes through.
// Otherwise the height is capped at floor(0.3 × tab) but never falls below one line: with a tab of
// 501 the cap is floor(150.3) = 150; with a tab of 90 the cap of 27 gives way to the 30-pixel
// line.
TEST(TabContentRules, AutomaticHeightIsCappedAtThreeTenthsButNeverBelowOneLine)
{
    struct Case {
        qreal measured, line, tab, expected;
    };
    const Case cases[] = {
        {400, 30, 0, 400},    // not measured yet: uncapped
        {400, 30, -5, 400},   // the same
        {400, 30, 500, 150},  // 0.3 × 500
        {100, 30, 500, 100},  // below the cap
        {400, 30, 90, 30},    // the cap (27) is below one line
        {400, 30, 501, 150},  // floor(150.3)
    };
    for (const Case &c : cases)
        EXPECT_EQ(TabContentRules::automaticComposerHeight(c.measured, c.line, c.tab), c.expected)
            << c.measured << " " << c.line << " " << c.tab;
}

TEST(TabContentRules, AnEndedTerminalTabHasNoInputBarAndCannotSubmit)
{
    ViewWorkspace workspace;
    TerminalTab &tab = workspace.tab(0);
    // The fixture's tab starts with no running session, which every check below relies on.
    ASSERT_FALSE(tab.session().isRunning());
    EXPECT_FALSE(TabContentRules::typingLayerHasComposer(tab));
    tab.setDraft(QStringLiteral("ls"));
    // A stopped terminal refuses to submit even with a draft, and offers no integration.
    EXPECT_FALSE(TabContentRules::canSubmit(tab));
    EXPECT_FALSE(TabContentRules::offersIntegration(tab, std::nullopt));
    tab.setMode(ComposerMode::assistant);
    // Switching only the mode brings the input bar back while the shell is still stopped.
    EXPECT_TRUE(TabContentRules::typingLayerHasComposer(tab)) << "the assistant works without a shell";
}

// A draft counts only if it holds more than whitespace; attached images alone, or a queued
// outgoing message, are each enough to allow a submit.
TEST(TabContentRules, AssistantSubmitsTextImagesOrTheQueueButNeverABlankDraftAlone)
{
    ViewWorkspace workspace;
    TerminalTab &tab = workspace.tab(0);
    tab.setMode(ComposerMode::assistant);
    EXPECT_FALSE(TabContentRules::canSubmit(tab)) << "blank, nothing attached, nothing queued";
    tab.setDraft(QStringLiteral("   \n"));
    EXPECT_FALSE(TabContentRules::canSubmit(tab));
    tab.setDraft(QStringLiteral("por que?"));
    EXPECT_TRUE(TabContentRules::canSubmit(tab));
    tab.setDraft(QString());
    // An image is enough on its own, with the draft emptied first so that only the attachment can
    // allow the submit.
    tab.setImages({ImageAttachment{QUuid::createUuid(), QByteArray("png"), QStringLiteral("image/png"),
                                   QStringLiteral("a.png")}});
    EXPECT_TRUE(TabContentRules::canSubmit(tab));
    tab.setImages({});
    // Images are cleared again so that the queued message is the only thing left to submit.
    tab.setOutbox({OutgoingAssistantMessage{QUuid::createUuid(), QStringLiteral("na fila"), {}, {}, false,
                                            OutgoingAssistantMessage::Stage::queued}});
    EXPECT_TRUE(TabContentRules::canSubmit(tab)) << "an empty submit takes up the queue";
}

TEST(TabContentRules, PlaceholderShowsOverAnEmptyDraftByMode)
{
    ViewWorkspace workspace;
    TerminalTab &tab = workspace.tab(0);
    using P = ComposerHints::Placeholder;
    // Terminal mode shows the command placeholder while the draft is empty; a single character
    // removes it, giving nullopt.
    EXPECT_EQ(TabContentRules::placeholder(tab, *workspace), (P{QStringLiteral("Digite um comando…"), false}));
    tab.setDraft(QStringLiteral("l"));
    EXPECT_EQ(TabContentRules::placeholder(tab, *workspace), std::nullopt);
    tab.setDraft(QString());
    tab.setMode(ComposerMode::assistant);
    tab.setAgentEnabled(false);
    // The assistant placeholder is the same with the agent off or on, because of the profile's
    // provider.
    EXPECT_EQ(TabContentRules::placeholder(tab, *workspace), (P{QStringLiteral("Pergunte ao assistente…"), false}));
    tab.setAgentEnabled(true);
    EXPECT_EQ(TabContentRules::placeholder(tab, *workspace), (P{QStringLiteral("Pergunte ao assistente…"), false}))
        << "the profile's provider cannot run an agent";
}

} // namespace
