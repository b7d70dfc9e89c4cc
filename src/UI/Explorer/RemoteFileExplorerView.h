#pragma once

#include "UI/Explorer/RemoteExplorerPanel.h"

#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace ovix {

class TerminalSession;

// The read-only file explorer beside a tab whose profile is an SSH session.
// Every listing, link test and preview opens a fresh SFTP connection over
// the control socket of the tab's own master and closes it again.
//
// Threads: all state lives on the main thread. Each SFTP operation runs on
// a detached thread of its own; its result is posted back and applied only
// while its ticket is still the newest of its slot (`request` for listings
// and link tests, the sheet's own for previews) and the view still exists.
// A newer request stops the older one's SFTP wait through its StopFlag.
class RemoteFileExplorerView final : public RemoteExplorerPanel
{
    Q_OBJECT

public:
    using InsertPath = PathAction;

    static QString missingSessionText();
    // What shows in an SSH profile's tab once its connection has ended.
    static QString endedConnectionText();
    // What shows while the tab's connection is still being made.
    static QString waitingText();

    RemoteFileExplorerView(TerminalSession *session, InsertPath insertPath, QWidget *parent = nullptr);
    ~RemoteFileExplorerView() override;

    // The same view handed another tab's session: a session with another id
    // lists its home folder; nothing else of the state is reset.
    void setSession(TerminalSession *session, InsertPath insertPath);
    TerminalSession *session() const { return m_session; }

    // The path "Pasta acima" lists: `directory` without its last component,
    // "/" when nothing is left.
    static QString parentFolder(const QString &directory);

    void load(const QString &path) override;
    void open(const RemoteEntry &entry) override;

    RemoteUnavailableView *unavailableView() const { return m_failure; }
    // The folder to list once the tab's master is up; none when not waiting.
    const std::optional<QString> &waitingFor() const { return m_waitingFor; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void render() override;

private:
    struct Session {
        QString controlPath;
        QString target;
    };

    std::optional<Session> remoteSession() const;
    // Why nothing can be read without a control socket.
    QString noSessionText() const;
    void startListingTask();
    // The tab's master answers: its socket exists.
    bool masterUp() const;
    // The tab's ssh is still on its way to a connection.
    bool connecting() const;
    // Lists once the master comes up: after the first connection and after
    // a reconnection.
    void reconsider();
    void watchSocket();
    void finishResolution(std::uint64_t ticket, const RemoteEntry &entry, Expected<bool, RemoteFailure> result);
    void openPreview(const RemoteEntry &entry);
    void readPreview(const RemoteEntry &entry);

    QPointer<TerminalSession> m_session;
    // The session whose home the listing task last started for.
    std::optional<QUuid> m_listedSession;
    std::vector<QMetaObject::Connection> m_sessionConnections;
    std::optional<QString> m_waitingFor;
    bool m_masterUp = false;
    QFileSystemWatcher *m_socketWatcher = nullptr;
};

} // namespace ovix
