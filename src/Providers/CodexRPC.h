#pragma once

#include "Providers/CodexError.h"
#include "Providers/JSONLineParser.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Support/OneShot.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ovix {

// Our end of the Codex program's JSON-RPC: one compact JSON object per line
// each way. Numbers the requests (from 1, never reused for the connection's
// life, also across program restarts), matches answers to them, ends a
// request that gets no answer within its time-out (on the injectable Clock),
// hands notifications on synchronously and in order, and answers every
// request of the program with a fixed refusal before the next message of the
// same chunk is handled: the program never runs tools, changes files or asks
// the user anything through us.
//
// Main thread only. A waiting caller is resumed exactly once, from the event
// loop (never from inside `receive` or `failAll`), so its continuation never
// runs in the middle of our own bookkeeping.
class CodexRPC : public QObject
{
    Q_OBJECT

public:
    using Failure = CodexRejected;
    // Hands one framed message to the transport; installed while a program runs.
    using WriteFunction = std::function<Expected<void, CodexError>(const QByteArray &message)>;
    using NotificationHandler = std::function<void(const QString &method, const QJsonObject &params)>;

    explicit CodexRPC(QObject *parent = nullptr);
    ~CodexRPC() override;

    WriteFunction write;
    NotificationHandler onNotification;

    // Sends the request and returns the answer's "result" object. The time-out
    // starts before the write, so it covers the write too. A cancelled caller
    // is removed with nothing sent to the program.
    QCoro::Task<Expected<QJsonObject, CodexError>> request(QString method, QJsonObject params, double timeoutSeconds,
                                                         CancellationToken cancel = {});
    // Writes one message object as one line.
    Expected<void, CodexError> send(const QJsonObject &message);
    // Handles every message the chunk completes, in order. Fails on output
    // that is not JSON lines of objects, and when a refusal cannot be
    // written; the rest of the chunk is then left unhandled.
    Expected<void, CodexError> receive(const QByteArray &bytes);
    // Fails every waiting request with `error` and drops a partial line, so
    // that it never joins the output of the next program.
    void failAll(const CodexError &error);

    // The answer's "result" for a request of the program, or none when the
    // method is unknown (then the answer is the error -32601).
    static std::optional<QJsonObject> rejection(const QString &method);

    qint64 lastRequestID() const { return m_counter; }
    std::size_t pendingCount() const { return m_pending.size(); }

    static QString disconnectedText() { return QStringLiteral("O Codex está desconectado."); }
    static QString timeoutText() { return QStringLiteral("O Codex não respondeu a tempo. Tente novamente."); }

private:
    using Outcome = Expected<QJsonObject, CodexError>;
    struct Waiting {
        OneShot<Outcome> answer;
        Clock *clock;
        Clock::TimerId timeout;
    };

    // Removes the request and resumes its caller (later, from the event loop)
    // with `outcome`; nothing when it no longer waits.
    void resolve(qint64 id, Outcome outcome);
    void forget(qint64 id);
    void handleResponse(qint64 id, const QJsonObject &object);

    JSONLineParser m_parser;
    qint64 m_counter = 0;
    std::map<qint64, Waiting> m_pending;
};

} // namespace ovix
