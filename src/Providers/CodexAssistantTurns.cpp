// One ChatGPT turn through the Codex program, its ending and clean-up, the
// sign-out, and the dispatcher of the program's notifications.
#include "Providers/CodexAssistant.h"

#include "Providers/AssistantWire.h"
#include "Support/MainThread.h"

#include <QPointer>
#include <QRegularExpression>

namespace ovix {

namespace {

// Item types whose appearance in an item/started notification for the current turn stops the whole
// program with the tool failure text.
const QStringList kToolItems{QStringLiteral("commandExecution"), QStringLiteral("fileChange"),
                             QStringLiteral("mcpToolCall"),      QStringLiteral("dynamicToolCall"),
                             QStringLiteral("collabToolCall"),   QStringLiteral("imageView")};
// Statuses in a thread/unsubscribe reply that count as the thread being let go; any other string,
// or none, makes cleanUp stop the program as an invalid response.
const QStringList kLetGo{QStringLiteral("unsubscribed"), QStringLiteral("notSubscribed"),
                         QStringLiteral("notLoaded")};

// Returns object[outer][inner] only when outer holds an object and inner holds a string, so
// {"thread":{"id":"t1"}} gives "t1" while {"thread":{"id":5}} or a missing "thread" gives nullopt.
std::optional<QString> nestedText(const QJsonObject &object, QLatin1StringView outer, QLatin1StringView inner)
{
    const QJsonValue container = object.value(outer);
    if (!container.isObject())
        return std::nullopt;
    const QJsonValue value = container.toObject().value(inner);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Lets the current event end before the caller goes on, like a task of its own.
QCoro::Task<> nextEvent()
{
    // The posted callback completes the awaited value from the main thread's queue, so the
    // coroutine resumes only in a later pass of the event loop.
    OneShot<bool> turn;
    postToMainThread([turn] { turn.complete(true); });
    co_await turn;
}

CodexError failureText(const QString &text)
{
    return CodexError(AssistantFailure::message(text));
}

// An error notification's message: its error's "message", or one of its own.
std::optional<QString> errorMessage(const QJsonObject &params)
{
    // A nested error.message takes precedence over a top-level one:
    // {"error":{"message":"A"},"message":"B"} yields "A", and a non-string top-level message
    // yields nullopt.
    if (const std::optional<QString> nested = nestedText(params, QLatin1StringView("error"), QLatin1StringView("message")))
        return nested;
    const QJsonValue own = params.value(QLatin1StringView("message"));
    return own.isString() ? std::optional<QString>(own.toString()) : std::nullopt;
}

// "Reconnecting... waiting for network": the program gave up reaching its
// service until the network comes back.
bool waitsForNetwork(const QString &message)
{
    // Built once and shared by every call; it accepts any case and any whitespace, so "Waiting
    // for the network" matches as well as "waiting for network".
    static const QRegularExpression waiting(QStringLiteral("waiting\\s+for\\s+(the\\s+)?network"),
                                            QRegularExpression::CaseInsensitiveOption);
    return waiting.match(message).hasMatch();
}

// "Reconnecting... 5/5": the retry now running is the last one announced.
bool announcesLastRetry(const QString &message)
{
    // Only the last "N/M" pair in the message counts: "2/5 ... attempt 5/5" reads as 5 of 5 and
    // returns true, "3/5" returns false, and a total of 0 or digits too long for qint64 return
    // false.
    static const QRegularExpression count(QStringLiteral("(\\d+)\\s*/\\s*(\\d+)"));
    QRegularExpressionMatchIterator matches = count.globalMatch(message);
    std::optional<QRegularExpressionMatch> last;
    while (matches.hasNext())
        last = matches.next();
    if (!last)
        return false;
    bool attemptRead = false;
    bool totalRead = false;
    const qint64 attempt = last->captured(1).toLongLong(&attemptRead);
    const qint64 total = last->captured(2).toLongLong(&totalRead);
    return attemptRead && totalRead && total > 0 && attempt >= total;
}

} // namespace

// Builds the turn/start input: the optional context text first, then one labelled text item per
// message followed by that message's images. Every role other than user is labelled as the
// assistant.
QJsonArray CodexAssistant::turnInput(std::span<const ChatMessage> messages, const AssistantContext &context)
{
    QJsonArray items;
    if (const std::optional<QString> contextText = context.messageText())
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *contextText}});
    for (const ChatMessage &message : messages) {
        const bool user = message.role == ChatMessage::Role::user;
        QString body = message.text;
        // Only user messages carry the mode notice, joined by a blank line: notice "N" and text
        // "Oi" become "Usuário:\nN\n\nOi".
        if (user && message.modeNotice)
            body = *message.modeNotice + QStringLiteral("\n\n") + message.text;
        const QString label = user ? QStringLiteral("Usuário") : QStringLiteral("Assistente");
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("text"), label + QStringLiteral(":\n") + body}});
        for (const ImageAttachment &image : message.images) {
            // For mimeType "image/png" this gives "data:image/png;base64," followed by the encoded
            // bytes.
            const QString url = QStringLiteral("data:") + image.mimeType + QStringLiteral(";base64,")
                                + QString::fromLatin1(image.data.toBase64());
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("url"), url}});
        }
    }
    return items;
}

// True only for pipe failures of kind Backpressure or TooLarge, which runTurn treats as requests
// that never reached the program, so it can clear startPending.
bool CodexAssistant::wasNotSent(const CodexError &error)
{
    const CodexPipeFailure *failure = error.as<CodexPipeFailure>();
    return failure
           && (failure->kind() == CodexPipeFailure::Kind::Backpressure
               || failure->kind() == CodexPipeFailure::Kind::TooLarge);
}

// A turn is owned only while the assistant's generation still equals the one the turn began in and
// the active turn carries both the same id and generation; callbacks left over from an earlier
// turn or generation fail this test.
bool CodexAssistant::owns(QUuid id, QUuid generation) const
{
    return m_generation == generation && m_active && m_active->id == id && m_active->generation == generation;
}

// Adds that cleanup has not begun; beginCleanup relies on it so a turn ends only once.
bool CodexAssistant::ownsUnfinished(QUuid id, QUuid generation) const
{
    return owns(id, generation) && !m_active->isFinishing;
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::stream(QString model, std::vector<ChatMessage> messages,
                                                            AssistantContext context,
                                                            std::function<void(const QString &)> onText,
                                                            CancellationToken cancel, StatusCallback onStatus)
{
    // Checked before starting the program, so an already cancelled call starts nothing.
    if (cancel.isCancelled())
        co_return Unexpected(CodexError::cancelled());
    // Guards every resume after a co_await, since the assistant may be destroyed while suspended.
    QPointer<CodexAssistant> self(this);
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return started;
    // One turn for the whole application, a finishing one included.
    if (m_active)
        co_return Unexpected(failureText(otherTabText()));

    // A fresh id plus the generation at start identify this turn to owns(), so late timer, cancel
    // and notification callbacks for another turn are ignored.
    const QUuid id = QUuid::createUuid();
    const QUuid generation = m_generation;
    m_active = ActiveTurn{id, generation, std::nullopt, std::nullopt, false, nullptr, false, std::move(onStatus)};
    // Cancellation is deferred through postTo, and the callback re-checks self because the
    // assistant may be gone when it runs.
    CancellationRegistration registration = cancel.subscribe([self, id, generation] {
        postTo(self.data(), [self, id, generation] {
            if (self)
                self->beginCleanup(id, generation, CodexError::cancelled(), true);
        });
    });

    Outcome outcome = co_await runTurn(id, generation, model, std::move(messages), std::move(context),
                                       std::move(onText), cancel);
    // After this no cancel callback fires; the cancelled checks below take over.
    registration.reset();
    // With the assistant gone nothing can be cleaned up, and a success is still reported as
    // cancelled.
    if (!self) {
        if (outcome)
            co_return Unexpected(CodexError::cancelled());
        co_return outcome;
    }
    // On success the turn/completed notification has already begun cleanup; waiting for it keeps
    // the next turn from finding m_active still set.
    if (outcome) {
        if (owns(id, generation))
            co_await waitForCleanup();
        // A cancellation that arrived during the wait turns the success into cancelled;
        // beginCleanup does nothing if the earlier cleanup already finished or is still finishing.
        if (!self || !cancel.isCancelled())
            co_return outcome;
        beginCleanup(id, generation, CodexError::cancelled(), true);
        if (owns(id, generation))
            co_await waitForCleanup();
        co_return Unexpected(CodexError::cancelled());
    }
    // The error is handed to beginCleanup so a stream still open finishes with it, and the
    // program's turn is interrupted.
    beginCleanup(id, generation, outcome.error(), true);
    if (owns(id, generation))
        co_await waitForCleanup();
    co_return outcome;
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::runTurn(QUuid id, QUuid generation, QString model,
                                                             std::vector<ChatMessage> messages,
                                                             AssistantContext context,
                                                             std::function<void(const QString &)> onText,
                                                             CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    // Sign-in is checked first, passing a setup failure built from signInNeededText.
    const Outcome signedIn = co_await requireChatGPT(
        CodexError(AssistantFailure::setup(signInNeededText())), cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!signedIn)
        co_return Unexpected(signedIn.error());
    // The cancel callback may have run beginCleanup during the await, making the turn finishing.
    if (cancel.isCancelled() || !ownsUnfinished(id, generation))
        co_return Unexpected(CodexError::cancelled());
    // Set before thread/start so a cleanup landing during the request knows a thread may be
    // starting; with no thread id, cleanUp then stops the program.
    m_active->startPending = true;

    const QJsonObject threadParams{{QStringLiteral("model"), model},
                                   {QStringLiteral("cwd"), m_workspace},
                                   {QStringLiteral("approvalPolicy"), QStringLiteral("on-request")},
                                   {QStringLiteral("sandbox"), QStringLiteral("read-only")},
                                   {QStringLiteral("ephemeral"), true},
                                   {QStringLiteral("baseInstructions"), AssistantWire::basePrompt()}};
    const Expected<QJsonObject, CodexError> thread =
        co_await m_rpc->request(QStringLiteral("thread/start"), threadParams, kRequestTimeout, cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    // A timeout or any other failure leaves startPending set, so the cleanup started by stream
    // stops the program rather than dropping the turn.
    if (!thread) {
        // Refused or never written: no thread can be starting.
        if ((thread.error().as<CodexRejected>() || wasNotSent(thread.error())) && owns(id, generation))
            m_active->startPending = false;
        co_return Unexpected(thread.error());
    }
    if (cancel.isCancelled() || !ownsUnfinished(id, generation))
        co_return Unexpected(CodexError::cancelled());
    const std::optional<QString> threadID = nestedText(thread.value(), QLatin1StringView("thread"), QLatin1StringView("id"));
    // A thread may exist without an id to address it by, so the program is stopped as well as the
    // error returned.
    if (!threadID) {
        stop(AssistantFailure::invalidResponse(), generation);
        co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));
    }
    m_active->threadID = *threadID;
    // Shared by this loop, which reads it; by turnNotification, which yields deltas into it; and
    // by beginCleanup, which finishes it.
    const auto text = std::make_shared<CodexTextStream>();
    m_active->continuation = text;
    const QJsonArray input = turnInput(messages, context);
    // Started before turn/start, so a turn that never ends is bounded; on expiry it stops the
    // program only if this turn is still owned.
    m_turnTimer.start(kTurnTimeout, [self, id, generation] {
        if (self && self->owns(id, generation))
            self->stop(failureText(turnTimeoutText()), generation);
    });

    const QJsonObject sandboxPolicy{{QStringLiteral("type"), QStringLiteral("readOnly")},
                                    {QStringLiteral("networkAccess"), false}};
    const QJsonObject turnParams{{QStringLiteral("threadId"), *threadID},
                                 {QStringLiteral("input"), input},
                                 {QStringLiteral("model"), model},
                                 {QStringLiteral("approvalPolicy"), QStringLiteral("on-request")},
                                 {QStringLiteral("sandboxPolicy"), sandboxPolicy}};
    const Expected<QJsonObject, CodexError> turn =
        co_await m_rpc->request(QStringLiteral("turn/start"), turnParams, kRequestTimeout, cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!turn) {
        // A refusal keeps startPending: the turn may run without an id to
        // interrupt it by.
        if (wasNotSent(turn.error()) && owns(id, generation))
            m_active->startPending = false;
        co_return Unexpected(turn.error());
    }
    // If cleanup already began, for example through turn/completed before this reply, the id is
    // not stored and the loop below drains the finished stream. A missing id returns
    // invalidResponse, and cleanup then stops the program unless turn/started supplied an id.
    if (ownsUnfinished(id, generation)) {
        const std::optional<QString> turnID = nestedText(turn.value(), QLatin1StringView("turn"), QLatin1StringView("id"));
        if (!turnID)
            co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));
        m_active->turnID = *turnID;
    }

    // An item without a piece ends the stream, carrying an error when finish() was given one;
    // cancellation is checked before each piece so no text reaches onText after it.
    while (true) {
        const CodexTextStream::Item item = co_await text->next();
        if (!item.piece) {
            if (item.error)
                co_return Unexpected(*item.error);
            break;
        }
        if (cancel.isCancelled())
            co_return Unexpected(CodexError::cancelled());
        onText(*item.piece);
    }
    // A cancel arriving just as the stream ends wins over completion.
    if (cancel.isCancelled())
        co_return Unexpected(CodexError::cancelled());
    co_return Outcome();
}

void CodexAssistant::beginCleanup(QUuid id, QUuid generation, std::optional<CodexError> error, bool interrupt)
{
    // A turn ends once; its first ending wins.
    if (!ownsUnfinished(id, generation))
        return;
    ActiveTurn &turn = *m_active;
    turn.isFinishing = true;
    // Cancelled first so the timeout cannot stop the program while cleanup runs.
    m_turnTimer.cancel();
    if (turn.retrying)
        setTurnStatus(turn, std::nullopt);
    // Clearing continuation finishes the stream exactly once and leaves later deltas with nowhere
    // to go.
    if (const std::shared_ptr<CodexTextStream> text = std::exchange(turn.continuation, nullptr))
        text->finish(error);
    // Without a thread id or a pending start the program holds nothing for this turn, so it is
    // dropped at once and the next stream may begin.
    if (!turn.threadID && !turn.startPending) {
        // Nothing was started at the program.
        m_active.reset();
        return;
    }
    // Pending also covers a thread/start whose id never arrived.
    const bool pending = turn.startPending || !turn.threadID;
    CancellationSource cancel;
    QCoro::Task<bool> work =
        cleanUp(id, generation, turn.threadID, std::move(error), interrupt, turn.turnID, pending, cancel.token());
    // The cleanup runs as a shared task that waitForCleanup awaits; its token goes to cleanUp's
    // requests, and the source is stored alongside.
    m_cleanupTask = Cleanup{SharedTask<bool>::start(std::move(work)), cancel};
}

QCoro::Task<bool> CodexAssistant::cleanUp(QUuid id, QUuid generation, std::optional<QString> threadID,
                                          std::optional<CodexError> error, bool interrupt,
                                          std::optional<QString> turnID, bool pending, CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    // Resuming after the current event lets beginCleanup return to its caller before any request
    // or stop happens.
    co_await nextEvent();
    // A stop or a newer generation may have replaced the turn in the meantime, leaving nothing to
    // do.
    if (!self || !owns(id, generation))
        co_return true;
    // Only used when the program must be stopped; a successful ending still stops it as cancelled.
    const CodexError ending = error ? *error : CodexError::cancelled();
    // The thread was still being started: nothing less than a stop is safe.
    if (!threadID) {
        stop(ending, generation);
        co_return true;
    }
    // With a known turn id it is interrupted; any failure of the request stops the program with
    // that error.
    if (interrupt && turnID) {
        const QJsonObject params{{QStringLiteral("threadId"), *threadID}, {QStringLiteral("turnId"), *turnID}};
        const Expected<QJsonObject, CodexError> interrupted =
            co_await m_rpc->request(QStringLiteral("turn/interrupt"), params, m_cleanupTimeout, cancel);
        if (!self)
            co_return true;
        if (!interrupted) {
            stop(interrupted.error(), generation);
            co_return true;
        }
        // The await may have let a stop or a newer generation take the turn over.
        if (!owns(id, generation))
            co_return true;
    } else if (interrupt && pending) {
        // A turn may be starting without an id to interrupt it by.
        stop(ending, generation);
        co_return true;
    }
    // Reached for interrupted and for already-ended turns alike, since the thread is unsubscribed
    // in both cases.
    const QJsonObject params{{QStringLiteral("threadId"), *threadID}};
    const Expected<QJsonObject, CodexError> unsubscribed =
        co_await m_rpc->request(QStringLiteral("thread/unsubscribe"), params, m_cleanupTimeout, cancel);
    if (!self)
        co_return true;
    if (!unsubscribed) {
        stop(unsubscribed.error(), generation);
        co_return true;
    }
    if (!owns(id, generation))
        co_return true;
    const QJsonValue status = unsubscribed.value().value(QLatin1StringView("status"));
    // Releasing both m_active and m_cleanupTask here is what frees the application for its next
    // turn.
    if (status.isString() && kLetGo.contains(status.toString())) {
        m_active.reset();
        m_cleanupTask.reset();
    } else {
        stop(AssistantFailure::invalidResponse(), generation);
    }
    co_return true;
}

QCoro::Task<> CodexAssistant::waitForCleanup()
{
    if (!m_cleanupTask)
        co_return;
    // Copied before awaiting because cleanUp resets m_cleanupTask itself once the thread is let
    // go.
    const SharedTask<bool> task = m_cleanupTask->task;
    co_await task;
}

QCoro::Task<> CodexAssistant::interrupt(std::optional<QString> threadID)
{
    // A given thread id must match the active turn's; nullopt interrupts whatever turn is active.
    // A turn already finishing is only waited for.
    if (!m_active)
        co_return;
    if (threadID && m_active->threadID != threadID)
        co_return;
    beginCleanup(m_active->id, m_active->generation, CodexError::cancelled(), true);
    co_await waitForCleanup();
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::disconnect(CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    // Any login in progress is cancelled before signing out.
    co_await cancelLogin();
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    // Only the program can sign out, so it is started when it does not run.
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return started;
    // The running turn, if any, is ended before the logout request.
    co_await interrupt(std::nullopt);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    const Expected<QJsonObject, CodexError> answer =
        co_await m_rpc->request(QStringLiteral("account/logout"), QJsonObject(), kRequestTimeout, cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!answer)
        co_return Unexpected(answer.error());
    // Only after the program accepted the logout is the status set to disconnected and the program
    // stopped.
    setStatus(disconnectedStatus());
    stop(CodexError::cancelled(), std::nullopt);
    co_return Outcome();
}

void CodexAssistant::notification(const QString &method, const QJsonObject &params)
{
    // A login completion needs a string loginId; success counts only when it is the boolean true,
    // so a missing or non-bool value reports failure.
    if (method == QLatin1StringView("account/login/completed")
        && params.value(QLatin1StringView("loginId")).isString()) {
        const QJsonValue success = params.value(QLatin1StringView("success"));
        loginCompleted(params.value(QLatin1StringView("loginId")).toString(), success.isBool() && success.toBool());
    } else {
        if (method == QLatin1StringView("account/updated"))
            accountUpdated(params);
        turnNotification(method, params);
    }
    // Every notification is re-emitted, login completions included.
    emit notified(method, params);
}

void CodexAssistant::turnNotification(const QString &method, const QJsonObject &params)
{
    // Ignored unless a turn of the current generation is active, not finishing, and already has
    // its thread id; threadId must match that id.
    if (!m_active || m_active->generation != m_generation || m_active->isFinishing || !m_active->threadID)
        return;
    const QJsonValue threadID = params.value(QLatin1StringView("threadId"));
    if (!threadID.isString() || threadID.toString() != *m_active->threadID)
        return;
    ActiveTurn &turn = *m_active;
    if (method == QLatin1StringView("turn/started")) {
        // The program's own turn id, which lets cleanUp interrupt even when the turn/start reply
        // never came back; a malformed turn leaves it unset.
        turn.turnID = nestedText(params, QLatin1StringView("turn"), QLatin1StringView("id"));
        return;
    }
    // The turn id comes from "turnId" or from turn.id; a notification is rejected only when both
    // ids are known and differ, so one with no id passes.
    std::optional<QString> turnID;
    if (const QJsonValue direct = params.value(QLatin1StringView("turnId")); direct.isString())
        turnID = direct.toString();
    else
        turnID = nestedText(params, QLatin1StringView("turn"), QLatin1StringView("id"));
    if (turnID && turn.turnID && *turnID != *turn.turnID)
        return;

    if (method == QLatin1StringView("item/agentMessage/delta")) {
        const QJsonValue delta = params.value(QLatin1StringView("delta"));
        if (delta.isString() && turn.continuation) {
            turn.continuation->yield(delta.toString());
            // The answer flows again: the retries are over.
            turn.lastRetryAnnounced = false;
            if (turn.retrying)
                setTurnStatus(turn, std::nullopt);
        }
    } else if (method == QLatin1StringView("turn/completed")) {
        // Without a turn object the program is stopped. The turn already ended at the program, so
        // none of these cleanups interrupt it and cleanUp goes straight to unsubscribing.
        const QJsonValue ended = params.value(QLatin1StringView("turn"));
        if (!ended.isObject()) {
            stop(AssistantFailure::invalidResponse(), turn.generation);
            return;
        }
        const QJsonValue status = ended.toObject().value(QLatin1StringView("status"));
        if (status == QLatin1StringView("completed"))
            beginCleanup(turn.id, turn.generation, std::nullopt, false);
        else if (status == QLatin1StringView("interrupted"))
            beginCleanup(turn.id, turn.generation, CodexError::cancelled(), false);
        else
            beginCleanup(turn.id, turn.generation,
                         failureText(QStringLiteral("O ChatGPT não concluiu a resposta. Confira a conta e o modelo.")),
                         false);
    } else if (method == QLatin1StringView("item/started")) {
        const QJsonValue item = params.value(QLatin1StringView("item"));
        // A non-object item yields an empty object here, so type stays undefined and the isObject
        // test keeps the condition false.
        const QJsonValue type = item.toObject().value(QLatin1StringView("type"));
        if (item.isObject() && type.isString() && kToolItems.contains(type.toString()))
            stop(failureText(toolText()), std::nullopt);
    } else if (method == QLatin1StringView("error")) {
        turnError(params);
    }
}

void CodexAssistant::turnError(const QJsonObject &params)
{
    // Non-null here: turnNotification checked m_active before calling.
    ActiveTurn &turn = *m_active;
    const std::optional<QString> message = errorMessage(params);
    // Only the boolean true counts as a retry; a missing or non-bool willRetry means the program
    // gave up.
    const bool willRetry = params.value(QLatin1StringView("willRetry")) == QJsonValue(true);
    // Offline: the program waits for the network (and would wait for good),
    // or goes on after its last announced retry failed. Its turn still runs.
    if ((message && waitsForNetwork(*message)) || (willRetry && turn.lastRetryAnnounced)) {
        beginCleanup(turn.id, turn.generation, CodexError::offline(), true);
        return;
    }
    if (!willRetry) {
        // Giving up right after its last retry: that retry failed too.
        beginCleanup(turn.id, turn.generation,
                     turn.lastRetryAnnounced
                         ? CodexError::offline()
                         : failureText(QStringLiteral("O ChatGPT interrompeu a resposta. Tente novamente.")),
                     false);
        return;
    }
    // The program retries by itself; meanwhile its message is the turn's status.
    if (!message)
        return;
    // A message like "Reconnecting... 5/5" sets lastRetryAnnounced, so the next error ends the
    // turn as offline whether or not it retries again.
    turn.lastRetryAnnounced = announcesLastRetry(*message);
    setTurnStatus(turn, *message);
}

void CodexAssistant::setTurnStatus(ActiveTurn &turn, const std::optional<QString> &status)
{
    // retrying records whether a status is shown, so beginCleanup and the next delta clear it only
    // when one was set; nullopt clears it.
    turn.retrying = status.has_value();
    if (turn.onStatus)
        turn.onStatus(status);
}

} // namespace ovix
