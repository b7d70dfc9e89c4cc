#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>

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
// Who owns the channel is decided by an exclusive lock on a file next to the
// socket, held for the server's lifetime: the lock dies with its process, so
// a socket file left behind by a crash is recognised as stale and replaced,
// and two launches racing for it cannot both take over.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxFrameBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds kPeerDeadline{5000};

    ~InstanceChannel() override;

    // $XDG_RUNTIME_DIR/ovix, or /tmp/ovix-<uid> without a usable
    // $XDG_RUNTIME_DIR.
    static QString runtimeFolder();
    // The pure part: `xdgRuntimeDir` counts when it is an absolute path.
    static QString runtimeFolderFor(const QString &xdgRuntimeDir, uid_t uid);
    static QString socketPath(const QString &folder);

    // Becomes the running instance: makes the folder (0700) or checks an
    // existing one, takes the lock, replaces a stale socket and listens.
    static Expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> listen(const QString &folder
                                                                                   = runtimeFolder());

    // Second launch: hands `request` to the running instance and waits up to
    // `timeout` for its acknowledgement. False when no instance listens, the
    // folder is not private, or the instance did not take the request.
    // Blocks; callable from any thread.
    [[nodiscard]] static bool send(const InstanceRequest &request, std::chrono::milliseconds timeout,
                                   const QString &folder = runtimeFolder());

    QString serverPath() const { return m_server.fullServerName(); }

    // The uid a peer must have; our own. Tests set another to see a real
    // peer refused.
    void setAllowedPeer(uid_t uid) { m_allowedPeer = uid; }

signals:
    void requestReceived(const ovix::InstanceRequest &request);

private:
    InstanceChannel(int lockFd, uid_t allowedPeer);

    void acceptPending();
    void readFrame(QLocalSocket *peer);

    QLocalServer m_server;
    int m_lockFd = -1;
    uid_t m_allowedPeer;
};

} // namespace ovix
