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

// What the server sends back for one request. `hold` keeps the connection
// open without answering (for time-outs and cancellations).
struct ScriptedAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hold = false;

    static ScriptedAnswer held() { return {0, {}, {}, true}; }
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

private:
    HttpServer() = default;
    void accept();
    void read(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    std::deque<ScriptedAnswer> m_script;
    QList<RecordedRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    int m_connections = 0;
};

} // namespace ovix::test
