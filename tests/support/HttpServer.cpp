/*
 * Serves scripted HTTP/1.1 answers to test clients over loopback, optionally through TLS. start()
 * makes the listener and hooks accept(), which adopts each socket, gives it a byte buffer in
 * m_buffers and passes arriving bytes to read(). read() cuts complete requests out of that buffer,
 * records them and pops the next scripted answer: it holds, drops, writes a plain answer, or hands
 * a streamed one to pump(). pump() writes chunks in order, stopping at pauses (resumed by a timer)
 * and at gated chunks (resumed by release(), which spends the shared m_released count). Sockets
 * are children of the server, and their buffers go when they disconnect.
 */
#include "support/HttpServer.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace ovix::test {

namespace {

// Codes not listed still get a well-formed status line, with the word Status as their phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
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

// State of one streamed answer, shared between m_streams and pending timer callbacks so it
// outlives each pump() call; the QPointer becomes null once the socket is deleted.
struct HttpServer::Stream {
    QPointer<QTcpSocket> socket;
    std::deque<StreamChunk> left;
    bool paused = false; // the front chunk's pause has passed
    QByteArray trickle;
    int trickleMs = 20;
    bool keepOpen = false;
    bool trickling = false;
};

ScriptedAnswer ScriptedAnswer::eventStream(QList<StreamChunk> chunks)
{
    ScriptedAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream; charset=utf-8"}};
    answer.streamed = true;
    answer.chunks = std::move(chunks);
    return answer;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    // read() stores header names lower-cased, so the asked name is lower-cased too: asking for
    // Content-Length finds content-length.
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
    // Port 0 lets the system pick a free port, which port() reads back.
    if (!server->m_server->listen(QHostAddress::LocalHost, 0))
        return Unexpected(server->m_server->errorString());
    HttpServer *raw = server.get();
    // The server is the connection's context, so the handler goes away with the server.
    QObject::connect(server->m_server.get(), &QTcpServer::pendingConnectionAvailable, raw, [raw] { raw->accept(); });
    return server;
}

HttpServer::~HttpServer()
{
    // abort() emits disconnected, whose handler edits m_buffers: let go of the
    // handlers and walk a copy.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        // Drops the readyRead and disconnected handlers, both connected with this server as
        // context, before abort() can fire them.
        socket->disconnect(this);
        socket->abort();
    }
}

QUrl HttpServer::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        // Parenting to the server deletes any socket still open when the server is destroyed.
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes may already be waiting before readyRead was connected, so they are read at once.
        read(socket);
    }
}

void HttpServer::read(QTcpSocket *socket)
{
    // A socket that disconnected has lost its buffer, so a late readyRead does nothing.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Loops so several requests that arrived together are each answered, as long as each answer is
    // keep-alive.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes below.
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
        // Example: if the head ends at index 40 and Content-Length is 3, the request is complete
        // only once the buffer holds 40 + 4 + 3 = 47 bytes; until then read() returns and waits
        // for more. A missing header means no body.
        const qsizetype length = request.header("content-length").value_or("0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);

        ScriptedAnswer answer;
        // Script entries are used in arrival order across all connections; once it is empty each
        // request gets a 404 with an empty body.
        if (!m_script.empty()) {
            answer = std::move(m_script.front());
            m_script.pop_front();
        } else {
            answer.status = 404;
        }
        // A held answer sends nothing and stops parsing this buffer; the socket stays open until
        // the client or the destructor closes it.
        if (answer.hold)
            return;
        // The given bytes, possibly none, go out and the connection closes, so the client sees a
        // cut-off or empty answer.
        if (answer.dropAfter) {
            socket->write(*answer.dropAfter);
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        for (const auto &[name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        // A streamed body has no length; Connection: close tells the client that the close ends
        // it.
        if (answer.streamed) {
            socket->write(out + "Connection: close\r\n\r\n");
            auto stream = std::make_shared<Stream>();
            stream->socket = socket;
            stream->left.assign(answer.chunks.begin(), answer.chunks.end());
            stream->trickle = answer.trickle;
            stream->trickleMs = answer.trickleMs;
            stream->keepOpen = answer.keepOpen;
            m_streams.push_back(stream);
            // Chunks not ready yet are written later, from a timer or from release().
            pump(stream);
            return;
        }
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        // Without keep-alive the header announces the close and the socket disconnects after the
        // write.
        out += answer.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
        out += answer.body;
        socket->write(out);
        if (answer.keepAlive)
            continue;
        socket->disconnectFromHost();
        return;
    }
}

void HttpServer::pump(const std::shared_ptr<Stream> &stream)
{
    QTcpSocket *socket = stream->socket;
    // A stream whose client went is abandoned; timers parented to the socket die with it.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (!stream->left.empty()) {
        const StreamChunk &chunk = stream->left.front();
        // A gated front chunk waits for a release, and every chunk behind it waits too.
        if (chunk.gated && m_released == 0)
            return;
        // paused records that this chunk's wait has already run, so when the timer calls back the
        // chunk is written instead of waiting again; it is reset for the next chunk.
        if (chunk.pauseMs > 0 && !stream->paused) {
            stream->paused = true;
            QTimer::singleShot(chunk.pauseMs, socket, [this, stream] { pump(stream); });
            return;
        }
        // m_released is shared by all streams, so one release() lets out one gated chunk in total,
        // whichever stream writes one first.
        if (chunk.gated)
            --m_released;
        socket->write(chunk.bytes);
        socket->flush();
        stream->paused = false;
        stream->left.pop_front();
    }
    if (!stream->trickle.isEmpty()) {
        // exchange sets trickling and returns the old value, so only the first pump() to get here
        // starts the timer.
        if (std::exchange(stream->trickling, true))
            return;
        // The timer is a child of the socket and rewrites the same bytes every trickleMs until the
        // socket is deleted.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, bytes = stream->trickle] {
            socket->write(bytes);
            socket->flush();
        });
        timer->start(stream->trickleMs);
        return;
    }
    // Without trickle or keepOpen the close marks the end of the streamed body.
    if (!stream->keepOpen)
        socket->disconnectFromHost();
}

void HttpServer::release()
{
    ++m_released;
    // Every stream is tried, since any of them may be waiting at a gated chunk.
    const auto streams = m_streams;
    for (const auto &stream : streams)
        pump(stream);
}

int HttpServer::openStreams() const
{
    int open = 0;
    // A deleted socket leaves a null pointer and counts as gone, like one no longer connected.
    for (const auto &stream : m_streams)
        open += stream->socket && stream->socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

Expected<QSslConfiguration, QString> HttpServer::selfSignedTls(const QString &folder)
{
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certPath = folder + QStringLiteral("/cert.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // Waits up to a minute; on time-out or a non-zero exit the error is whatever openssl wrote to
    // standard error.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return Unexpected(QString::fromLocal8Bit(openssl.readAllStandardError()));
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return Unexpected(QStringLiteral("openssl wrote no key or certificate"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certFile.readAll()));
    // The key is read as an unencrypted PEM RSA key, matching the -nodes request above.
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    return configuration;
}

} // namespace ovix::test
