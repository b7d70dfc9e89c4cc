#include "Providers/AssistantHTTPReply.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace ovix {

// What wakes the reader. `rung` stays set until the reader has taken it, so
// a wake that comes while the reader is busy is not lost.
struct AssistantHTTPReply::Bell : std::enable_shared_from_this<Bell> {
    bool rung = false;
    bool posted = false;
    bool cancelled = false;
    bool overdue = false;
    std::coroutine_handle<> waiter;

    void ring()
    {
        if (std::exchange(posted, true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = shared_from_this()] {
                self->posted = false;
                self->rung = true;
                if (auto resumed = std::exchange(self->waiter, {}))
                    resumed.resume();
            },
            Qt::QueuedConnection);
    }
};

bool AssistantHTTPReply::Awaiter::await_ready() const noexcept
{
    return bell->rung;
}

void AssistantHTTPReply::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    bell->waiter = waiter;
}

void AssistantHTTPReply::Awaiter::await_resume() noexcept
{
    bell->rung = false;
}

namespace {

TransportFailure::Kind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return TransportFailure::Kind::NoConnection;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportFailure::Kind::HostNotFound;
    // Qt ends its own transfer time-out as an abort; the caller's
    // cancellation and our whole-transfer limit are told apart before this.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportFailure::Kind::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::Kind::SecureConnection;
    default:
        return TransportFailure::Kind::Other;
    }
}

// Errors of the connection itself, as opposed to an HTTP answer that Qt
// reports as an error (4xx, 5xx).
bool isTransportError(QNetworkReply::NetworkError error)
{
    // A connection that closed before the answer, where Qt would have sent
    // the request again, ends as ContentReSendError.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ContentReSendError
        || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
}

} // namespace

AssistantHTTPReply::AssistantHTTPReply(QNetworkReply *reply, CancellationToken cancel, Duration wholeLimit)
    : m_reply(reply)
    , m_bell(std::make_shared<Bell>())
    , m_clock(&Clock::current())
{
    std::weak_ptr<Bell> weak = m_bell;
    auto wake = [weak] {
        if (auto bell = weak.lock())
            bell->ring();
    };
    m_connections[0] = QObject::connect(reply, &QIODevice::readyRead, reply, wake);
    m_connections[1] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake);
    m_connections[2] = QObject::connect(reply, &QNetworkReply::finished, reply, wake);

    QPointer<QNetworkReply> guarded(reply);
    m_deadline = m_clock->schedule(wholeLimit, reply, [weak, guarded] {
        if (!guarded || guarded->isFinished())
            return;
        if (auto bell = weak.lock())
            bell->overdue = true;
        guarded->abort();
        if (auto bell = weak.lock())
            bell->ring();
    });
    m_registration = cancel.subscribe([weak, guarded] {
        if (auto bell = weak.lock())
            bell->cancelled = true;
        if (guarded && !guarded->isFinished())
            guarded->abort();
        if (auto bell = weak.lock())
            bell->ring();
    });
}

AssistantHTTPReply::~AssistantHTTPReply()
{
    m_registration.reset();
    m_clock->cancel(m_deadline);
    m_bell->waiter = {};
    // Only our own connections: Qt's own ones carry the abort to the
    // network thread.
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
    if (m_reply) {
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

std::optional<int> AssistantHTTPReply::status() const
{
    if (!m_reply)
        return std::nullopt;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0)
        return std::nullopt;
    return status.toInt();
}

bool AssistantHTTPReply::finished() const
{
    return !m_reply || m_reply->isFinished();
}

QByteArray AssistantHTTPReply::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

QByteArray AssistantHTTPReply::read(qsizetype most)
{
    if (!m_reply)
        return {};
    const qint64 count = std::min<qint64>(most, m_reply->bytesAvailable());
    if (count <= 0)
        return {};
    return m_reply->read(count);
}

bool AssistantHTTPReply::drained() const
{
    return !m_reply || (m_reply->isFinished() && m_reply->bytesAvailable() == 0);
}

bool AssistantHTTPReply::cancelled() const
{
    return m_bell->cancelled || !m_reply || m_reply->property(kAbortedAtQuit).toBool();
}

std::optional<ProviderError> AssistantHTTPReply::failure() const
{
    if (cancelled())
        return ProviderError(ProviderCancelled{});
    if (m_bell->overdue)
        return ProviderError(TransportFailure{TransportFailure::Kind::TimedOut});
    if (!m_reply->isFinished() || !isTransportError(m_reply->error()))
        return std::nullopt;
    // Qt wanted to send the request again after the answer had begun: what
    // came of the answer stands as it is (an interrupted stream, an error
    // body).
    if (m_reply->error() == QNetworkReply::ContentReSendError && status())
        return std::nullopt;
    return ProviderError(TransportFailure{transportKind(m_reply->error())});
}

} // namespace ovix
