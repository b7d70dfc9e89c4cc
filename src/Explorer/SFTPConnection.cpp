/*
 * Speaks SFTP version 3 to an ssh child that reuses an existing control master's socket. `connect`
 * checks that the socket path is present and the target normalises, `launch` spawns the child and
 * runs the handshake, and `request` sends one numbered packet and returns its reply. Every packet
 * goes out through `write` and comes back through `read`. Both block only in `wait`, which polls
 * in slices and gives up on the options' stop or on the deadline that `launch` computes from
 * options.timeout.
 */
#include "Explorer/SFTPConnection.h"

#include "Models/SSHTarget.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

// Linux has no per-descriptor "no SIGPIPE" flag: SIGPIPE is ignored for the
// whole process, so a write to a child that has gone fails with EPIPE.

QString SFTPConnection::ssh()
{
    return QStringLiteral("/usr/bin/ssh");
}

QStringList SFTPConnection::sshArguments(const QString &controlPath, const QString &normalizedTarget)
{
    // -S names the master's socket and ControlMaster=no forbids becoming a master.
    // ProxyCommand=false makes any direct connection attempt fail, so the session goes only over
    // the socket. -s asks for the sftp subsystem rather than a command.
    return {QStringLiteral("-S"), controlPath,
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
            QStringLiteral("-o"), QStringLiteral("ProxyCommand=false"),
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
            QStringLiteral("-s"), normalizedTarget, QStringLiteral("sftp")};
}

SFTPConnection::Opened SFTPConnection::connect(const QString &controlPath, const QString &target,
                                               const SFTPOptions &options)
{
    struct stat status {};
    // An empty path, or nothing at the path, is reported as not connected before any child is
    // spawned.
    if (controlPath.isEmpty() || ::lstat(QFile::encodeName(controlPath).constData(), &status) != 0)
        return Unexpected(RemoteFailure::notConnected());
    const std::optional<QString> normalized = SSHTarget::normalized(target);
    if (!normalized)
        return Unexpected(RemoteFailure::notConnected());
    return launch(ssh(), sshArguments(controlPath, *normalized), options);
}

SFTPConnection::Opened SFTPConnection::launch(const QString &executable, const QStringList &arguments,
                                              const SFTPOptions &options)
{
    // The deadline is taken before the spawn, so starting the child and the handshake share one
    // options.timeout.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    auto child = SFTPChild::spawn(executable, arguments);
    if (!child)
        return Unexpected(child.error());
    std::unique_ptr<SFTPConnection> connection(new SFTPConnection(std::move(*child), options, deadline));
    // A failed handshake closes the child before the connection is destroyed; only the handshake's
    // error is returned.
    if (auto shaken = connection->handshake(); !shaken) {
        connection->close();
        return Unexpected(shaken.error());
    }
    return connection;
}

SFTPConnection::SFTPConnection(std::unique_ptr<SFTPChild> child, const SFTPOptions &options,
                               std::chrono::steady_clock::time_point deadline)
    : m_process(std::move(child))
    , m_deadline(deadline)
    , m_stop(options.stop)
{
}

void SFTPConnection::close()
{
    if (m_process)
        m_process->close();
}

Expected<void, RemoteFailure> SFTPConnection::handshake()
{
    SFTPPacket init;
    // The init packet carries the version, not a request id. The reply must be a version packet
    // announcing exactly 3; a reply with no type byte counts as not version 3, and anything after
    // the number is left unread.
    init.put8(SFTP::kInit).put32(3);
    if (auto sent = write(init.bytes()); !sent)
        return sent;
    auto reply = read();
    if (!reply)
        return Unexpected(reply.error());
    if (reply->byte().valueOr(0) != SFTP::kVersion)
        return Unexpected(RemoteFailure::notVersion3());
    const auto version = reply->uint32();
    if (!version)
        return Unexpected(version.error());
    if (*version != 3)
        return Unexpected(RemoteFailure::notVersion3());
    return {};
}

Expected<SFTPPacket, RemoteFailure> SFTPConnection::request(std::uint8_t type, const SFTPPacket &payload,
                                                            AllowEOF allowEOF)
{
    // Ids rise by one per request, and the reply must echo the current one, since only one request
    // is outstanding at a time.
    ++m_sequence;
    SFTPPacket packet;
    packet.put8(type).put32(m_sequence);
    // The type and id are put before the payload, and `write` adds the length in front of both.
    if (auto sent = write(packet.bytes() + payload.bytes()); !sent)
        return Unexpected(sent.error());

    auto frame = read();
    if (!frame)
        return frame;
    QByteArray bytes = frame->bytes();
    SFTPPacket header(bytes);
    const auto replyType = header.byte();
    const auto id = header.uint32();
    if (!replyType || !id || *id != m_sequence)
        return Unexpected(RemoteFailure::malformed());
    // The reply as callers read it: its type, then what follows the id.
    bytes.remove(1, 4);
    // For a frame holding type, id 7 and a handle, the reply becomes type then handle, so callers
    // parse no id.
    SFTPPacket reply(std::move(bytes));
    if (*replyType != SFTP::kStatus)
        return reply;

    // A status reply passes through as a reply when it is OK, or EOF where the caller allows it.
    // Any other code becomes a failure carrying the server's message, or a fixed text when the
    // message is missing or does not decode.
    SFTPPacket status(reply.bytes());
    (void)status.byte();
    const auto code = status.uint32();
    if (!code)
        return Unexpected(code.error());
    if (*code == SFTP::kStatusOK || (*code == SFTP::kStatusEOF && allowEOF == AllowEOF::yes))
        return reply;
    std::optional<QString> text;
    if (const auto message = status.blob())
        text = SFTP::decodeStrict(*message);
    return Unexpected(RemoteFailure::status(*code, text.value_or(QStringLiteral("Erro remoto"))));
}

Expected<void, RemoteFailure> SFTPConnection::write(const QByteArray &packet)
{
    SFTPPacket frame;
    frame.put32(std::uint32_t(packet.size()));
    const QByteArray bytes = frame.bytes() + packet;
    qsizetype written = 0;
    // A non-blocking pipe may take only part of the bytes, so the loop runs until all are out. A
    // failed write, such as EPIPE from a child that has gone, ends the session.
    while (written < bytes.size()) {
        if (auto ready = wait(m_process->input(), POLLOUT); !ready)
            return ready;
        const ssize_t count = ::write(m_process->input(), bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0)
            written += count;
        else if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        else
            return Unexpected(RemoteFailure::sessionEnded());
    }
    return {};
}

Expected<SFTPPacket, RemoteFailure> SFTPConnection::read()
{
    unsigned char prefix[4];
    if (auto got = readBytes(reinterpret_cast<char *>(prefix), 4); !got)
        return Unexpected(got.error());
    // The four prefix bytes are big-endian: 00 00 01 05 gives 261.
    const std::uint32_t length = (std::uint32_t(prefix[0]) << 24) | (std::uint32_t(prefix[1]) << 16)
        | (std::uint32_t(prefix[2]) << 8) | std::uint32_t(prefix[3]);
    // Checked before a byte of the body is held.
    if (length < 1 || length > SFTP::kMaximumFrame)
        return Unexpected(RemoteFailure::malformed());
    // Uninitialised is enough because readBytes fills every byte or fails, and the check above
    // bounds the size at kMaximumFrame.
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (auto got = readBytes(body.data(), body.size()); !got)
        return Unexpected(got.error());
    return SFTPPacket(std::move(body));
}

Expected<void, RemoteFailure> SFTPConnection::readBytes(char *buffer, qsizetype size)
{
    qsizetype filled = 0;
    while (filled < size) {
        if (auto ready = wait(m_process->output(), POLLIN); !ready)
            return ready;
        // A read of 0 means the child closed its output; it is reported as unavailable, unlike the
        // write side's sessionEnded.
        const ssize_t count = ::read(m_process->output(), buffer + filled, size_t(size - filled));
        if (count > 0)
            filled += count;
        else if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        else
            return Unexpected(RemoteFailure::unavailable());
    }
    return {};
}

Expected<void, RemoteFailure> SFTPConnection::wait(int fd, short events)
{
    for (;;) {
        if (m_stop.isStopped())
            return Unexpected(RemoteFailure::cancelled());
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Unexpected(RemoteFailure::timedOut());
        pollfd watch {fd, events, 0};
        // Each poll waits the smaller of the time left and kSliceMs, so a stop is seen within one
        // slice even long before the deadline.
        const int ready = ::poll(&watch, 1, int(std::min<std::chrono::milliseconds::rep>(left.count(), kSliceMs)));
        // Hang-ups count as ready: the read or write that follows meets the end.
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return Unexpected(RemoteFailure::malformed());
    }
}

} // namespace ovix
