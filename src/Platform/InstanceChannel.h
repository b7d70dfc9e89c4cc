#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <sys/types.h>

class QLocalSocket;

namespace ovix {

// What a second launch asks of the running instance.
enum class InstanceAction : std::uint8_t {
    NewWindow, // "newWindow": one window per folder, or one empty window
    NewTab,    // "newTab": every folder as a tab of the front window, or one new tab
    Quit,      // "quit"
    Reopen,    // "reopen": a window when none is open, else just come to the front
};

// One request on the channel. `folders` are absolute paths and only go with
// NewWindow and NewTab; the receiver still checks each is an existing folder.
struct InstanceRequest {
    InstanceAction action = InstanceAction::Reopen;
    QStringList folders;

    // {"action": "newTab", "folders": ["/home/ana"]}, compact.
    QByteArray toJson() const;
    // Strict: both keys required, a known action, only texts in "folders",
    // each an absolute path, and no folders with "quit" or "reopen".
    static Expected<InstanceRequest, DecodeError> fromJson(const QByteArray &json);

    friend bool operator==(const InstanceRequest &, const InstanceRequest &) = default;
};

struct InstanceChannelError {
    enum class Kind : std::uint8_t {
        FolderUnusable, // the socket folder cannot be made, or another user could reach it
        AlreadyRunning, // another instance holds the channel
        ListenFailed,
    };
    Kind kind = Kind::ListenFailed;
    QString description;
};

// The right to be the running instance: an exclusive lock on a file in the
// runtime folder, held until this object goes. The lock dies with its
// process, so a crash never leaves it taken; its descriptor is closed on
// exec, so no shell started meanwhile keeps it.
class InstanceLock
{
public:
    InstanceLock(InstanceLock &&other) noexcept;
    InstanceLock &operator=(InstanceLock &&other) noexcept;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // Makes the folder (0700) or checks an existing one, then takes the lock
    // without waiting: AlreadyRunning while another process holds it,
    // FolderUnusable when the folder is not private to us.
    static Expected<InstanceLock, InstanceChannelError> acquire(const QString &folder);

    const QString &folder() const { return m_folder; }

private:
    InstanceLock(int fd, QString folder);

    int m_fd = -1;
    QString m_folder;
};

// What became of a request handed to the running instance.
enum class HandOver : std::uint8_t {
    Delivered,  // the instance acknowledged it
    NoListener, // nobody listens: no socket (yet), a refused connection, a folder that is not private
    NoAnswer,   // connected, but the connection closed or the deadline passed without an acknowledgement
};

// Why a socket folder may not be used; None when it may.
enum class FolderProblem : std::uint8_t { None, NotAFolder, NotOurs, SharedAccess };
// Pure decision over lstat()'s answer: a real folder (not a link), owned by
// `uid`, with no access for group or others.
FolderProblem privateFolderProblem(mode_t mode, uid_t owner, uid_t uid);
// Only a peer running as our own user may speak on the channel.
inline bool peerAllowed(uid_t peer, uid_t uid) { return peer == uid; }

// The single-instance channel: the first launch listens on a local socket in
// a private runtime folder; later launches hand it their request and exit.
//
// Main thread only. The server reads one length-prefixed frame (4 bytes, big
// endian, then at most kMaxFrameBytes of JSON) per connection, answers a
// valid request with one acknowledging byte and emits `requestReceived`.
// Connections from other users, oversized or malformed frames and peers that
// stay silent past kPeerDeadline are dropped without an answer.
//
// Who owns the channel is decided by the InstanceLock, held for at least the
// server's lifetime: a socket file left behind by a crash is recognised as
// stale and replaced, and two launches racing for it cannot both take over.
// A request is acted on only when its acknowledgement reached the sender: a
// launch that gave up waiting (on an instance that was stopped, say) is
// not served later behind its back.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxFrameBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds kPeerDeadline{5000};

    ~InstanceChannel() override;

    // $XDG_RUNTIME_DIR/ovix, or ovix-<uid> in the temporary folder ($TMPDIR,
    // else /tmp) without a usable $XDG_RUNTIME_DIR.
    static QString runtimeFolder();
    // The pure part: `xdgRuntimeDir` counts when it is an absolute path.
    static QString runtimeFolderFor(const QString &xdgRuntimeDir, uid_t uid);
    static QString socketPath(const QString &folder);

    // Listens in the folder of `lock`, replacing a stale socket. The caller
    // keeps the lock at least as long as the channel.
    static Expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> listen(const InstanceLock &lock);
    // Takes the lock of `folder` and listens there; the channel keeps it.
    static Expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> listen(const QString &folder
                                                                                   = runtimeFolder());

    // Second launch: hands `request` to the running instance and waits until
    // `deadline` for its acknowledgement. The request is sent at most once.
    // Blocks; callable from any thread.
    [[nodiscard]] static HandOver handOver(const InstanceRequest &request, QDeadlineTimer deadline,
                                           const QString &folder = runtimeFolder());
    // handOver() within `timeout`; true when delivered.
    [[nodiscard]] static bool send(const InstanceRequest &request, std::chrono::milliseconds timeout,
                                   const QString &folder = runtimeFolder());

    QString serverPath() const { return m_server.fullServerName(); }

    // The uid a peer must have; our own. Tests set another to see a real
    // peer refused.
    void setAllowedPeer(uid_t uid) { m_allowedPeer = uid; }

signals:
    void requestReceived(const ovix::InstanceRequest &request);

private:
    explicit InstanceChannel(uid_t allowedPeer);

    void acceptPending();
    void readFrame(QLocalSocket *peer);

    QLocalServer m_server;
    std::optional<InstanceLock> m_ownLock; // when listen() took the lock itself
    uid_t m_allowedPeer;
};

} // namespace ovix
