#include "support/HttpServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

namespace ovix::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    const auto it = headers.constFind(name.toLower());
    if (it == headers.constEnd())
        return std::nullopt;
    return *it;
}

Expected<std::unique_ptr<HttpServer>, QString> HttpServer::start(std::optional<QSslConfiguration> tls)
{
    std::unique_ptr<HttpServer> server(new HttpServer);
    if (tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*tls);
        server->m_server = std::move(ssl);
        server->m_tls = true;
    } else {
        server->m_server = std::make_unique<QTcpServer>();
    }
    if (!server->m_server->listen(QHostAddress::LocalHost, 0))
        return Unexpected(server->m_server->errorString());
    HttpServer *raw = server.get();
    QObject::connect(server->m_server.get(), &QTcpServer::pendingConnectionAvailable, raw, [raw] { raw->accept(); });
    return server;
}

HttpServer::~HttpServer()
{
    for (auto it = m_buffers.keyBegin(); it != m_buffers.keyEnd(); ++it)
        (*it)->abort();
}

QUrl HttpServer::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        read(socket);
    }
}

void HttpServer::read(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QUrl target(QString::fromLatin1(first.value(1)));
        request.path = target.path();
        request.query = QUrlQuery(target);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.header("content-length").value_or("0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);

        ScriptedAnswer answer;
        if (!m_script.empty()) {
            answer = std::move(m_script.front());
            m_script.pop_front();
        } else {
            answer.status = 404;
        }
        if (answer.hold)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += answer.body;
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
}

} // namespace ovix::test
