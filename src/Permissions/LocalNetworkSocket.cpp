#include "Permissions/LocalNetworkSocket.h"

#include "Support/Clock.h"

#include <QtEndian>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace ovix::LocalNetworkSocket {

namespace {

constexpr quint16 kTypePTR = 12;
constexpr quint16 kClassIN = 1;

void appendBigEndian(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xff));
}

// The socket is made in the constructor and closed in the destructor; the
// sends run on the clock. Events go out through a copy of the sink, as the
// last step of each call, because the sink may destroy this object.
class SocketBrowse final : public LocalNetworkBrowse
{
public:
    SocketBrowse(const sockaddr_in &target, Send send, LocalNetworkEventSink sink)
        : m_target(target)
        , m_send(std::move(send))
        , m_sink(std::move(sink))
        , m_clock(Clock::current())
        , m_datagram(question(kServiceName))
    {
    }

    ~SocketBrowse() override
    {
        if (m_nextSend)
            m_clock.cancel(*m_nextSend);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The first events reach the sink before the source has returned this
    // browse; the probe records a decision made then and acts on it later.
    void begin()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            m_sink(eventForSocketError(errno));
            return;
        }
        // RFC 6762 sends with TTL 255, so receivers can tell the message
        // never left the link.
        const int ttl = 255;
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        m_sink(LocalNetworkEvent::setup());
        sendOnce();
    }

private:
    void sendOnce()
    {
        m_nextSend.reset();
        const int failure = m_send(m_fd, m_datagram, m_target);
        const LocalNetworkEvent event = failure == 0 ? LocalNetworkEvent::ready() : eventForSocketError(failure);
        m_nextSend = m_clock.schedule(kResendInterval, nullptr, [this] { sendOnce(); });
        LocalNetworkEventSink sink = m_sink;
        sink(event);
    }

    sockaddr_in m_target;
    Send m_send;
    LocalNetworkEventSink m_sink;
    Clock &m_clock;
    QByteArray m_datagram;
    int m_fd = -1;
    std::optional<Clock::TimerId> m_nextSend;
};

class FailedBrowse final : public LocalNetworkBrowse
{
};

} // namespace

QHostAddress multicastAddress()
{
    return QHostAddress(QStringLiteral("224.0.0.251"));
}

QByteArray question(const QByteArray &name)
{
    QByteArray message;
    // Id 0 and no flags: a plain multicast query (RFC 6762, 18.1-18.2).
    appendBigEndian(message, 0);
    appendBigEndian(message, 0);
    appendBigEndian(message, 1); // one question
    appendBigEndian(message, 0);
    appendBigEndian(message, 0);
    appendBigEndian(message, 0);
    for (const QByteArray &label : name.split('.')) {
        if (label.isEmpty() || label.size() > 63)
            return {};
        message.append(char(label.size()));
        message.append(label);
    }
    message.append('\0');
    appendBigEndian(message, kTypePTR);
    appendBigEndian(message, kClassIN);
    return message;
}

int sendTo(int fd, const QByteArray &datagram, const sockaddr_in &to)
{
    const ssize_t sent = ::sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return sent < 0 ? errno : 0;
}

LocalNetworkEventSource source(QHostAddress address, quint16 port, Send send)
{
    return [address, port, send](LocalNetworkEventSink sink) -> std::unique_ptr<LocalNetworkBrowse> {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (!isIPv4) {
            sink(LocalNetworkEvent::failed(false));
            return std::make_unique<FailedBrowse>();
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = qToBigEndian(port);
        target.sin_addr.s_addr = qToBigEndian(ipv4);
        auto browse = std::make_unique<SocketBrowse>(target, send, std::move(sink));
        browse->begin();
        return browse;
    };
}

} // namespace ovix::LocalNetworkSocket
