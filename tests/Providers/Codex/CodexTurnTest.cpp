/*
 * Tests CodexAssistant's turn handling against a scripted program that answers each request method
 * from a table and can send notifications before or after an answer. Each test scripts the
 * answers, sends a chat through stream(), and checks the streamed pieces, the status callbacks,
 * the outcome and the list of methods requested. A turn runs account/read, thread/start and
 * turn/start, then notifications until an ending, then clean-up. Clean-up is turn/interrupt, only
 * while the turn still runs at the program, followed by thread/unsubscribe. Endings that leave the
 * program's state in doubt instead stop its process, which processGone and pids() check.
 */
#include "Providers/CodexAssistant.h"

#include "Providers/AssistantWire.h"
#include "CodexScript.h"

namespace ovix {
namespace {

using test::completed;
using test::delta;
using test::kSignedIn;
using test::launch;
using test::note;
using test::result;
using test::waitUntil;

// The error description a second send gets while an earlier send still holds the thread, before
// that thread is let go.
const QString kWaitText = QStringLiteral("Aguarde a resposta ou a interrupção do ChatGPT na outra aba.");

// An optional notice goes to modeNotice; turnInput puts it before the text with a blank line
// between, as "Usuário:\nEstilo: conciso.\n\nVeja" shows.
ChatMessage message(ChatMessage::Role role, const char *text, std::optional<QString> notice = std::nullopt)
{
    ChatMessage made;
    made.role = role;
    made.text = QString::fromUtf8(text);
    made.modeNotice = std::move(notice);
    return made;
}

// Each call makes a fresh QUuid, so two images built from the same bytes are still distinct
// attachments.
ImageAttachment image(const char *mimeType, QByteArray data)
{
    return ImageAttachment{QUuid::createUuid(), std::move(data), QString::fromLatin1(mimeType), QStringLiteral("i")};
}

// The shape turnInput gives each message and the context text: a "text" item carrying the role
// label, a newline and the text.
QJsonObject textItem(const QString &text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

// A signed-in program that starts thread T1 and turn U1; `afterTurnStart`
// follows the turn's answer, `turnSteps` replaces the turn's answer.
QJsonObject turnScript(QJsonArray afterTurnStart = {}, QJsonObject extra = {})
{
    // The turn/start answer names turn U1; its "after" array holds notifications the script sends
    // once this answer has gone out.
    QJsonObject turnStart = result(QJsonObject{{QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QStringLiteral("U1")}}}});
    turnStart.insert(QStringLiteral("after"), afterTurnStart);
    QJsonObject steps{
        {QStringLiteral("account/read"), QJsonArray{result(kSignedIn)}},
        {QStringLiteral("thread/start"),
         QJsonArray{result(QJsonObject{{QStringLiteral("thread"), QJsonObject{{QStringLiteral("id"), QStringLiteral("T1")}}}})}},
        {QStringLiteral("turn/start"), QJsonArray{turnStart}}};
    // Entries in `extra` replace the default answers for the same method, so a test can hold
    // thread/start or refuse account/logout and keep the rest of the default flow.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        steps.insert(it.key(), it.value());
    return steps;
}

// Fixture whose callbacks record each streamed piece and each turn status; the retry tests expect
// a nullopt as the last status after every ending.
class CodexTurnTest : public test::CodexScriptTest
{
protected:
    // The default is one user message "Oi" with an empty context. The returned slot is filled by
    // launch when stream finishes, so tests poll it or await it.
    test::Slot<Outcome> send(std::vector<ChatMessage> messages = {message(ChatMessage::Role::user, "Oi")},
                             CancellationToken cancel = {})
    {
        return launch(assistant->stream(
            QStringLiteral("gpt-x"), std::move(messages), AssistantContext(),
            [this](const QString &piece) { pieces.append(piece); }, cancel,
            [this](const std::optional<QString> &status) { turnStatuses.append(status); }));
    }

    QStringList pieces;
    QList<std::optional<QString>> turnStatuses;
};

// An "error" notification of turn U1 as the program words it while it
// cannot reach its service.
QJsonObject retryError(const char *message, bool willRetry = true)
{
    // With willRetry true the program is still retrying and the turn runs on; with false this
    // error is the program's last word on the turn.
    return note("error", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                     {QStringLiteral("turnId"), QStringLiteral("U1")},
                                     {QStringLiteral("willRetry"), willRetry},
                                     {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QString::fromLatin1(message)},
                                                                           {QStringLiteral("codexErrorInfo"), QJsonValue::Null}}}});
}

// A lone user message becomes one text item: the role label, a newline, then the text.
TEST(CodexTurnInput, OneMessageIsOneItem)
{
    const std::vector<ChatMessage> messages{message(ChatMessage::Role::user, "Como listo arquivos?")};
    EXPECT_EQ(CodexAssistant::turnInput(messages, AssistantContext()),
              (QJsonArray{textItem(QStringLiteral("Usuário:\nComo listo arquivos?"))}));
}

// Order is kept: the context's messageText comes first as its own item. Each message's images
// follow that message's text item as base64 data URLs built from their mime type.
TEST(CodexTurnInput, ContextNoticeAndImagesKeepTheirPlaces)
{
    AssistantContext context;
    context.directory = QStringLiteral("/srv");
    ChatMessage first = message(ChatMessage::Role::user, "Veja", QStringLiteral("Estilo: conciso."));
    first.images = {image("image/png", "PNG1"), image("image/jpeg", "JPEG")};
    std::vector<ChatMessage> messages{first, message(ChatMessage::Role::assistant, "Vejo."),
                                      message(ChatMessage::Role::user, "E agora?")};
    const QJsonArray items = CodexAssistant::turnInput(messages, context);
    EXPECT_EQ(items, (QJsonArray{
                         textItem(*context.messageText()),
                         textItem(QStringLiteral("Usuário:\nEstilo: conciso.\n\nVeja")),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                     {QStringLiteral("url"), QStringLiteral("data:image/png;base64,UE5HMQ==")}},
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                     {QStringLiteral("url"), QStringLiteral("data:image/jpeg;base64,SlBFRw==")}},
                         textItem(QStringLiteral("Assistente:\nVejo.")),
                         textItem(QStringLiteral("Usuário:\nE agora?")),
                     }));
}

// Deltas from another thread (T2) or another turn (U9) are dropped. The send does not finish when
// the turn completes, only once thread/unsubscribe is answered.
TEST_F(CodexTurnTest, AnAnswerStreamsAndReturnsOnlyAfterTheThreadIsLetGo)
{
    const QJsonArray after{
        note("turn/started", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                         {QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QStringLiteral("U1")}}}}),
        delta("T2", "U1", "outra conversa"),
        delta("T1", "U9", "outro turno"),
        delta("T1", "U1", " mundo"),
        completed("T1", "U1", "completed"),
    };
    QJsonObject turnStart = result(QJsonObject{{QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QStringLiteral("U1")}}}});
    // Before the turn's id is known, a delta of the thread is the turn's.
    turnStart.insert(QStringLiteral("before"), QJsonArray{delta("T1", nullptr, "Olá")});
    turnStart.insert(QStringLiteral("after"), after);
    QJsonObject steps = turnScript();
    steps.insert(QStringLiteral("turn/start"), QJsonArray{turnStart});
    // Holding the unsubscribe answer lets the test look at the gap between the turn's completion
    // and the thread's release.
    steps.insert(QStringLiteral("thread/unsubscribe"), QJsonArray{QJsonObject{{QStringLiteral("hold"), true}}});
    script(steps);

    // Before any send the assistant reports itself disconnected.
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    const auto out = send();
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("thread/unsubscribe")); }));
    EXPECT_EQ(pieces, (QStringList{"Olá", " mundo"}));
    // The send found the account signed in: the header says so.
    EXPECT_EQ(assistant->status(), CodexAssistant::connectedStatus());
    // The turn completed, but the send stays pending while thread/unsubscribe goes unanswered.
    EXPECT_FALSE(out->has_value());

    // While the thread is let go, another tab waits.
    const auto other = send();
    // The first send still owns the thread, so a second send fails at once with kWaitText rather
    // than queueing.
    EXPECT_EQ(await(other).error().description(), kWaitText);

    // Answering the held request is what lets the first send finish with a value.
    answerHeld(QStringLiteral("thread/unsubscribe"), QJsonObject{{QStringLiteral("status"), QStringLiteral("notLoaded")}});
    const Outcome outcome = await(out);
    ASSERT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
    EXPECT_FALSE(assistant->hasActiveTurn());

    // No turn/interrupt: the program ended the turn itself, so only the thread is let go.
    EXPECT_EQ(methods(), (QStringList{"account/read", "thread/start", "turn/start", "thread/unsubscribe"}));
    // Threads are started read-only, ephemeral, asking for approval on request, in the Workspace
    // folder under home, with the shared base prompt.
    EXPECT_EQ(paramsOf(QStringLiteral("thread/start")),
              (QJsonObject{{QStringLiteral("model"), QStringLiteral("gpt-x")},
                           {QStringLiteral("cwd"), home + QStringLiteral("/Workspace")},
                           {QStringLiteral("approvalPolicy"), QStringLiteral("on-request")},
                           {QStringLiteral("sandbox"), QStringLiteral("read-only")},
                           {QStringLiteral("ephemeral"), true},
                           {QStringLiteral("baseInstructions"), AssistantWire::basePrompt()}}));
    EXPECT_EQ(paramsOf(QStringLiteral("turn/start")),
              (QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                           {QStringLiteral("input"), QJsonArray{textItem(QStringLiteral("Usuário:\nOi"))}},
                           {QStringLiteral("model"), QStringLiteral("gpt-x")},
                           {QStringLiteral("approvalPolicy"), QStringLiteral("on-request")},
                           {QStringLiteral("sandboxPolicy"), QJsonObject{{QStringLiteral("type"), QStringLiteral("readOnly")},
                                                                         {QStringLiteral("networkAccess"), false}}}}));
    // Unsubscribe names only the thread, not the turn.
    EXPECT_EQ(paramsOf(QStringLiteral("thread/unsubscribe")), (QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")}}));
}

// Each case's `text` chooses the check: an empty QString means success, nullopt means
// cancellation, and anything else is the expected error description. An error with willRetry and
// an agentMessage item do not end the turn. Status "interrupted" becomes a cancellation, while
// "failed" and an error without willRetry each get their own text.
TEST_F(CodexTurnTest, HowTheProgramEndsATurn)
{
    script(turnScript());
    const QJsonObject failed = note("error", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")}});
    const QJsonObject retrying = note("error", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                                           {QStringLiteral("willRetry"), true}});
    const QJsonObject message = note("item/started", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                                                  {QStringLiteral("item"), QJsonObject{{QStringLiteral("type"), QStringLiteral("agentMessage")}}}});
    struct Case {
        const char *name;
        QJsonArray notifications;
        std::optional<QString> text; // none: a cancellation
        QStringList pieces;
    };
    const Case cases[] = {
        {"completed after a retried error and a text item",
         QJsonArray{retrying, message, delta("T1", "U1", "a"), completed("T1", "U1", "completed")}, QString(), {"a"}},
        {"interrupted", QJsonArray{completed("T1", "U1", "interrupted")}, std::nullopt, {}},
        {"failed", QJsonArray{completed("T1", "U1", "failed")},
         QStringLiteral("O ChatGPT não concluiu a resposta. Confira a conta e o modelo."), {}},
        {"an error", QJsonArray{failed}, QStringLiteral("O ChatGPT interrompeu a resposta. Tente novamente."), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pieces.clear();
        // Requests made so far, so each case's own methods can be sliced off with mid(before).
        const qsizetype before = requests().size();
        const auto out = send();
        // Three requests (account/read, thread/start, turn/start) mean the turn is running, so the
        // notifications said next land inside it.
        ASSERT_TRUE(waitUntil([&] { return requests().size() >= before + 3; }));
        say(c.notifications);
        const Outcome outcome = await(out);
        if (c.text && c.text->isEmpty()) {
            EXPECT_TRUE(outcome.hasValue());
        } else if (c.text) {
            ASSERT_FALSE(outcome.hasValue());
            EXPECT_EQ(outcome.error().description(), *c.text);
        } else {
            ASSERT_FALSE(outcome.hasValue());
            EXPECT_TRUE(outcome.error().isCancellation());
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_FALSE(assistant->hasActiveTurn());
        // The turn ended at the program: the thread is let go without an interrupt.
        EXPECT_EQ(methods().mid(before), (QStringList{"account/read", "thread/start", "turn/start", "thread/unsubscribe"}));
    }
    // Every case reused one process: none of these endings stops the program.
    EXPECT_EQ(pids().size(), 1);
}

// While the program retries, each retry's message is reported as the turn status. The retry
// messages also decide the ending. "waiting for network", or a counter starting over after its
// last announced retry, ends the turn offline and interrupts it. A final error right after the
// last retry means offline; one before it means interrupted. A delta after retries shows the
// program is back, and a later retry then ends nothing.
TEST_F(CodexTurnTest, WhileTheProgramRetriesItsMessageIsTheStatusAndWithoutANetworkTheTurnEnds)
{
    script(turnScript());
    const QString offline = QStringLiteral("Sem conexão com o ChatGPT.");
    const QString interrupted = QStringLiteral("O ChatGPT interrompeu a resposta. Tente novamente.");
    // Its own "message" instead of the error's, and a field of its own.
    QJsonObject flatRetry = note("error", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                                      {QStringLiteral("willRetry"), true},
                                                      {QStringLiteral("message"), QStringLiteral("Reconnecting... 1/2")}});
    // An extra field on the notification must not stop the retry message from being read.
    flatRetry.insert(QStringLiteral("emittedAtMs"), qint64(1700000000000));
    struct Case {
        const char *name;
        QJsonArray retries;                // after these the turn runs on
        QList<std::optional<QString>> shown; // the statuses so far
        QJsonArray ending;
        std::optional<QString> text;       // empty: the answer; none: a cancellation
        bool interrupts;                   // the turn still ran at the program
        QStringList pieces;
    };
    const Case cases[] = {
        {"waiting for the network", {retryError("Reconnecting... 1/5"), retryError("Reconnecting... 2/5")},
         {QStringLiteral("Reconnecting... 1/5"), QStringLiteral("Reconnecting... 2/5")},
         {retryError("Reconnecting... waiting for network")}, offline, true, {}},
        {"retrying on after the last announced retry", {flatRetry, retryError("Reconnecting... 2/2")},
         {QStringLiteral("Reconnecting... 1/2"), QStringLiteral("Reconnecting... 2/2")},
         {retryError("Reconnecting... 1/2")}, offline, true, {}},
        {"giving up after the last retry", {retryError("Reconnecting... 1/1")}, {QStringLiteral("Reconnecting... 1/1")},
         {retryError("stream disconnected before completion", false)}, offline, false, {}},
        {"giving up before the last retry", {retryError("Reconnecting... 1/5")}, {QStringLiteral("Reconnecting... 1/5")},
         {retryError("stream disconnected before completion", false)}, interrupted, false, {}},
        {"back online", {retryError("Reconnecting... 5/5")}, {QStringLiteral("Reconnecting... 5/5")},
         {delta("T1", "U1", "a"), retryError("Reconnecting... 1/5"), delta("T1", "U1", "b"), completed("T1", "U1", "completed")},
         QString(), false, {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pieces.clear();
        turnStatuses.clear();
        const qsizetype before = requests().size();
        const auto out = send();
        ASSERT_TRUE(waitUntil([&] { return requests().size() >= before + 3; }));
        say(c.retries);
        // One more round trip: an ending would have asked for a clean-up by now.
        say({});
        // After the retries the send is still pending and no clean-up request has gone out.
        EXPECT_FALSE(out->has_value());
        EXPECT_EQ(requests().size(), before + 3);
        // Each retry's message was reported as a status, in order.
        EXPECT_EQ(turnStatuses, c.shown);

        say(c.ending);
        const Outcome outcome = await(out);
        if (c.text && c.text->isEmpty()) {
            EXPECT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
        } else {
            ASSERT_FALSE(outcome.hasValue());
            EXPECT_EQ(outcome.error().description(), *c.text);
        }
        EXPECT_EQ(pieces, c.pieces);
        ASSERT_FALSE(turnStatuses.isEmpty());
        // Whatever the ending, the last status reported is nullopt, clearing any retry message
        // still shown.
        EXPECT_EQ(turnStatuses.back(), std::nullopt);
        EXPECT_FALSE(assistant->hasActiveTurn());
        // The offline endings decided by the message text leave the turn running at the program,
        // so it must be interrupted. A final error from the program already ended the turn.
        const QStringList cleanup = c.interrupts ? QStringList{"turn/interrupt", "thread/unsubscribe"}
                                                 : QStringList{"thread/unsubscribe"};
        EXPECT_EQ(methods().mid(before + 3), cleanup);
    }
    EXPECT_EQ(pids().size(), 1);
}

// A commandExecution item, unlike an agentMessage item, fails the turn with toolText. It also
// stops the process and leaves the assistant disconnected.
TEST_F(CodexTurnTest, AToolItemStopsTheProgram)
{
    script(turnScript(QJsonArray{note("item/started", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                                                  {QStringLiteral("turnId"), QStringLiteral("U1")},
                                                                  {QStringLiteral("item"), QJsonObject{{QStringLiteral("type"), QStringLiteral("commandExecution")}}}})}));
    const Outcome outcome = await(send());
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error().description(), CodexAssistant::toolText());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(lastPid()); }));
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    EXPECT_FALSE(assistant->hasActiveTurn());
}

// The turn's id is known here, so cancelling interrupts it by thread and turn id, then lets the
// thread go. The process keeps running.
TEST_F(CodexTurnTest, CancellingAStartedTurnInterruptsItThenLetsTheThreadGo)
{
    script(turnScript(QJsonArray{delta("T1", "U1", "a")}));
    CancellationSource cancel;
    const auto out = send({message(ChatMessage::Role::user, "Oi")}, cancel.token());
    ASSERT_TRUE(waitUntil([&] { return pieces == QStringList{"a"}; }));
    cancel.cancel();
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_TRUE(outcome.error().isCancellation());
    // mid(3) skips account/read, thread/start and turn/start.
    EXPECT_EQ(methods().mid(3), (QStringList{"turn/interrupt", "thread/unsubscribe"}));
    EXPECT_EQ(paramsOf(QStringLiteral("turn/interrupt")),
              (QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")}, {QStringLiteral("turnId"), QStringLiteral("U1")}}));
    EXPECT_FALSE(test::processGone(lastPid()));
    EXPECT_FALSE(assistant->hasActiveTurn());
}

// thread/start is held, so no thread id exists to interrupt or unsubscribe. Cancelling therefore
// stops the process and leaves the assistant disconnected.
TEST_F(CodexTurnTest, CancellingBeforeTheThreadIsKnownStopsTheProgram)
{
    script(turnScript({}, QJsonObject{{QStringLiteral("thread/start"), QJsonArray{QJsonObject{{QStringLiteral("hold"), true}}}}}));
    CancellationSource cancel;
    const auto out = send({message(ChatMessage::Role::user, "Oi")}, cancel.token());
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("thread/start")); }));
    const qint64 pid = lastPid();
    cancel.cancel();
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_TRUE(outcome.error().isCancellation());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    EXPECT_FALSE(assistant->hasActiveTurn());
}

// The fixture's clock is advanced by hand. At 599 s the send is still pending; at 600 s without an
// ending it fails with the time-out text and the process is stopped.
TEST_F(CodexTurnTest, TenMinutesWithoutAnEndingStopTheProgram)
{
    script(turnScript(QJsonArray{delta("T1", "U1", "a")}));
    const auto out = send();
    ASSERT_TRUE(waitUntil([&] { return pieces == QStringList{"a"}; }));
    const qint64 pid = lastPid();
    clock.advance(std::chrono::seconds(599));
    EXPECT_FALSE(out->has_value());
    clock.advance(std::chrono::seconds(1));
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error().description(), QStringLiteral("A resposta excedeu o tempo limite."));
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
}

TEST_F(CodexTurnTest, AProgramThatDiesMidTurnFailsItAndTheNextSendStartsAfresh)
{
    script(turnScript(QJsonArray{delta("T1", "U1", "a")}));
    const auto out = send();
    ASSERT_TRUE(waitUntil([&] { return pieces == QStringList{"a"}; }));
    const qint64 pid = lastPid();
    // Makes the scripted program exit while the turn is still running.
    launch(assistant->call(QStringLiteral("stand-in/exit"), {}, 30));
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error().description(), CodexAssistant::connectionEndedText());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
    EXPECT_FALSE(assistant->hasActiveTurn());

    pieces.clear();
    // The next send starts a second process and runs the whole flow again from account/read.
    const auto next = send();
    ASSERT_TRUE(waitUntil([&] { return pieces == QStringList{"a"}; }));
    EXPECT_EQ(pids().size(), 2);
    say(QJsonArray{completed("T1", "U1", "completed")});
    EXPECT_TRUE(await(next).hasValue());
}

// Disconnecting during a turn first interrupts it and lets the thread go, then sends
// account/logout with empty params, then stops the process. The pending send ends as a
// cancellation.
TEST_F(CodexTurnTest, SigningOutEndsTheTurnFirstThenTheProgram)
{
    script(turnScript(QJsonArray{delta("T1", "U1", "a")}));
    const auto out = send();
    ASSERT_TRUE(waitUntil([&] { return pieces == QStringList{"a"}; }));
    const qint64 pid = lastPid();
    const Outcome signedOut = await(launch(assistant->disconnect()));
    ASSERT_TRUE(signedOut.hasValue()) << signedOut.error().description().toStdString();
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_TRUE(outcome.error().isCancellation());
    EXPECT_EQ(methods().mid(3), (QStringList{"turn/interrupt", "thread/unsubscribe", "account/logout"}));
    EXPECT_EQ(paramsOf(QStringLiteral("account/logout")), QJsonObject());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
}

// A logout error whose message reports a secure-storage failure is turned into the keyring text.
// The program is not stopped, since the account is still signed in.
TEST_F(CodexTurnTest, ASignOutRefusedForWantOfTheKeyringSaysSo)
{
    const QJsonObject refused{
        {QStringLiteral("error"),
         QJsonObject{{QStringLiteral("code"), -32603},
                     {QStringLiteral("message"),
                      QStringLiteral("failed to remove credentials: Platform secure storage failure: "
                                     "org.freedesktop.DBus.Error.ServiceUnknown")}}}};
    script(turnScript({}, QJsonObject{{QStringLiteral("account/logout"), QJsonArray{refused}}}));
    const Outcome signedOut = await(launch(assistant->disconnect()));
    ASSERT_FALSE(signedOut.hasValue());
    EXPECT_EQ(signedOut.error().description(),
              QStringLiteral("O Codex não conseguiu acessar o chaveiro do sistema: ele está indisponível ou bloqueado. "
                             "Desbloqueie ou inicie o chaveiro do sistema e tente novamente."));
    // Nothing was signed out: the program runs on.
    EXPECT_EQ(methods(), QStringList{"account/logout"});
    EXPECT_FALSE(test::processGone(lastPid()));
}

// An answer or notification lacking a usable id fails the send as invalidResponse and stops the
// process. The three cases are a thread object with no id, a turn given as a number, and a
// completion whose turn is a string. Each case starts from a fresh script.
TEST_F(CodexTurnTest, AnswersWithoutIdsStopTheProgram)
{
    struct Case {
        const char *name;
        QJsonObject steps;
    };
    const Case cases[] = {
        {"thread/start", turnScript({}, QJsonObject{{QStringLiteral("thread/start"), QJsonArray{result(QJsonObject{{QStringLiteral("thread"), QJsonObject()}})}}})},
        {"turn/start", turnScript({}, QJsonObject{{QStringLiteral("turn/start"), QJsonArray{result(QJsonObject{{QStringLiteral("turn"), 1}})}}})},
        {"turn/completed", turnScript(QJsonArray{note("turn/completed", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")}, {QStringLiteral("turn"), QStringLiteral("done")}})})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.steps);
        const auto out = send();
        const Outcome outcome = await(out);
        ASSERT_FALSE(outcome.hasValue());
        EXPECT_EQ(outcome.error(), CodexError(AssistantFailure::invalidResponse()));
        const qint64 pid = lastPid();
        EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
        EXPECT_FALSE(assistant->hasActiveTurn());
    }
}

} // namespace
} // namespace ovix
