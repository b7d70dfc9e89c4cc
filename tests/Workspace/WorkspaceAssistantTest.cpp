/*
 * Tests how a workspace sends a tab's assistant messages and drives the assistant panel. The tab's
 * outbox sends one message at a time, and send-now can interrupt the running send. Failed or
 * returned messages come back into the bar with their images and context choices. Consent and the
 * redaction time limit decide what terminal text leaves. AssistantEngine replaces the workspace's
 * send, context-source, redactor and setup-check hooks and records each send with its completion
 * callback, so a test ends sends in the order it chooses. RedactionGate lets a test hold redaction
 * on its worker thread, so it can watch the states a message passes through while its context is
 * built.
 */
#include "WorkspaceTestSupport.h"

#include "Assistant/AssistantPreferences.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace ovix;
using namespace ovix::test;

namespace {

// A redactor that can be held: while closed, every pass waits on its
// worker thread until the test opens it again.
struct RedactionGate {
    // Guards both `open` and `waiting`; the condition variable is always waited on under it.
    std::mutex mutex;
    std::condition_variable opened;
    // Starts open, so redaction passes straight through unless a test calls close().
    bool open = true;
    // Number of passes blocked right now; the test thread polls it through held() to know that a
    // redaction worker has reached the gate.
    int waiting = 0;

    // Counts itself as waiting before it blocks, so held() reports a worker stuck here, then
    // returns the text unchanged with 0 as the result's second field.
    SecretRedactor::Result pass(const QString &text)
    {
        std::unique_lock lock(mutex);
        ++waiting;
        // The predicate form absorbs spurious wakeups and returns at once when the gate is already
        // open.
        opened.wait(lock, [this] { return open; });
        --waiting;
        return SecretRedactor::Result{text, 0};
    }
    // Does not notify anyone: passes already waiting keep waiting, and passes that arrive later
    // block.
    void close()
    {
        const std::lock_guard lock(mutex);
        open = false;
    }
    void release()
    {
        {
            // Setting the flag under the lock keeps a waiter that is between its predicate check
            // and its wait from missing the change.
            const std::lock_guard lock(mutex);
            open = true;
        }
        // Notifies after the lock is dropped, so woken waiters can take the mutex right away.
        opened.notify_all();
    }
    // Read under the lock because the test thread polls it while workers change it.
    int held()
    {
        const std::lock_guard lock(mutex);
        return waiting;
    }
};

// Stands in for the tab's terminal and the controller's send: the context
// is built by the real builder from a fixed terminal, through a redactor
// the test can hold, and every send waits until the test ends it.
struct AssistantEngine {
    // One record for each call the workspace makes to its send hook.
    struct Send {
        QUuid messageID; // the first of the outbox, which is the one sent
        QString text;
        std::vector<ImageAttachment> images;
        AssistantContext context;
        // Completion callback; end() moves it out before calling it, so each send can be ended
        // only once.
        AssistantController::SendDone done;
    };
    // Kept in the order the workspace sent; tests index it when they end a send.
    std::vector<Send> sends;
    // Set by the fixture to the id at the front of the tab's outbox at the moment of the send;
    // when unset, the record gets a null QUuid.
    std::function<QUuid()> sending;
    // The redactor lambda holds its own copy of this pointer, so the gate lives as long as the
    // workspace keeps that hook.
    std::shared_ptr<RedactionGate> gate = std::make_shared<RedactionGate>();
    // The terminal: a folder, a host and one finished command on screen.
    QString directory = QStringLiteral("/srv/app");
    QString host = QStringLiteral("maquina");
    // When false, the context source lists no command block.
    bool withCommand = true;

    // Every hook captures `this`, so the engine must outlive the workspace's use of them;
    // OutboxFixture declares the engine before the workspace so it is destroyed last.
    void install(Workspace &workspace)
    {
        workspace.assistantSend = [this](AssistantController &, const QString &text,
                                         const std::vector<ImageAttachment> &images, const AssistantContext &context,
                                         const AssistantConfiguration &, AssistantController::SendDone done) {
            // The send is only recorded and `done` is not called, so the message stays in the
            // sending stage until a test ends it.
            sends.push_back({sending ? sending() : QUuid(), text, images, context, std::move(done)});
        };
        workspace.assistantContextSource = [this](TerminalTab &) {
            AssistantContextSource source;
            source.directory = directory;
            source.host = host;
            if (withCommand)
                source.blocks = {finishedBlock(7, QStringLiteral("make"))};
            source.canReadScreen = true;
            // Ignores the block id and gives the same "ok" excerpt for any block.
            source.readBlock = [](std::uint64_t) { return std::optional(BlockText::Excerpt{QStringLiteral("ok"), false}); };
            source.readSelection = [] { return QString(); };
            source.readScreen = [] { return std::optional(QStringLiteral("$ make\nok")); };
            return source;
        };
        // Every redaction goes through the gate, so closing the gate holds any context build in
        // progress.
        workspace.assistantRedactor = [gate = gate](const QString &text) { return gate->pass(text); };
        // The provider can send: what it checks has its own tests.
        workspace.assistantSetupCheck = [](AssistantController &, const AssistantConfiguration &,
                                           std::function<void(bool)> done) { done(true); };
    }
    static Block finishedBlock(std::uint64_t id, const QString &command)
    {
        Block block;
        block.id = id;
        block.command = command;
        // A finished phase with exit status 0, so the block counts as a completed command.
        block.phase = Block::Phase::finished(0);
        return block;
    }
    void end(std::size_t index, AssistantSendOutcome outcome)
    {
        // at() throws on an index with no send, so a test that ends a send that never began fails
        // loudly.
        auto done = std::move(sends.at(index).done);
        done(outcome);
    }
    // Waits until `count` sends have begun (their contexts are built by
    // redaction workers).
    bool waitForSends(std::size_t count) const
    {
        // Polls because the sends are started from redaction workers, not from the test thread.
        return waitUntil([&] { return sends.size() >= count; });
    }
    QStringList sentTexts() const
    {
        QStringList texts;
        for (const Send &send : sends)
            texts.append(send.text);
        return texts;
    }
};

// `tab` refers into `w` and is valid only while `w` lives; `engine` and the preferences are built
// before `w` and destroyed after it.
struct OutboxFixture : ::testing::Test {
    AssistantEngine engine;
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    TestWorkspace w;
    TerminalTab &tab = w.tab(0);

    void SetUp() override
    {
        engine.install(*w.workspace);
        // Read when the send hook fires, so each record carries the id of the message that was
        // then at the front of the outbox.
        engine.sending = [this] { return tab.outbox().empty() ? QUuid() : tab.outbox().front().id; };
        w->assistantPreferences = &preferences;
        // No signed-in user is reported.
        w->accountUser = [] { return std::optional<AccountUser>(); };
        // Consent has its own tests; here it was given long ago.
        preferences.setContextConsent(true);
    }
    // Puts `text` in the bar and submits it; `now` takes the send-now path, which the tests show
    // interrupting the running send.
    void say(const QString &text, bool now = false)
    {
        tab.assistantComposer().replace(text);
        w->submitToAssistant(tab, now);
        settleSend();
    }
    // Ends a send; the workspace's answer to it, and the start of the next
    // send, are in when this returns.
    void end(std::size_t index, AssistantSendOutcome outcome)
    {
        engine.end(index, outcome);
        settleSend();
    }
    // Waits while the message being sent has its context built, unless the
    // redactor is held.
    void settleSend()
    {
        // Runs the pending events first, so a submission's effects are applied before the
        // predicate looks.
        TestWorkspace::settle();
        ASSERT_TRUE(waitUntil([this] {
            const auto &outbox = tab.outbox();
            const bool building = !outbox.empty() && outbox.front().stage == OutgoingAssistantMessage::Stage::sending
                && (engine.sends.empty() || engine.sends.back().messageID != outbox.front().id);
            return !building || engine.gate->held() > 0;
        }));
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
    // The first outbox message with exactly this text; a null id when there is none, which the
    // workspace's commands must ignore.
    QUuid idOf(const QString &text) const
    {
        for (const OutgoingAssistantMessage &message : tab.outbox()) {
            if (message.text == text)
                return message.id;
        }
        return {};
    }
};

// Decodes as UTF-8, so accented texts such as "três" compare equal to the workspace's strings.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// Each call gets a fresh uuid, so two images made from the same `n` are still different
// attachments; the data is `n` written as decimal text.
ImageAttachment image(int n)
{
    return ImageAttachment{QUuid::createUuid(), QByteArray::number(n), QStringLiteral("image/png"),
                           QStringLiteral("Imagem.png")};
}

// The second message waits as queued while the first is sending, and ending a send starts the next
// one.
TEST_F(OutboxFixture, MessagesGoOneAtATime)
{
    say(QStringLiteral("um"));
    // Submitting empties the bar.
    EXPECT_EQ(bar(), QString());
    say(QStringLiteral("dois"));
    EXPECT_EQ(outbox(), list({"um:s", "dois:q"}));
    EXPECT_EQ(engine.sentTexts(), list({"um"}));

    end(0, AssistantSendOutcome::completed());
    EXPECT_EQ(outbox(), list({"dois:s"}));
    EXPECT_EQ(engine.sentTexts(), list({"um", "dois"}));
    end(1, AssistantSendOutcome::completed());
    EXPECT_TRUE(tab.outbox().empty());
    // Once no send is running, no work is left pending.
    EXPECT_EQ(w->pendingWork(), 0);
}

// A failed send returns its text to the bar and leaves the rest queued without starting any, so
// the sends list stays at one.
TEST_F(OutboxFixture, FailureHaltsTheQueueUntilTheUserActs)
{
    say(QStringLiteral("um"));
    say(QStringLiteral("dois"));
    say(QStringLiteral("três"));
    end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(bar(), QStringLiteral("um"));
    EXPECT_EQ(outbox(), list({"dois:q", "três:q"}));
    EXPECT_EQ(engine.sends.size(), 1u);

    // Return on a blank bar starts the queue again without queueing anything.
    say(QStringLiteral("  \n"));
    EXPECT_EQ(outbox(), list({"dois:s", "três:q"}));
    end(1, AssistantSendOutcome::failed());
    EXPECT_EQ(outbox(), list({"três:q"}));

    // A new message goes before the ones still waiting.
    say(QStringLiteral("quatro"));
    EXPECT_EQ(outbox(), list({"quatro:s", "três:q"}));
    EXPECT_EQ(engine.sentTexts(), list({"um", "dois", "quatro"}));
}

// Runs twice on the same fixture: clearing the recorded sends and the bar resets the indexes to 0,
// 1, 2 for each round.
TEST_F(OutboxFixture, SendNowInterruptsTheRunningSend)
{
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "conversation kept it" : "conversation lost it");
        engine.sends.clear();
        tab.assistantComposer().replace(QString());
        say(QStringLiteral("um"));
        say(QStringLiteral("mais um"));
        say(QStringLiteral("agora"), true);
        // Send-now puts "agora" right after the message being sent, ahead of the older "mais um".
        EXPECT_EQ(outbox(), list({"um:s", "agora:q", "mais um:q"}));
        EXPECT_EQ(w->pendingWork(), 0); // the running send was cancelled

        end(0, AssistantSendOutcome::interrupted(kept));
        // When the conversation kept the interrupted message, its text does not return to the bar;
        // otherwise it does.
        EXPECT_EQ(bar(), kept ? QString() : QStringLiteral("um"));
        EXPECT_EQ(outbox(), list({"agora:s", "mais um:q"}));
        EXPECT_EQ(engine.sentTexts(), list({"um", "agora"}));
        // Ending both sends empties the outbox before the next round.
        end(1, AssistantSendOutcome::completed());
        end(2, AssistantSendOutcome::completed());
    }
}

// The gate is closed, so the first message's context build blocks inside redaction while send-now
// arrives.
TEST_F(OutboxFixture, InterruptedWhileTheContextIsBuilt)
{
    engine.gate->close();
    say(QStringLiteral("um"));
    // Waiting until the worker is actually at the gate makes sure the send-now hits a build in
    // progress.
    ASSERT_TRUE(waitUntil([&] { return engine.gate->held() == 1; }));
    say(QStringLiteral("dois"), true);
    EXPECT_EQ(outbox(), list({"um:s", "dois:q"}));
    engine.gate->release();

    // The cancelled send never reaches the controller; its text comes back.
    ASSERT_TRUE(engine.waitForSends(1));
    EXPECT_EQ(engine.sentTexts(), list({"dois"}));
    EXPECT_EQ(bar(), QStringLiteral("um"));
    EXPECT_EQ(outbox(), list({"dois:s"}));
}

// Removing or sending now the message in flight, or any unknown id, changes nothing; the one
// pending work item is the running send.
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

    // Removing a queued message puts its text back into the bar.
    w->removeQueuedAssistantMessage(idOf(QStringLiteral("dois")), tab);
    EXPECT_EQ(outbox(), list({"um:s", "três:q"}));
    EXPECT_EQ(bar(), QStringLiteral("dois"));

    // "três" is already next in line, so its order stays the same, but the running send is
    // interrupted.
    w->sendQueuedAssistantMessageNow(idOf(QStringLiteral("três")), tab);
    EXPECT_EQ(outbox(), list({"um:s", "três:q"}));
    EXPECT_EQ(w->pendingWork(), 0); // interrupted
    // Interrupted with the message kept, so "um" does not return and "três" is sent.
    end(0, AssistantSendOutcome::interrupted(true));
    EXPECT_EQ(engine.sentTexts(), list({"um", "três"}));
}

// Every queued message and the typed text are joined in queue order with blank lines between them,
// and the outbox is emptied.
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
    end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(bar(), QStringLiteral("a\n\nb\n\nc\n\ndigitado"));
    EXPECT_EQ(engine.sends.size(), 1u);
}

// The images kept are the sum of bar and message images, cut to ten, and the notice counts the
// ones dropped; for example 8 in the bar plus 4 in the message makes 12, so 10 are kept and the
// plural notice names 2.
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
        // The images leave with the message, so the tab's list is empty until the test pastes new
        // ones.
        ASSERT_TRUE(tab.images().empty());

        std::vector<ImageAttachment> pasted;
        for (int i = 0; i < c.inBar; ++i)
            pasted.push_back(image(i));
        tab.setImages(pasted);
        // Ends only the newest send, because the earlier rounds' sends were already ended.
        end(engine.sends.size() - 1, AssistantSendOutcome::failed());

        ASSERT_EQ(tab.images().size(), c.kept);
        // The bar's own images stay in front, with the returned message's images after them.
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
        // Clears the text that the failure put back, so the next round submits into a blank bar.
        tab.assistantComposer().replace(QString());
    }
}

// Setting an equal draft emits nothing, submitting moves the draft into the message and resets the
// tab's draft, and a failure puts it back, each change emitting once.
TEST_F(OutboxFixture, ReturnedMessageRestoresContextChoicesIntoABlankBar)
{
    // The chips follow every writer of the draft through its one signal.
    int changes = 0;
    QObject::connect(&tab, &TerminalTab::contextDraftChanged, [&] { ++changes; });
    AssistantContextDraft chosen;
    chosen.removed = {AssistantContextKind::host};
    tab.setContextDraft(chosen);
    EXPECT_EQ(changes, 1);
    tab.setContextDraft(chosen);
    EXPECT_EQ(changes, 1) << "the same value again is no change";
    say(QStringLiteral("um"));
    EXPECT_EQ(tab.contextDraft(), AssistantContextDraft());
    EXPECT_EQ(changes, 2) << "the queued message took the draft";
    end(0, AssistantSendOutcome::failed());
    EXPECT_EQ(tab.contextDraft(), chosen);
    EXPECT_EQ(changes, 3) << "the returned message put it back";
}

TEST_F(OutboxFixture, SlowRedactionSendsWithoutContextAndSaysSo)
{
    // The manual clock makes the redaction time limit expire only when the test advances it, and
    // the closed gate keeps redaction from finishing by itself.
    ManualClock clock;
    Clock::install(&clock);
    engine.gate->close();
    say(QStringLiteral("um"));
    ASSERT_TRUE(waitUntil([&] { return engine.gate->held() == 1; }));
    EXPECT_TRUE(engine.sends.empty());

    // Advancing by exactly the workspace's limit is enough for the message to go without context.
    clock.advance(w->assistantRedactionTimeout);
    ASSERT_TRUE(engine.waitForSends(1));
    // The clock is a local; uninstalling it before the test returns keeps the global Clock from
    // pointing at a destroyed object.
    Clock::install(nullptr);
    engine.gate->release();
    EXPECT_EQ(engine.sentTexts(), list({"um"}));
    EXPECT_EQ(engine.sends[0].context, AssistantContext()) << "no terminal text, not even the folder";
    const QList<Notice> &notices = w->noticeQueue().notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].message,
              QStringLiteral("Ocultar segredos demorou demais: a mensagem foi enviada sem o contexto do terminal."));
    EXPECT_EQ(notices[0].severity, Notice::Severity::warning);
    EXPECT_EQ(notices[0].source, Notice::Source::assistant);
    EXPECT_EQ(notices[0].tabID, tab.id());
}

// Without consent, a draft that adds the screen and the last command makes the submission stop and
// ask, so nothing is sent.
TEST_F(OutboxFixture, WithoutTerminalTextKeepsFolderAndHost)
{
    preferences.setContextConsent(false);
    AssistantContextDraft chosen;
    chosen.screenAdded = true;
    chosen.lastCommandAdded = true;
    tab.setContextDraft(chosen);
    say(QStringLiteral("um"));
    ASSERT_TRUE(tab.contextConsentPending());
    ASSERT_TRUE(engine.sends.empty());

    // This path keeps the folder and host but sends no command, screen or selection text, marks
    // the message, keeps its draft, and clears the tab's one-time flag.
    w->sendAssistantMessageWithoutTerminalText(tab);
    settleSend();
    EXPECT_FALSE(tab.contextConsentPending());
    EXPECT_FALSE(tab.sendsWithoutTerminalTextOnce);
    ASSERT_EQ(tab.outbox().size(), 1u);
    EXPECT_TRUE(tab.outbox().front().withoutTerminalText);
    EXPECT_EQ(tab.outbox().front().contextDraft, chosen) << "the message keeps the user's choices";
    ASSERT_EQ(engine.sends.size(), 1u);
    const AssistantContext &context = engine.sends[0].context;
    EXPECT_EQ(context.directory, QStringLiteral("/srv/app"));
    EXPECT_EQ(context.host, QStringLiteral("maquina"));
    EXPECT_EQ(context.commandsText, QString());
    EXPECT_EQ(context.screenText, QString());
    EXPECT_EQ(context.selectedText, QString());

    // Consent was not recorded: the next message with terminal text asks.
    end(0, AssistantSendOutcome::completed());
    EXPECT_FALSE(preferences.contextConsent());
    say(QStringLiteral("dois"));
    EXPECT_TRUE(tab.contextConsentPending());
    EXPECT_EQ(bar(), QStringLiteral("dois"));
    EXPECT_EQ(engine.sends.size(), 1u);
}

// Granting consent stores it and sends with terminal text; the command text is built from the
// engine's "make" block and its "ok" excerpt.
TEST_F(OutboxFixture, GrantedConsentIsKeptAndTheMessageGoes)
{
    preferences.setContextConsent(false);
    say(QStringLiteral("um"));
    ASSERT_TRUE(tab.contextConsentPending());
    w->grantAssistantContextConsent(tab);
    settleSend();
    EXPECT_TRUE(preferences.contextConsent());
    EXPECT_FALSE(tab.contextConsentPending());
    EXPECT_EQ(engine.sentTexts(), list({"um"}));
    EXPECT_EQ(engine.sends[0].context.commandsText, QStringLiteral("$ make\nok"));
    EXPECT_FALSE(w->assistantNeedsContextConsent(tab));
}

// A blank bar is replaced by the returned message and takes back its draft; otherwise the message
// goes above the typed text after a blank line and the bar keeps its own draft; a blank message
// leaves the bar alone, while its image always returns.
TEST_F(OutboxFixture, FailedMessageGoesBackIntoTheBar)
{
    AssistantContextDraft messageDraft;
    messageDraft.removed = {AssistantContextKind::host};
    AssistantContextDraft barDraft;
    barDraft.screenAdded = true;
    struct Case {
        const char *name;
        const char *message;
        const char *bar;
        const char *expected;
        bool draftRestored;
    };
    const Case cases[] = {
        {"into an empty bar", "um", "", "um", true},
        {"a blank bar takes it", "um", " \n ", "um", true},
        {"above what was typed since", "um", "novo", "um\n\nnovo", false},
        {"several lines above", "a\nb", "novo", "a\nb\n\nnovo", false},
        {"a blank message leaves the bar", " ", "novo", "novo", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is what makes the blank " " message submittable.
        tab.setImages({image(1)}); // a blank message still goes with an image
        tab.setContextDraft(messageDraft);
        say(QString::fromUtf8(c.message));
        ASSERT_EQ(outbox().size(), 1);
        tab.setImages({});
        tab.assistantComposer().replace(QString::fromUtf8(c.bar));
        tab.setContextDraft(barDraft);
        end(engine.sends.size() - 1, AssistantSendOutcome::failed());
        EXPECT_EQ(bar(), QString::fromUtf8(c.expected));
        EXPECT_EQ(tab.contextDraft(), c.draftRestored ? messageDraft : barDraft);
        EXPECT_EQ(tab.images().size(), 1u);
        EXPECT_TRUE(tab.outbox().empty());
    }
}

// Asks only when the agent is off, consent is missing and the mode would send commands or the
// screen.
TEST_F(OutboxFixture, ConsentIsAskedOnlyBeforeTerminalTextLeaves)
{
    struct Case {
        const char *name;
        bool agentOn;
        bool consentGiven;
        AssistantContextMode mode;
        bool asked;
    };
    const Case cases[] = {
        {"a command would go", false, false, AssistantContextMode::lastFive, true},
        {"the screen would go", false, false, AssistantContextMode::allVisible, true},
        {"the agent is on", true, false, AssistantContextMode::lastFive, false},
        {"consent was given", false, true, AssistantContextMode::lastFive, false},
        {"only folder and host chips", false, false, AssistantContextMode::none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tab.setAgentEnabled(c.agentOn);
        preferences.setContextConsent(c.consentGiven);
        preferences.setContextMode(c.mode);
        // Reset each round, because a round that asked leaves the consent request pending.
        tab.setContextConsentPending(false);
        EXPECT_EQ(w->assistantNeedsContextConsent(tab), c.asked);

        const std::size_t before = engine.sends.size();
        say(QStringLiteral("pergunta"));
        EXPECT_EQ(tab.contextConsentPending(), c.asked);
        // When consent is asked for, the text stays in the bar.
        EXPECT_EQ(bar(), c.asked ? QStringLiteral("pergunta") : QString());
        ASSERT_EQ(engine.sends.size(), before + (c.asked ? 0 : 1));
        if (!c.asked)
            end(before, AssistantSendOutcome::completed());
        tab.assistantComposer().replace(QString());
    }
}

// The screen is offered only when the mode or the draft does not already send it and the screen
// can be read; removing it in the allVisible mode makes it offered again.
TEST_F(OutboxFixture, TheVisibleScreenIsOfferedUnlessItGoes)
{
    struct Case {
        const char *name;
        AssistantContextMode mode;
        bool screenAdded;
        bool screenRemoved;
        bool canReadScreen;
        bool offered;
    };
    const Case cases[] = {
        {"mode without the screen", AssistantContextMode::lastFive, false, false, true, true},
        {"added by the user", AssistantContextMode::lastFive, true, false, true, false},
        {"sent by the mode", AssistantContextMode::allVisible, false, false, true, false},
        {"removed by the user comes back", AssistantContextMode::allVisible, false, true, true, true},
        {"a full-screen program", AssistantContextMode::lastFive, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setContextMode(c.mode);
        AssistantContextDraft draft;
        draft.screenAdded = c.screenAdded;
        if (c.screenRemoved)
            draft.remove(AssistantContextKind::screen);
        tab.setContextDraft(draft);
        // Wraps the engine's source for this case only to override canReadScreen, and restores it
        // so the next case starts from the original.
        const auto source = w->assistantContextSource;
        w->assistantContextSource = [source, c](TerminalTab &of) {
            AssistantContextSource changed = source(of);
            changed.canReadScreen = c.canReadScreen;
            return changed;
        };
        EXPECT_EQ(w->offersVisibleContext(tab), c.offered);
        w->assistantContextSource = source;
    }
    // The chips are the builder's, over the tab's draft and terminal.
    preferences.setContextMode(AssistantContextMode::none);
    tab.setContextDraft(AssistantContextDraft());
    QList<AssistantContextKind> kinds;
    for (const AssistantContextChip &chip : w->assistantContextChips(tab))
        kinds.append(chip.kind);
    EXPECT_EQ(kinds, (QList<AssistantContextKind>{AssistantContextKind::directory, AssistantContextKind::host}));
}

// One message is held in its build and one is queued when the tab closes; QPointer checks that the
// composer still exists after closeTab.
TEST_F(OutboxFixture, TabClosedWhileItsMessageIsPreparedSendsNothing)
{
    ManualClock clock;
    Clock::install(&clock);
    engine.gate->close();
    say(QStringLiteral("um"));
    say(QStringLiteral("dois"));
    ASSERT_TRUE(waitUntil([&] { return engine.gate->held() == 1; }));
    tab.assistantComposer().replace(QStringLiteral("digitado"));
    QPointer<ComposerSession> closingBar(&tab.assistantComposer());
    w->closeTab(tab.id());
    ASSERT_TRUE(closingBar);
    EXPECT_EQ(closingBar->text(), QStringLiteral("um\n\ndois\n\ndigitado")) << "both come back";
    // No work stays pending after the close, even though the worker is still held at the gate.
    EXPECT_EQ(w->pendingWork(), 0);

    // The build ends (here by its time limit) after the tab went: the send
    // ends there, and nothing reaches the controller.
    clock.advance(w->assistantRedactionTimeout);
    Clock::install(nullptr);
    engine.gate->release();
    // Waits until the worker has left the gate, so anything it posts is handled by settle() before
    // the sends are checked.
    ASSERT_TRUE(waitUntil([&] { return engine.gate->held() == 0; }));
    TestWorkspace::settle();
    EXPECT_TRUE(engine.sends.empty());
    EXPECT_EQ(w->pendingWork(), 0);
}

// After the tab's profile is replaced away, its configuration falls back to the default profile's,
// and submitting leaves the text in the bar with nothing queued.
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
    // Records each line the workspace would type into the terminal instead of writing to a
    // session.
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
    // A line is sent only in assistant mode, with the agent's command running and single-line
    // text; each other case breaks exactly one of these.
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
    // Multi-line text is blocked, and a single line has no blocker.
    EXPECT_EQ(Workspace::agentAnswerBlocker(QStringLiteral("a\nb"), tab), Workspace::AgentAnswerBlocker::multipleLines);
    EXPECT_EQ(Workspace::agentAnswerBlocker(QStringLiteral("ab"), tab), std::nullopt);
}

// --- the panel ---

struct PanelFixture : ::testing::Test {
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    // Two tabs, one for each profile; the tests treat the second tab's provider as having no
    // inline agent.
    TestWorkspace w{{testProfile(QStringLiteral("A"), {}, AssistantProvider::anthropic),
                     testProfile(QStringLiteral("B"), {}, AssistantProvider::openAI)},
                    {0, 1}};
    TerminalTab &first = w.tab(0);
    TerminalTab &second = w.tab(1);

    void SetUp() override
    {
        // Inline agent is on by default here; tests turn it off where they need to.
        preferences.setAgentInline(true);
        w->assistantPreferences = &preferences;
    }
};

// Inline work needs the agent on in the tab, a provider that has an agent, and the inline
// preference.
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

// With the panel hidden, toggling from an assistant bar shows the panel only for an inline agent;
// otherwise it switches the bar to the terminal.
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

// Hiding the panel switches assistant bars to the terminal, except in tabs whose agent works
// inline.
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

// Tab commands do nothing without a selected tab, while toggleVisibility does not need one.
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

// A tab whose agent works inline does not need the panel, but the second tab on the assistant
// does.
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
