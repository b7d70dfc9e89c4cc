#include "WorkspaceTestSupport.h"

#include "Assistant/AssistantPreferences.h"
#include "Support/MainThread.h"
#include "support/TestPreferences.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Stands in for the assistant engine: records every context build and send
// and lets the test end each send as it likes.
struct AssistantEngine {
    struct Send {
        QString text;
        std::vector<ImageAttachment> images;
        AssistantController::SendDone done;
    };
    std::vector<Send> sends;
    std::vector<AssistantContextDraft> drafts;
    std::vector<std::function<void()>> heldBuilds;
    bool holdBuilds = false;
    bool redactionTimesOut = false;

    void install(Workspace &workspace)
    {
        workspace.assistantSend = [this](AssistantController &, const QString &text,
                                         const std::vector<ImageAttachment> &images, const AssistantContext &,
                                         const AssistantConfiguration &, AssistantController::SendDone done) {
            sends.push_back({text, images, std::move(done)});
        };
        workspace.buildAssistantContext = [this](TerminalTab &, const AssistantContextDraft &draft,
                                                 std::function<void(AssistantContextBuild)> done) {
            drafts.push_back(draft);
            AssistantContextBuild build;
            build.redactionTimedOut = redactionTimesOut;
            auto answer = [done = std::move(done), build] { done(build); };
            if (holdBuilds)
                heldBuilds.push_back(std::move(answer));
            else
                postToMainThread(std::move(answer));
        };
    }
    void end(std::size_t index, AssistantSendOutcome outcome)
    {
        auto done = std::move(sends.at(index).done);
        done(outcome);
        TestWorkspace::settle();
    }
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const Send &send : sends)
            texts.append(send.text);
        return texts;
    }
};

struct OutboxFixture : ::testing::Test {
    AssistantEngine engine;
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    TestWorkspace w;
    TerminalTab &tab = w.tab(0);

    void SetUp() override
    {
        engine.install(*w.workspace);
        w->assistantPreferences = &preferences;
    }
    void say(const QString &text, bool now = false)
    {
        tab.assistantComposer().replace(text);
        w->submitToAssistant(tab, now);
        TestWorkspace::settle();
    }
    QString bar() const { return tab.assistantComposer().text(); }
    // The outbox as "text:q" / "text:s" for queued and sending.
    QStringList outbox() const
    {
        QStringList list;
        for (const OutgoingAssistantMessage &message : tab.outbox())
            list.append(message.text
                        + (message.stage == OutgoingAssistantMessage::Stage::sending ? QStringLiteral(":s")
                                                                                     : QStringLiteral(":q")));
        return list;
    }
    QUuid idOf(const QString &text) const
    {
        for (const OutgoingAssistantMessage &message : tab.outbox()) {
            if (message.text == text)
                return message.id;
        }
        return {};
    }
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

ImageAttachment image(int n)
{
    return ImageAttachment{QUuid::createUuid(), QByteArray::number(n), QStringLiteral("image/png"),
                           QStringLiteral("Imagem.png")};
}

TEST_F(OutboxFixture, MessagesGoOneAtATime)
{
    say(QStringLiteral("um"));
    EXPECT_EQ(bar(), QString());
    say(QStringLiteral("dois"));
    EXPECT_EQ(outbox(), list({"um:s", "dois:q"}));
    EXPECT_EQ(engine.sentTexts(), list({"um"}));

    engine.end(0, AssistantSendOutcome::completed());
    EXPECT_EQ(outbox(), list({"dois:s"}));
    EXPECT_EQ(engine.sentTexts(), list({"um", "dois"}));
    engine.end(1, AssistantSendOutcome::completed());
    EXPECT_TRUE(tab.outbox().empty());
    EXPECT_EQ(w->pendingWork(), 0);
}

TEST_F(OutboxFixture, FailureHaltsTheQueueUntilTheUserActs)
{
    say(QStringLiteral("um"));
    say(QStringLiteral("dois"));
    say(QStringLiteral("três"));
    engine.end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(bar(), QStringLiteral("um"));
    EXPECT_EQ(outbox(), list({"dois:q", "três:q"}));
    EXPECT_EQ(engine.sends.size(), 1u);

    // Return on a blank bar starts the queue again without queueing anything.
    say(QStringLiteral("  \n"));
    EXPECT_EQ(outbox(), list({"dois:s", "três:q"}));
    engine.end(1, AssistantSendOutcome::failed());
    EXPECT_EQ(outbox(), list({"três:q"}));

    // A new message goes before the ones still waiting.
    say(QStringLiteral("quatro"));
    EXPECT_EQ(outbox(), list({"quatro:s", "três:q"}));
    EXPECT_EQ(engine.sentTexts(), list({"um", "dois", "quatro"}));
}

TEST_F(OutboxFixture, SendNowInterruptsTheRunningSend)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "conversation kept it" : "conversation lost it");
        engine.sends.clear();
        tab.assistantComposer().replace(QString());
        say(QStringLiteral("um"));
        say(QStringLiteral("mais um"));
        say(QStringLiteral("agora"), true);
        EXPECT_EQ(outbox(), list({"um:s", "agora:q", "mais um:q"}));
        EXPECT_EQ(w->pendingWork(), 0); // the running send was cancelled

        engine.end(0, AssistantSendOutcome::interrupted(kept));
        EXPECT_EQ(bar(), kept ? QString() : QStringLiteral("um"));
        EXPECT_EQ(outbox(), list({"agora:s", "mais um:q"}));
        EXPECT_EQ(engine.sentTexts(), list({"um", "agora"}));
        engine.end(1, AssistantSendOutcome::completed());
        engine.end(2, AssistantSendOutcome::completed());
    }
}

TEST_F(OutboxFixture, InterruptedWhileTheContextIsBuilt)
{
    engine.holdBuilds = true;
    say(QStringLiteral("um"));
    ASSERT_EQ(engine.heldBuilds.size(), 1u);
    say(QStringLiteral("dois"), true);
    auto build = std::move(engine.heldBuilds.front());
    engine.heldBuilds.clear();
    build();
    TestWorkspace::settle();

    EXPECT_TRUE(engine.sends.empty());
    EXPECT_EQ(bar(), QStringLiteral("um"));
    EXPECT_EQ(outbox(), list({"dois:s"}));
    engine.holdBuilds = false;
    ASSERT_EQ(engine.heldBuilds.size(), 1u);
    engine.heldBuilds.front()();
    TestWorkspace::settle();
    EXPECT_EQ(engine.sentTexts(), list({"dois"}));
}

TEST_F(OutboxFixture, QueuedMessageCommands)
{
    say(QStringLiteral("um"));
    say(QStringLiteral("dois"));
    say(QStringLiteral("três"));

    // The message being sent is out of their reach.
    w->removeQueuedAssistantMessage(idOf(QStringLiteral("um")), tab);
    w->sendQueuedAssistantMessageNow(idOf(QStringLiteral("um")), tab);
    w->removeQueuedAssistantMessage(QUuid::createUuid(), tab);
    EXPECT_EQ(outbox(), list({"um:s", "dois:q", "três:q"}));
    EXPECT_EQ(w->pendingWork(), 1);

    w->removeQueuedAssistantMessage(idOf(QStringLiteral("dois")), tab);
    EXPECT_EQ(outbox(), list({"um:s", "três:q"}));
    EXPECT_EQ(bar(), QStringLiteral("dois"));

    w->sendQueuedAssistantMessageNow(idOf(QStringLiteral("três")), tab);
    EXPECT_EQ(outbox(), list({"um:s", "três:q"}));
    EXPECT_EQ(w->pendingWork(), 0); // interrupted
    engine.end(0, AssistantSendOutcome::interrupted(true));
    EXPECT_EQ(engine.sentTexts(), list({"um", "três"}));
}

TEST_F(OutboxFixture, UnsentMessagesGoBackInQueueOrder)
{
    say(QStringLiteral("a"));
    say(QStringLiteral("b"));
    say(QStringLiteral("c"));
    tab.assistantComposer().replace(QStringLiteral("digitado"));
    w->returnUnsentAssistantMessage(tab);
    EXPECT_EQ(bar(), QStringLiteral("a\n\nb\n\nc\n\ndigitado"));
    EXPECT_TRUE(tab.outbox().empty());

    // The send still running finds nothing when it ends.
    engine.end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(bar(), QStringLiteral("a\n\nb\n\nc\n\ndigitado"));
    EXPECT_EQ(engine.sends.size(), 1u);
}

TEST_F(OutboxFixture, ImagesPutBackAreCutToTen)
{
    struct Case {
        int inBar;
        int inMessage;
        std::size_t kept;
        const char *notice;
    };
    const Case cases[] = {
        {3, 2, 5, nullptr},
        {8, 2, 10, nullptr},
        {9, 2, 10, "1 imagem não coube na mensagem e foi descartada."},
        {8, 4, 10, "2 imagens não couberam na mensagem e foram descartadas."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inBar << " + " << c.inMessage);
        w->setNoticeQueue({});
        std::vector<ImageAttachment> sent;
        for (int i = 0; i < c.inMessage; ++i)
            sent.push_back(image(100 + i));
        tab.setImages(sent);
        say(QStringLiteral("olha"));
        ASSERT_TRUE(tab.images().empty());

        std::vector<ImageAttachment> pasted;
        for (int i = 0; i < c.inBar; ++i)
            pasted.push_back(image(i));
        tab.setImages(pasted);
        engine.end(engine.sends.size() - 1, AssistantSendOutcome::failed());

        ASSERT_EQ(tab.images().size(), c.kept);
        EXPECT_EQ(tab.images().front(), c.inBar > 0 ? pasted.front() : sent.front());
        const QList<Notice> &notices = w->noticeQueue().notices();
        if (!c.notice) {
            EXPECT_TRUE(notices.isEmpty());
        } else {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices[0].message, QString::fromUtf8(c.notice));
            EXPECT_EQ(notices[0].severity, Notice::Severity::warning);
            EXPECT_EQ(notices[0].source, Notice::Source::input);
            EXPECT_EQ(notices[0].tabID, tab.id());
        }
        tab.assistantComposer().replace(QString());
    }
}

TEST_F(OutboxFixture, ReturnedMessageRestoresContextChoicesIntoABlankBar)
{
    AssistantContextDraft chosen;
    chosen.removed = {AssistantContextKind::host};
    tab.contextDraft = chosen;
    say(QStringLiteral("um"));
    EXPECT_EQ(tab.contextDraft, AssistantContextDraft());
    engine.end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(tab.contextDraft, chosen);
}

TEST_F(OutboxFixture, SlowRedactionSendsWithoutContextAndSaysSo)
{
    engine.redactionTimesOut = true;
    say(QStringLiteral("um"));
    EXPECT_EQ(engine.sentTexts(), list({"um"}));
    const QList<Notice> &notices = w->noticeQueue().notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].message,
              QStringLiteral("Ocultar segredos demorou demais: a mensagem foi enviada sem o contexto do terminal."));
    EXPECT_EQ(notices[0].source, Notice::Source::assistant);
    EXPECT_EQ(notices[0].tabID, tab.id());
}

TEST_F(OutboxFixture, WithoutTerminalTextKeepsFolderAndHost)
{
    AssistantContextDraft chosen;
    chosen.screenAdded = true;
    chosen.lastCommandAdded = true;
    tab.contextDraft = chosen;
    tab.setContextConsentPending(true);
    tab.assistantComposer().replace(QStringLiteral("um"));
    w->sendAssistantMessageWithoutTerminalText(tab);
    TestWorkspace::settle();

    EXPECT_FALSE(tab.contextConsentPending());
    EXPECT_FALSE(tab.sendsWithoutTerminalTextOnce);
    ASSERT_EQ(engine.drafts.size(), 1u);
    const AssistantContextDraft &draft = engine.drafts[0];
    EXPECT_EQ(draft.removed, (QSet<AssistantContextKind>{AssistantContextKind::commands, AssistantContextKind::screen,
                                                         AssistantContextKind::selection}));
    EXPECT_FALSE(draft.screenAdded);
    EXPECT_FALSE(draft.lastCommandAdded);
    ASSERT_EQ(tab.outbox().size(), 1u);
    EXPECT_TRUE(tab.outbox().front().withoutTerminalText);
}

TEST_F(OutboxFixture, GrantedConsentIsKeptAndTheMessageGoes)
{
    tab.setContextConsentPending(true);
    tab.assistantComposer().replace(QStringLiteral("um"));
    w->grantAssistantContextConsent(tab);
    TestWorkspace::settle();
    EXPECT_TRUE(preferences.contextConsent());
    EXPECT_FALSE(tab.contextConsentPending());
    EXPECT_EQ(engine.sentTexts(), list({"um"}));
    EXPECT_FALSE(w->assistantNeedsContextConsent(tab));
}

TEST_F(OutboxFixture, TabOfAGoneProfileQueuesNothing)
{
    const AssistantConfiguration before = w->assistantConfiguration(tab);
    EXPECT_EQ(before, w.profiles[0].assistant);
    w->setProfiles({testProfile(QStringLiteral("outro"), {}, AssistantProvider::anthropic)});
    say(QStringLiteral("um"));
    EXPECT_EQ(bar(), QStringLiteral("um"));
    EXPECT_TRUE(tab.outbox().empty());
    EXPECT_EQ(w->assistantConfiguration(tab), Workspace::defaultProfile().assistant);
}

// --- the agent's running command ---

TEST_F(OutboxFixture, AnsweringTheAgentsCommand)
{
    QStringList typed;
    w->sendLineToTerminal = [&typed](TerminalSession &, const QString &line) -> Expected<void, TerminalSessionError> {
        typed.append(line);
        return {};
    };
    struct Case {
        ComposerMode mode;
        bool agentCommand;
        const char *text;
        bool sent;
    };
    const Case cases[] = {
        {ComposerMode::terminal, true, "y", false},
        {ComposerMode::assistant, false, "y", false},
        {ComposerMode::assistant, true, "y\nn", false},
        {ComposerMode::assistant, true, "y", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        typed.clear();
        tab.setMode(c.mode);
        tab.setAgentCommand(c.agentCommand ? std::optional(TerminalTab::AgentCommandState::running) : std::nullopt);
        tab.assistantComposer().replace(QString::fromUtf8(c.text));
        EXPECT_EQ(w->answerAgentCommand(tab), c.sent);
        EXPECT_EQ(typed, c.sent ? QStringList{QString::fromUtf8(c.text)} : QStringList());
    }
    EXPECT_EQ(Workspace::agentAnswerBlocker(QStringLiteral("a\nb"), tab), Workspace::AgentAnswerBlocker::multipleLines);
    EXPECT_EQ(Workspace::agentAnswerBlocker(QStringLiteral("ab"), tab), std::nullopt);
}

// --- the panel ---

struct PanelFixture : ::testing::Test {
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    TestWorkspace w{{testProfile(QStringLiteral("A"), {}, AssistantProvider::anthropic),
                     testProfile(QStringLiteral("B"), {}, AssistantProvider::openAI)},
                    {0, 1}};
    TerminalTab &first = w.tab(0);
    TerminalTab &second = w.tab(1);

    void SetUp() override
    {
        preferences.setAgentInline(true);
        w->assistantPreferences = &preferences;
    }
};

TEST_F(PanelFixture, AgentWorksInlineNeedsAllThree)
{
    EXPECT_FALSE(w->agentWorksInline(first));
    first.setAgentEnabled(true);
    EXPECT_TRUE(w->agentWorksInline(first));
    second.setAgentEnabled(true); // its provider has no agent
    EXPECT_FALSE(w->agentWorksInline(second));
    preferences.setAgentInline(false);
    EXPECT_FALSE(w->agentWorksInline(first));
}

TEST_F(PanelFixture, ToggleFromAnAssistantBarWithThePanelHidden)
{
    for (const bool inlineAgent : {true, false}) {
        SCOPED_TRACE(inlineAgent ? "inline agent" : "no inline agent");
        w->setShowAssistant(false);
        first.setAgentEnabled(inlineAgent);
        first.setMode(ComposerMode::assistant);
        w->perform(AssistantPanelAction::toggle);
        EXPECT_EQ(w->showAssistant(), inlineAgent);
        EXPECT_EQ(first.mode(), inlineAgent ? ComposerMode::assistant : ComposerMode::terminal);
    }
}

TEST_F(PanelFixture, ClosingThePanelReturnsBarsButInlineAgents)
{
    w->setShowAssistant(true);
    first.setMode(ComposerMode::assistant);
    second.setMode(ComposerMode::assistant);
    w->setSelectedTabID(second.id());
    first.setAgentEnabled(true);
    w->perform(AssistantPanelAction::toggle);
    EXPECT_FALSE(w->showAssistant());
    EXPECT_EQ(first.mode(), ComposerMode::assistant);
    EXPECT_EQ(second.mode(), ComposerMode::terminal);
}

TEST_F(PanelFixture, TabCommandsNeedASelectedTab)
{
    w->setSelectedTabID(std::nullopt);
    for (AssistantPanelAction action : {AssistantPanelAction::toggleDestination, AssistantPanelAction::chooseTerminal,
                                        AssistantPanelAction::chooseAssistant}) {
        w->perform(action);
        EXPECT_FALSE(w->showAssistant());
    }
    w->perform(AssistantPanelAction::toggleVisibility);
    EXPECT_TRUE(w->showAssistant());
}

TEST_F(PanelFixture, ReconcileOpensThePanelForABarOnTheAssistant)
{
    first.setAgentEnabled(true);
    first.setMode(ComposerMode::assistant);
    w->reconcileAssistantPanel();
    EXPECT_FALSE(w->showAssistant());
    second.setMode(ComposerMode::assistant);
    w->reconcileAssistantPanel();
    EXPECT_TRUE(w->showAssistant());
}

} // namespace
