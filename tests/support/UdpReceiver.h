#pragma once

#include <QByteArray>

#include <optional>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovix::test {

// A UDP socket on 127.0.0.1, on a port the system picks, for the local
// network probe to be aimed at. Header-only.
class UdpReceiver
{
public:
    UdpReceiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~UdpReceiver() { ::close(m_fd); }
    UdpReceiver(const UdpReceiver &) = delete;
    UdpReceiver &operator=(const UdpReceiver &) = delete;

    // 0 when the socket could not be bound.
    quint16 port() const { return m_port; }

    // The next datagram and its sender's port, without waiting.
    std::optional<std::pair<QByteArray, quint16>> take()
    {
        char buffer[1500];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size =
            ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 0)
            return std::nullopt;
        return std::make_pair(QByteArray(buffer, int(size)), ntohs(from.sin_port));
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace ovix::test
