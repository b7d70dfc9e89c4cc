/*
 * Implements the line-based JSON-RPC link to the Codex program: `request` numbers a call, records
 * it in `m_pending` with its one-shot answer and time-out timer, and writes it through `send`.
 * `receive` feeds raw output to the line parser and, for each object, answers program requests at
 * once, forwards notifications, or matches responses by integer id. Every path that ends a waiting
 * call (answer, error, time-out, cancellation, `failAll`) goes through `resolve`, which removes
 * the entry, stops its timer and posts the completion to the main thread.
 */
#include "Providers/CodexRPC.h"

#include "Support/MainThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace ovix {

namespace {

// Used both as the error message for unknown program requests and as the text of a refused tool
// call.
const QString kToolsRefused = QStringLiteral("OVIX does not execute assistant tools.");
constexpr int kMethodNotFound = -32601;

// Ids of our requests are integers; JSON numbers arrive as doubles.
std::optional<qint64> integerID(const QJsonValue &value)
{
    // String, null or missing ids give none, so `receive` drops such a response.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3.0 passes as 3; 3.5 fails the trunc test; magnitudes past the bound fail too, which keeps
    // the cast below in range.
    if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Negative time-outs are clamped to zero; 1.5 becomes one and a half seconds, truncated toward
// zero to Duration's unit by duration_cast.
Duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

} // namespace

CodexRPC::CodexRPC(QObject *parent)
    : QObject(parent)
{
}

// `failAll` also drops any partial line in the parser.
CodexRPC::~CodexRPC()
{
    // No caller is left suspended for good.
    failAll(CodexError::cancelled());
}

QCoro::Task<Expected<QJsonObject, CodexError>> CodexRPC::request(QString method, QJsonObject params,
                                                               double timeoutSeconds, CancellationToken cancel)
{
    // An already cancelled caller uses no id and leaves no timer or entry behind.
    if (cancel.isCancelled())
        co_return Unexpected(CodexError::cancelled());
    // Pre-increment: the first request of the object's life gets id 1.
    const qint64 id = ++m_counter;
    OneShot<Outcome> answer;
    Clock &clock = Clock::current();
    // The timer captures only the id; if the request was already resolved, `resolve` finds no
    // entry and does nothing.
    const Clock::TimerId timer = clock.schedule(secondsToDuration(timeoutSeconds), this, [this, id] {
        resolve(id, Unexpected(CodexError(AssistantFailure::message(timeoutText()))));
    });
    // The clock that scheduled the timer is stored so that the same clock cancels it later.
    m_pending.emplace(id, Waiting{answer, &clock, timer});

    QJsonObject message;
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("method"), method);
    message.insert(QStringLiteral("params"), params);
    // On a failed write `forget` drops the entry and timer without completing the answer; the
    // error is returned directly instead.
    const Expected<void, CodexError> sent = send(message);
    if (!sent) {
        forget(id);
        co_return Unexpected(sent.error());
    }

    // The cancel callback may run after this object is gone; the QPointer then turns the posted
    // work into a no-op.
    QPointer<CodexRPC> self(this);
    CancellationRegistration registration = cancel.subscribe([self, id] {
        postTo(self.data(), [self, id] {
            if (self)
                self->resolve(id, Unexpected(CodexError::cancelled()));
        });
    });
    // Resumes once `resolve` completes the one-shot from the event loop.
    Outcome outcome = co_await answer;
    co_return outcome;
}

Expected<void, CodexError> CodexRPC::send(const QJsonObject &message)
{
    if (!write)
        return Unexpected(CodexError(AssistantFailure::message(disconnectedText())));
    // Compact output holds no line feeds, so each message is exactly one line.
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    // A copy: the transport may be replaced while it runs.
    const WriteFunction transport = write;
    return transport(line);
}

Expected<void, CodexError> CodexRPC::receive(const QByteArray &bytes)
{
    auto objects = m_parser.append(bytes);
    if (!objects)
        return Unexpected(CodexError(std::move(objects).error()));
    for (const QJsonObject &object : *objects) {
        const QJsonValue method = object.value(QStringLiteral("method"));
        // A method with an id is a request of the program; it is answered before the next object
        // of the chunk is looked at.
        if (method.isString() && object.contains(QStringLiteral("id"))) {
            QJsonObject answer;
            // The id is echoed exactly as received, whatever its JSON type.
            answer.insert(QStringLiteral("id"), object.value(QStringLiteral("id")));
            if (const std::optional<QJsonObject> result = rejection(method.toString())) {
                answer.insert(QStringLiteral("result"), *result);
            } else {
                answer.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), kMethodNotFound},
                                                                   {QStringLiteral("message"), kToolsRefused}});
            }
            // A failed write stops the loop; objects after it in this chunk are not handled.
            const Expected<void, CodexError> sent = send(answer);
            if (!sent)
                return sent;
            continue;
        }
        if (method.isString()) {
            if (!onNotification)
                continue;
            const QJsonValue params = object.value(QStringLiteral("params"));
            // A copy: the handler may tear the connection down, emptying the slot.
            const NotificationHandler handler = onNotification;
            // Missing or non-object params reach the handler as an empty object.
            handler(method.toString(), params.isObject() ? params.toObject() : QJsonObject());
            continue;
        }
        // Anything else is a response; ids that no request is waiting for are ignored by
        // `resolve`.
        if (const std::optional<qint64> id = integerID(object.value(QStringLiteral("id"))))
            handleResponse(*id, object);
    }
    return {};
}

void CodexRPC::handleResponse(qint64 id, const QJsonObject &object)
{
    // An "error" member wins even when a "result" is also present.
    if (object.contains(QStringLiteral("error"))) {
        const QJsonValue message = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
        resolve(id, Unexpected(CodexError::rejected(CodexRejected::causeOf(message.toString()))));
        return;
    }
    const QJsonValue result = object.value(QStringLiteral("result"));
    // A result that is an array, null or absent counts as an invalid response.
    if (result.isObject())
        resolve(id, result.toObject());
    else
        resolve(id, Unexpected(CodexError(AssistantFailure::invalidResponse())));
}

void CodexRPC::failAll(const CodexError &error)
{
    // Ids are collected first because `resolve` erases entries from the map being walked.
    std::vector<qint64> ids;
    for (const auto &entry : m_pending)
        ids.push_back(entry.first);
    for (const qint64 id : ids)
        resolve(id, Unexpected(error));
    // A fresh parser discards the unfinished line.
    m_parser = JSONLineParser();
}

void CodexRPC::resolve(qint64 id, Outcome outcome)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // Copied before the erase, which destroys the entry.
    const Waiting waiting = it->second;
    m_pending.erase(it);
    waiting.clock->cancel(waiting.timeout);
    // Posting keeps the caller's continuation out of the current call, such as `receive` or
    // `failAll`.
    postToMainThread([answer = waiting.answer, outcome = std::move(outcome)] { answer.complete(outcome); });
}

void CodexRPC::forget(qint64 id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    it->second.clock->cancel(it->second.timeout);
    m_pending.erase(it);
}

std::optional<QJsonObject> CodexRPC::rejection(const QString &method)
{
    // Approvals are declined, permissions granted as an empty set for the turn, user input left
    // unanswered, tool calls reported as failed and elicitations declined.
    const QJsonObject decline{{QStringLiteral("decision"), QStringLiteral("decline")}};
    const QJsonObject noAnswers{{QStringLiteral("answers"), QJsonObject()}};
    if (method == u"item/commandExecution/requestApproval" || method == u"item/fileChange/requestApproval")
        return decline;
    if (method == u"item/permissions/requestApproval")
        return QJsonObject{{QStringLiteral("permissions"), QJsonObject()}, {QStringLiteral("scope"), QStringLiteral("turn")}};
    if (method == u"item/tool/requestUserInput" || method == u"tool/requestUserInput")
        return noAnswers;
    if (method == u"item/tool/call") {
        const QJsonObject item{{QStringLiteral("type"), QStringLiteral("inputText")}, {QStringLiteral("text"), kToolsRefused}};
        return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("contentItems"), QJsonArray{item}}};
    }
    if (method == u"mcpServer/elicitation/request")
        return QJsonObject{{QStringLiteral("action"), QStringLiteral("decline")}};
    return std::nullopt;
}

} // namespace ovix
