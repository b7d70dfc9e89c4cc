#pragma once

#include "Support/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace ovix::test {

// One request as the server read it.
struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// One piece of a streamed answer body. A gated chunk waits until the test
// calls HttpServer::release() (one release per gated chunk), so a test can
// look at what the client made of the bytes before it; `pauseMs` waits that
// long before the chunk goes out.
struct StreamChunk {
    QByteArray bytes;
    bool gated = false;
    int pauseMs = 0;
};

// What the server sends back for one request. `hold` keeps the connection
// open without answering (for time-outs and cancellations).
//
// With `streamed` the body is `chunks`, written one by one without a
// Content-Length, and its end is the close of the connection; after the
// chunks, `trickle` (when set) is written again every `trickleMs` until the
// client goes, and `keepOpen` leaves the connection open without closing it.
struct ScriptedAnswer {
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    ScriptedAnswer(int status = 200, Headers headers = {}, QByteArray body = {}, bool hold = false)
        : status(status)
        , headers(std::move(headers))
        , body(std::move(body))
        , hold(hold)
    {
    }

    int status = 200;
    Headers headers;
    QByteArray body;
    bool hold = false;
    bool streamed = false;
    QList<StreamChunk> chunks;
    QByteArray trickle;
    int trickleMs = 20;
    bool keepOpen = false;
    // A plain answer that leaves the connection open for the next request.
    bool keepAlive = false;
    // Instead of an answer: these bytes (maybe none, maybe part of an
    // answer), then the connection is closed.
    std::optional<QByteArray> dropAfter;

    static ScriptedAnswer held() { return {0, {}, {}, true}; }
    static ScriptedAnswer dropped(QByteArray sentFirst)
    {
        ScriptedAnswer answer;
        answer.dropAfter = std::move(sentFirst);
        return answer;
    }
    // A 200 event stream ("text/event-stream") made of `chunks`.
    static ScriptedAnswer eventStream(QList<StreamChunk> chunks);
};

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for
// clients under test: it records every request and answers with the scripted
// answers in order, 404 once they run out. With a TLS configuration it
// listens through QSslServer. Main thread.
class HttpServer : public QObject
{
public:
    static Expected<std::unique_ptr<HttpServer>, QString> start(std::optional<QSslConfiguration> tls = {});
    ~HttpServer() override;

    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:PORT" (https with TLS).
    QUrl url() const;

    void answer(ScriptedAnswer answer) { m_script.push_back(std::move(answer)); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    // Lets the next gated chunk of the streamed answers go out.
    void release();
    // Streamed answers whose client has not gone yet.
    int openStreams() const;

    // A TLS configuration with a new self-signed certificate for 127.0.0.1,
    // made by openssl in `folder`.
    static Expected<QSslConfiguration, QString> selfSignedTls(const QString &folder);

private:
    struct Stream;

    HttpServer() = default;
    void accept();
    void read(QTcpSocket *socket);
    void pump(const std::shared_ptr<Stream> &stream);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    std::deque<ScriptedAnswer> m_script;
    QList<RecordedRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    int m_connections = 0;
    std::vector<std::shared_ptr<Stream>> m_streams;
    int m_released = 0;
};

} // namespace ovix::test
