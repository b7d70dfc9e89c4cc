/*
 * Lets a second launch hand a request to the running instance over a local socket in a private
 * runtime folder. The listener first takes an exclusive flock on instance.lock, then replaces any
 * leftover socket file and listens. The client connects, checks the listener's uid, writes one
 * frame made of a four-byte big-endian length and compact JSON, and waits for a single ack byte.
 * The listener emits requestReceived only after its ack has been flushed to a sender that is still
 * connected. One deadline covers the client's whole exchange.
 */
#include "Platform/InstanceChannel.h"

#include "Support/Json.h"
#include "Support/SystemErrorText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "dev.ovix.terminal.instance")

namespace ovix {

namespace {

// The one byte the listener writes back after accepting a request; the client treats any other
// answer as NoAnswer.
constexpr char kInstanceAck = '\x01';

struct InstanceActionName {
    InstanceAction action;
    QLatin1StringView name;
};

// Both toJson and fromJson walk this table, so a wire name added here is both written and
// accepted.
constexpr std::array kInstanceActionNames{
    InstanceActionName{InstanceAction::NewWindow, QLatin1StringView("newWindow")},
    InstanceActionName{InstanceAction::NewTab, QLatin1StringView("newTab")},
    InstanceActionName{InstanceAction::Quit, QLatin1StringView("quit")},
    InstanceActionName{InstanceAction::Reopen, QLatin1StringView("reopen")},
};

QByteArray instanceFrame(const QByteArray &payload)
{
    // Example: a 10-byte payload gets the header 00 00 00 0A, so the frame is 14 bytes.
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

// The uid of the process on the other end of a connected local socket.
std::optional<uid_t> socketPeerUid(qintptr fd)
{
    // SO_PEERCRED gives the credentials of the process on the other end; a failing call yields
    // none, which both callers treat as a refusal.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

std::optional<QString> privateFolderFailure(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Makes the folder with mode 0700 when it is missing; an existing one is accepted here and
    // then judged below by the same rules as any other.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("não foi possível criar a pasta %1: %2").arg(folder, systemErrorText(errno));
    struct stat info {};
    // lstat rather than stat, so a symbolic link in the folder's place is judged as a link and
    // refused as NotAFolder.
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("não foi possível ler a pasta %1: %2").arg(folder, systemErrorText(errno));
    switch (privateFolderProblem(info.st_mode, info.st_uid, ::getuid())) {
    case FolderProblem::None:
        return std::nullopt;
    case FolderProblem::NotAFolder:
        return QStringLiteral("%1 não é uma pasta").arg(folder);
    case FolderProblem::NotOurs:
        return QStringLiteral("a pasta %1 pertence a outro usuário").arg(folder);
    case FolderProblem::SharedAccess:
        return QStringLiteral("a pasta %1 pode ser lida por outros usuários").arg(folder);
    }
    return std::nullopt;
}

// The client only checks an existing folder; it never makes one.
bool existingPrivateFolder(const QString &folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return privateFolderProblem(info.st_mode, info.st_uid, ::getuid()) == FolderProblem::None;
}

InstanceChannelError channelError(InstanceChannelError::Kind kind, QString description)
{
    return {kind, std::move(description)};
}

} // namespace

// --- Request ----------------------------------------------------------------

QByteArray InstanceRequest::toJson() const
{
    // An action missing from the table writes no "action" key, which fromJson then refuses.
    QJsonObject object;
    for (const InstanceActionName &entry : kInstanceActionNames) {
        if (entry.action == action)
            object.insert(QStringLiteral("action"), QString(entry.name));
    }
    object.insert(QStringLiteral("folders"), QJsonArray::fromStringList(folders));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Expected<InstanceRequest, DecodeError> InstanceRequest::fromJson(const QByteArray &json)
{
    auto object = parseJsonObject(json);
    if (!object)
        return Unexpected(std::move(object).error());
    auto actionName = requireString(*object, u"action");
    if (!actionName)
        return Unexpected(std::move(actionName).error());
    InstanceRequest request;
    bool known = false;
    // The loop does not stop at a match; the names are distinct, so at most one entry sets the
    // action.
    for (const InstanceActionName &entry : kInstanceActionNames) {
        if (*actionName == entry.name) {
            request.action = entry.action;
            known = true;
        }
    }
    if (!known)
        return Unexpected(DecodeError::dataCorrupted(QStringLiteral("ação desconhecida: %1").arg(*actionName),
                                                     {QStringLiteral("action")}));
    auto folders = decodeField(*object, u"folders", decodeArray);
    if (!folders)
        return Unexpected(std::move(folders).error());
    // Each entry must be a string holding an absolute path; the error path names the index, as
    // {"folders", "2"} for the third entry.
    for (qsizetype i = 0; i < folders->size(); ++i) {
        const QStringList path{QStringLiteral("folders"), QString::number(i)};
        const QJsonValue value = folders->at(i);
        if (!value.isString())
            return Unexpected(DecodeError::typeMismatch(QStringLiteral("texto"), path));
        const QString folder = value.toString();
        if (!QDir::isAbsolutePath(folder))
            return Unexpected(DecodeError::dataCorrupted(QStringLiteral("caminho relativo"), path));
        request.folders.append(folder);
    }
    // Only NewWindow and NewTab carry folders: a quit or reopen with any folder is refused whole,
    // while an empty list is fine for every action.
    const bool takesFolders = request.action == InstanceAction::NewWindow || request.action == InstanceAction::NewTab;
    if (!takesFolders && !request.folders.isEmpty())
        return Unexpected(DecodeError::dataCorrupted(QStringLiteral("esta ação não recebe pastas"),
                                                     {QStringLiteral("folders")}));
    return request;
}

// --- Decisions --------------------------------------------------------------

FolderProblem privateFolderProblem(mode_t mode, uid_t owner, uid_t uid)
{
    // Checked in order of type, owner, then group and other bits: a folder of mode 0750 owned by
    // the caller is SharedAccess, and one of 0700 is None.
    if (!S_ISDIR(mode))
        return FolderProblem::NotAFolder;
    if (owner != uid)
        return FolderProblem::NotOurs;
    if ((mode & (S_IRWXG | S_IRWXO)) != 0)
        return FolderProblem::SharedAccess;
    return FolderProblem::None;
}

QString InstanceChannel::runtimeFolderFor(const QString &xdgRuntimeDir, uid_t uid)
{
    // XDG_RUNTIME_DIR wins only when it is non-empty and absolute, so "/run/user/1000/" gives
    // "/run/user/1000/ovix"; otherwise uid 1000 gets ovix-1000 in the temporary folder.
    if (!xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(xdgRuntimeDir))
        return QDir::cleanPath(xdgRuntimeDir) + QStringLiteral("/ovix");
    return QDir::tempPath() + QStringLiteral("/ovix-%1").arg(uid);
}

QString InstanceChannel::runtimeFolder()
{
    QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable naming no existing folder is dropped, so the temporary-folder fallback applies.
    if (!QFileInfo(xdg).isDir())
        xdg.clear();
    return runtimeFolderFor(xdg, ::getuid());
}

QString InstanceChannel::socketPath(const QString &folder)
{
    return folder + QStringLiteral("/instance.sock");
}

// --- Lock -------------------------------------------------------------------

InstanceLock::InstanceLock(int fd, QString folder)
    : m_fd(fd)
    , m_folder(std::move(folder))
{
}

// The moved-from lock gets -1, so its destructor neither closes the descriptor nor releases the
// flock.
InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_folder(std::move(other.m_folder))
{
}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_folder = std::move(other.m_folder);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Expected<InstanceLock, InstanceChannelError> InstanceLock::acquire(const QString &folder)
{
    using Kind = InstanceChannelError::Kind;
    if (const std::optional<QString> failure = privateFolderFailure(folder))
        return Unexpected(channelError(Kind::FolderUnusable, *failure));

    const QByteArray lockPath = QFile::encodeName(folder + QStringLiteral("/instance.lock"));
    // O_NOFOLLOW refuses a link in the lock file's place; O_CLOEXEC keeps programs started later
    // from inheriting the descriptor, and with it the lock.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Unexpected(channelError(Kind::ListenFailed, QStringLiteral("não foi possível abrir o bloqueio: %1")
                                                               .arg(systemErrorText(errno))));
    // Does not wait: EWOULDBLOCK means another process holds the lock and is reported as
    // AlreadyRunning, while any other error is a plain failure. The lock lasts as long as `fd`
    // stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Unexpected(channelError(Kind::AlreadyRunning, QStringLiteral("o OVIX já está aberto")));
        return Unexpected(channelError(Kind::ListenFailed,
                                       QStringLiteral("não foi possível bloquear: %1").arg(systemErrorText(error))));
    }
    return InstanceLock(fd, folder);
}

// --- Server -----------------------------------------------------------------

InstanceChannel::InstanceChannel(uid_t allowedPeer)
    : m_allowedPeer(allowedPeer)
{
    // UserAccessOption limits the socket file to its owner; each connection's uid is still checked
    // in acceptPending.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptPending);
}

InstanceChannel::~InstanceChannel()
{
    // Closing removes the socket file; the lock goes last, so a launch that
    // takes over never meets our socket.
    m_server.close();
    m_ownLock.reset();
}

Expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> InstanceChannel::listen(const QString &folder)
{
    auto lock = InstanceLock::acquire(folder);
    if (!lock)
        return Unexpected(std::move(lock).error());
    auto channel = listen(*lock);
    // The lock moves into the channel only when listening worked; otherwise it is released when
    // `lock` goes out of scope at return.
    if (channel)
        (*channel)->m_ownLock = std::move(*lock);
    return channel;
}

Expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> InstanceChannel::listen(const InstanceLock &lock)
{
    // The channel's own uid is the allowed peer that each connection is checked against with
    // peerAllowed.
    std::unique_ptr<InstanceChannel> channel(new InstanceChannel(::getuid()));
    const QString path = socketPath(lock.folder());
    // With the lock ours, any socket file here belongs to an instance that
    // is gone.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        qCInfo(lcInstance) << "replacing a stale socket" << path;
        QLocalServer::removeServer(path);
    }
    if (!channel->m_server.listen(path))
        return Unexpected(channelError(InstanceChannelError::Kind::ListenFailed, channel->m_server.errorString()));
    return channel;
}

void InstanceChannel::acceptPending()
{
    // Drains every pending connection; a peer whose uid cannot be read or is not allowed is
    // aborted before any byte of it is read.
    while (QLocalSocket *peer = m_server.nextPendingConnection()) {
        const std::optional<uid_t> uid = socketPeerUid(peer->socketDescriptor());
        if (!uid || !peerAllowed(*uid, m_allowedPeer)) {
            qCWarning(lcInstance) << "dropped a connection from uid" << (uid ? qlonglong(*uid) : -1);
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // Enough for one whole frame; a peer that sends more is dropped anyway.
        peer->setReadBufferSize(4 + kMaxFrameBytes + 1);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readFrame(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // The deadline timer has `peer` as its context, so it goes away with the peer; a peer
        // still there after kPeerDeadline is aborted.
        QTimer::singleShot(kPeerDeadline, peer, [peer] {
            qCWarning(lcInstance) << "dropped a silent connection";
            peer->abort();
            peer->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so they are read
        // now.
        if (peer->bytesAvailable() > 0)
            readFrame(peer);
    }
}

void InstanceChannel::readFrame(QLocalSocket *peer)
{
    // The ovixAnswered mark stops anything after the first request from being read; with fewer
    // than four bytes the header is not complete yet.
    if (peer->property("ovixAnswered").toBool() || peer->bytesAvailable() < 4)
        return;
    // peek leaves the header in the buffer until the whole frame has arrived, so a length of 300
    // waits for 304 bytes.
    const QByteArray header = peer->peek(4);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length == 0 || length > quint32(kMaxFrameBytes)) {
        qCWarning(lcInstance) << "dropped a frame of" << length << "bytes";
        peer->abort();
        peer->deleteLater();
        return;
    }
    if (peer->bytesAvailable() < 4 + qint64(length))
        return;
    peer->skip(4);
    auto request = InstanceRequest::fromJson(peer->read(length));
    if (!request) {
        qCWarning(lcInstance) << "dropped a request:" << request.error().message();
        peer->abort();
        peer->deleteLater();
        return;
    }
    // Marked before answering, so data that follows this frame is never read as a further request.
    peer->setProperty("ovixAnswered", true);
    peer->write(&kInstanceAck, 1);
    // A sender that stopped waiting has closed its end: the write fails, and
    // the request it reported as not taken stays not taken.
    const bool answered = peer->flush() && peer->state() == QLocalSocket::ConnectedState;
    // The connection closes after one request, whether or not the ack got through.
    peer->disconnectFromServer();
    if (!answered) {
        qCWarning(lcInstance) << "dropped a request whose sender no longer waits";
        return;
    }
    // Reached only when the ack was flushed to a sender that is still connected.
    emit requestReceived(*request);
}

// --- Client -----------------------------------------------------------------

bool InstanceChannel::send(const InstanceRequest &request, std::chrono::milliseconds timeout, const QString &folder)
{
    return handOver(request, QDeadlineTimer(timeout), folder) == HandOver::Delivered;
}

HandOver InstanceChannel::handOver(const InstanceRequest &request, QDeadlineTimer deadline, const QString &folder)
{
    // The client never creates the folder: a missing or non-private one means there is no instance
    // to reach.
    if (!existingPrivateFolder(folder))
        return HandOver::NoListener;
    const QByteArray payload = request.toJson();
    if (payload.size() > kMaxFrameBytes) {
        qCWarning(lcInstance) << "request too large to send:" << payload.size() << "bytes";
        // An oversized request is reported as NoListener rather than sent, since the listener
        // would drop its frame.
        return HandOver::NoListener;
    }
    // Every wait gets what is left of one deadline, never below zero: of 500 ms, a connect that
    // took 120 leaves 380 for writing and reading.
    const auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };

    QLocalSocket socket;
    socket.connectToServer(socketPath(folder));
    if (!socket.waitForConnected(remaining()))
        return HandOver::NoListener;
    const std::optional<uid_t> uid = socketPeerUid(socket.socketDescriptor());
    // The listener's uid is checked as well, so a socket held by another user's process gets no
    // request.
    if (!uid || !peerAllowed(*uid, ::getuid())) {
        qCWarning(lcInstance) << "the instance socket belongs to another user";
        return HandOver::NoListener;
    }
    socket.write(instanceFrame(payload));
    // Loops because one wait may write only part of the frame.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining()))
            return HandOver::NoAnswer;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(remaining()))
            return HandOver::NoAnswer;
    }
    char answer = 0;
    // Any byte other than the ack, or no byte read, counts as NoAnswer.
    return socket.getChar(&answer) && answer == kInstanceAck ? HandOver::Delivered : HandOver::NoAnswer;
}

} // namespace ovix
