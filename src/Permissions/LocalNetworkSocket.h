#pragma once

#include "Permissions/LocalNetworkProbe.h"

#include <QByteArray>
#include <QHostAddress>

#include <chrono>
#include <functional>

#include <netinet/in.h>

namespace ovix {

// The local-network probe on the wire. Linux has no per-program network
// permission; what keeps OVIX off the local network is a missing route or a
// firewall, and the one way to learn either is to send something. So the
// probe sends the question a service browser would send: a one-shot
// multicast DNS query (RFC 6762) for a service nobody offers, from an
// ephemeral port, so that no responder on this machine takes it for a peer.
// Answers are never read.
namespace LocalNetworkSocket {

inline constexpr char kServiceName[] = "_ovix-permission._tcp.local";
inline constexpr quint16 kMulticastPort = 5353;
QHostAddress multicastAddress(); // 224.0.0.251
inline constexpr std::chrono::milliseconds kResendInterval{500};

// A DNS message with one question: PTR `name`, class IN, id 0, no flags.
// `name` is dotted; an empty label or one over 63 bytes gives an empty result.
QByteArray question(const QByteArray &name);

// Sends one datagram on `fd`; 0 when sent, else the errno.
using Send = std::function<int(int fd, const QByteArray &datagram, const sockaddr_in &to)>;
int sendTo(int fd, const QByteArray &datagram, const sockaddr_in &to);

// A source whose browse makes a non-blocking, close-on-exec UDP socket
// (`setup`), then sends the question to `address`:`port` at once and every
// kResendInterval on Clock::current(), each send giving `ready` or the event
// of its errno. Only IPv4 addresses are probed; any other gives `failed`.
LocalNetworkEventSource source(QHostAddress address, quint16 port, Send send = sendTo);

} // namespace LocalNetworkSocket

} // namespace ovix
