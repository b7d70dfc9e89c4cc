/*
 * Drives the read-only SFTP explorer of an SSH tab: it follows the tab's TerminalSession, watches
 * the folder of its control socket, and decides when to list, when to wait for the master and when
 * to show why nothing can be read. load, open and readPreview each start a ticketed request, run
 * one SFTP operation on a detached thread through detach and overSFTP, and apply the posted result
 * through finishListing, finishResolution or finishPreview. Session signals and changes in the
 * socket's folder all lead to reconsider, which reloads a waited-for or failed folder once the
 * socket appears. render refreshes the title, the path and the parent button before the shared
 * parts.
 */
#include "UI/Explorer/RemoteFileExplorerView.h"

#include "Explorer/ExplorerNames.h"
#include "Support/MainThread.h"
#include "Support/StopFlag.h"
#include "Terminal/TerminalSession.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/RemotePreviewSheet.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <thread>

namespace ovix {

namespace {

// One operation over a fresh connection, closed whatever the outcome.
template <class T>
using Operation = std::function<Expected<T, RemoteFailure>(SFTPConnection &)>;

// The stop flag goes into the connect options, so a newer request can break off the wait. A failed
// connect returns its error without running the operation. Otherwise the connection is closed
// after the operation and the operation's result is returned as it came, success or failure.
template <class T>
Expected<T, RemoteFailure> overSFTP(const QString &controlPath, const QString &target, const StopFlag &stop,
                                    const Operation<T> &operation)
{
    SFTPOptions options;
    options.stop = stop;
    auto connection = SFTPConnection::connect(controlPath, target, options);
    if (!connection)
        return Unexpected(connection.error());
    auto result = operation(**connection);
    (*connection)->close();
    return result;
}

// Runs `operation` on a thread of its own and hands its result to `apply`
// on the main thread, unless the view is gone by then.
template <class T>
void detach(RemoteFileExplorerView *view, const QString &controlPath, const QString &target, const StopFlag &stop,
            Operation<T> operation,
            std::function<void(RemoteFileExplorerView &, Expected<T, RemoteFailure>)> apply)
{
    // The QPointer becomes null once the view is destroyed. A result that arrives after that is
    // dropped instead of touching a freed view, and the worker thread itself never touches the
    // view.
    const QPointer<RemoteFileExplorerView> guarded(view);
    std::thread([guarded, controlPath, target, stop, operation = std::move(operation), apply = std::move(apply)] {
        Expected<T, RemoteFailure> result = overSFTP<T>(controlPath, target, stop, operation);
        // `mutable` lets the posted closure move the result into `apply` instead of copying it.
        postToMainThread([guarded, apply, result = std::move(result)]() mutable {
            if (guarded)
                apply(*guarded, std::move(result));
        });
    }).detach();
}

} // namespace

QString RemoteFileExplorerView::missingSessionText()
{
    return QStringLiteral("Abra um perfil SSH para usar o explorador remoto.");
}

QString RemoteFileExplorerView::endedConnectionText()
{
    return QStringLiteral("A conexão SSH desta aba terminou. Use Reconectar para conectar de novo.");
}

QString RemoteFileExplorerView::noSessionText() const
{
    // The profile is an SSH one: what is missing is its connection.
    return m_session && m_session->sshTarget() ? endedConnectionText() : missingSessionText();
}

QString RemoteFileExplorerView::waitingText()
{
    return QStringLiteral("Aguardando a conexão SSH…");
}

RemoteFileExplorerView::RemoteFileExplorerView(TerminalSession *session, InsertPath insertPath, QWidget *parent)
    : RemoteExplorerPanel(RemoteExplorerFonts::headline(), RemoteExplorerFonts::caption(),
                          QStringLiteral("SFTP · somente leitura"), parent)
    , m_socketWatcher(new QFileSystemWatcher(this))
{
    // A change in the socket's folder, such as the master creating or removing its socket, makes
    // the view re-check whether the master is up.
    connect(m_socketWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { reconsider(); });
    m_column->addSpacing(10);
    m_column->addWidget(m_hidden, 0, Qt::AlignHCenter);
    m_column->addSpacing(10);
    m_footer->setFont(RemoteExplorerFonts::caption2());
    m_column->addWidget(m_footer, 0, Qt::AlignHCenter);
    m_column->addSpacing(10);

    // Refresh and the failure view's action both reload m_directory. When m_directory is still
    // empty, that is load(QString()), the same call startListingTask makes for the home folder.
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(m_directory); });
    connect(m_failure->actionButton(), &QPushButton::clicked, this, [this] { load(m_directory); });
    connect(m_parent, &QToolButton::clicked, this, [this] { load(parentFolder(m_directory)); });

    // setSession wires the first session and may start a listing; restyle and render follow so the
    // panel is drawn even when nothing gets listed.
    setSession(session, std::move(insertPath));
    restyle();
    render();
}

RemoteFileExplorerView::~RemoteFileExplorerView()
{
    // Stops any running listing, link test and preview, so their SFTP waits end; anything they
    // post later finds a null QPointer.
    cancelRequest();
    cancelPreviewRead();
}

void RemoteFileExplorerView::setSession(TerminalSession *session, InsertPath insertPath)
{
    m_insertPath = std::move(insertPath);
    if (session != m_session) {
        // Signals from the old session are cut before the pointer changes, so a late signal cannot
        // render or reload for the old tab.
        for (const auto &connection : m_sessionConnections)
            disconnect(connection);
        m_sessionConnections.clear();
        // A different object with the same id keeps the folder, the entries and the error; a null
        // on either side counts as another session.
        const bool another = !session || !m_session || session->id() != m_session->id();
        m_session = session;
        if (another) {
            // Nothing of the previous tab's folder stays on show.
            cancelRequest();
            m_directory.clear();
            m_entries.clear();
            m_error.reset();
            m_loading = false;
            m_waitingFor.reset();
            m_masterUp = false;
        }
        if (session) {
            m_sessionConnections.push_back(connect(session, &TerminalSession::hostChanged, this, [this] { render(); }));
            m_sessionConnections.push_back(connect(session, &TerminalSession::sshControlPathChanged, this, [this] {
                watchSocket();
                reconsider();
                render();
            }));
            for (auto signal : {&TerminalSession::connectionPhaseChanged, &TerminalSession::isRunningChanged})
                m_sessionConnections.push_back(connect(session, signal, this, [this] { reconsider(); }));
        }
        // The watcher moves to the new socket's folder, and m_masterUp starts from the socket's
        // present state, so only a later arrival counts as the master coming up.
        watchSocket();
        m_masterUp = masterUp();
    }
    // A hidden view does not list; showEvent starts the listing once it is shown.
    if (isVisible())
        startListingTask();
    render();
}

std::optional<RemoteFileExplorerView::Session> RemoteFileExplorerView::remoteSession() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<QString> &controlPath = m_session->sshControlPath();
    const std::optional<QString> target = m_session->sshTarget();
    // Without a control path or a target no SFTP connection can be made, so callers treat this as
    // having no session.
    if (!controlPath || !target)
        return std::nullopt;
    return Session{*controlPath, *target};
}

bool RemoteFileExplorerView::masterUp() const
{
    const std::optional<Session> remote = remoteSession();
    // The master counts as up only while its control socket exists on disk.
    return remote && QFileInfo::exists(remote->controlPath);
}

bool RemoteFileExplorerView::connecting() const
{
    // A running ssh that is not in the Failed phase counts as still connecting; one that failed or
    // is no longer running does not.
    return m_session && m_session->isRunning()
        && !std::holds_alternative<ConnectionPhase::Failed>(m_session->connectionPhase().value());
}

void RemoteFileExplorerView::watchSocket()
{
    // Old folders are removed first, so at most one folder is watched at a time.
    if (const QStringList watched = m_socketWatcher->directories(); !watched.isEmpty())
        m_socketWatcher->removePaths(watched);
    if (const std::optional<Session> remote = remoteSession()) {
        const QString folder = QFileInfo(remote->controlPath).absolutePath();
        // A folder that does not exist yet is not watched.
        if (QFileInfo::exists(folder))
            m_socketWatcher->addPath(folder);
    }
}

void RemoteFileExplorerView::reconsider()
{
    const bool up = masterUp();
    // The rise is measured against the last known state, which is updated even while hidden. For
    // example, a socket absent at the last check and present now gives cameUp true.
    const bool cameUp = up && !m_masterUp;
    m_masterUp = up;
    // A hidden view or one without a session only records the state.
    if (!isVisible() || !m_session)
        return;
    // If the master is up, or the ssh has stopped connecting, the waited-for folder is loaded;
    // load then either lists it or shows why it cannot. A working listing is never disturbed,
    // since a reload after reconnection needs no running request and an error or no folder yet.
    if (m_waitingFor) {
        // Listed once up; the reason shows once the attempt is over.
        if (up || !connecting())
            load(*m_waitingFor);
        return;
    }
    // After a reconnection, what the lost master left on show is listed
    // again.
    if (cameUp && !requestRunning() && (m_error || m_directory.isEmpty()))
        load(m_directory);
}

void RemoteFileExplorerView::startListingTask()
{
    // Each session's home is listed at most once until hideEvent clears m_listedSession.
    if (!m_session || m_listedSession == m_session->id())
        return;
    m_listedSession = m_session->id();
    load(QString());
}

void RemoteFileExplorerView::showEvent(QShowEvent *event)
{
    RemoteExplorerPanel::showEvent(event);
    startListingTask();
}

void RemoteFileExplorerView::hideEvent(QHideEvent *event)
{
    RemoteExplorerPanel::hideEvent(event);
    // Hiding stops the running request. A pending wait is dropped together with its spinner, so
    // nothing loads while hidden.
    cancelRequest();
    if (m_waitingFor) {
        m_waitingFor.reset();
        m_loading = false;
    }
    // Shown again, it lists anew, as a view that comes on screen does.
    m_listedSession.reset();
}

QString RemoteFileExplorerView::parentFolder(const QString &directory)
{
    QString path = directory;
    // Trailing slashes are stripped first, but a lone "/" is kept. For example, "/var/log/"
    // becomes "/var/log" and then "/var"; "/var" truncates to "" and gives "/"; "docs", with no
    // slash, also gives "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("/");
    path.truncate(slash);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

void RemoteFileExplorerView::load(const QString &path)
{
    // Any earlier request is cancelled and a previous wait dropped, so only the newest load can
    // finish.
    cancelRequest();
    m_waitingFor.reset();
    const std::optional<Session> remote = remoteSession();
    // Waiting happens only for an SSH profile whose ssh is still connecting and whose socket is
    // not there yet. reconsider loads the stored folder once the socket appears.
    if (m_session && m_session->sshTarget() && connecting() && (!remote || !QFileInfo::exists(remote->controlPath))) {
        // The tab's ssh has not made its master yet: the listing starts
        // when it has.
        m_waitingFor = path;
        m_loading = true;
        m_error.reset();
        m_progress->setLabel(waitingText());
        render();
        return;
    }
    m_progress->setLabel(QStringLiteral("Lendo via SFTP…"));
    if (!remote) {
        m_error = noSessionText();
        // The cancelled listing will never end this state, so it ends here;
        // otherwise the spinner would hide the reason for good.
        m_loading = false;
        render();
        return;
    }
    m_loading = true;
    m_error.reset();
    // The same stop flag reaches the request's cancel callback and the worker, so cancelRequest
    // can break the SFTP wait. The ticket lets finishListing drop a result that a newer request
    // has overtaken.
    const StopFlag stop;
    const std::uint64_t ticket = startRequest([stop] { stop.stop(); });
    detach<RemoteListing>(
        this, remote->controlPath, remote->target, stop,
        [path](SFTPConnection &connection) { return connection.list(path); },
        [ticket](RemoteFileExplorerView &view, Expected<RemoteListing, RemoteFailure> result) {
            view.finishListing(ticket, std::move(result));
        });
    // Renders at once so the spinner shows while the thread runs.
    render();
}

void RemoteFileExplorerView::open(const RemoteEntry &entry)
{
    // Entries with a lossy name are ignored here, as they are in their empty menu.
    if (entry.hasLossyName)
        return;
    // A symlink not marked as a directory is tested remotely first. Without a remote session it
    // falls through and opens as a file preview.
    if (entry.isSymlink && !entry.isDirectory) {
        if (const std::optional<Session> remote = remoteSession()) {
            // Nothing on screen changes while the link is resolved.
            const StopFlag stop;
            const std::uint64_t ticket = startRequest([stop] { stop.stop(); });
            const QString path = entry.path;
            detach<bool>(
                this, remote->controlPath, remote->target, stop,
                [path](SFTPConnection &connection) { return connection.resolvesToDirectory(path); },
                [ticket, entry](RemoteFileExplorerView &view, Expected<bool, RemoteFailure> result) {
                    view.finishResolution(ticket, entry, std::move(result));
                });
            return;
        }
    }
    if (entry.isDirectory) {
        load(entry.path);
        return;
    }
    openPreview(entry);
}

void RemoteFileExplorerView::finishResolution(std::uint64_t ticket, const RemoteEntry &entry,
                                              Expected<bool, RemoteFailure> result)
{
    // A false endRequest means a newer request has replaced this one, so its outcome is dropped. A
    // failed test or a link to a file falls back to the preview.
    if (!endRequest(ticket))
        return;
    // The link's own path, so the folder bar shows where the user went.
    if (result && *result)
        load(entry.path);
    else
        openPreview(entry);
}

void RemoteFileExplorerView::openPreview(const RemoteEntry &entry)
{
    // The sheet opens first, in its progress state, and then the read starts.
    showPreviewSheet(entry);
    readPreview(entry);
    render();
}

void RemoteFileExplorerView::readPreview(const RemoteEntry &entry)
{
    // An earlier preview read is stopped so that only the newest file's text reaches the sheet.
    cancelPreviewRead();
    const std::optional<Session> remote = remoteSession();
    if (!remote) {
        // Without this the sheet would read "Lendo arquivo…" until closed.
        m_previewError = noSessionText();
        render();
        return;
    }
    const StopFlag stop;
    // Previews use their own slot, so reading one leaves a running listing alone.
    const std::uint64_t ticket = startPreviewRead([stop] { stop.stop(); });
    const QString path = entry.path;
    const QString id = entry.id;
    detach<QString>(
        this, remote->controlPath, remote->target, stop,
        [path](SFTPConnection &connection) { return connection.preview(path); },
        [ticket, id](RemoteFileExplorerView &view, Expected<QString, RemoteFailure> result) {
            view.finishPreview(ticket, id, std::move(result));
        });
}

void RemoteFileExplorerView::render()
{
    // The title shows the ssh target when known, else a generic title. The path shows the folder
    // or, before any listing, the host.
    const std::optional<QString> target = m_session ? m_session->sshTarget() : std::nullopt;
    m_title->setText(target ? *target : QStringLiteral("Arquivos remotos"));
    m_path->setText(!m_directory.isEmpty() ? ExplorerNames::shown(m_directory) : (m_session ? m_session->host() : QString()));
    // The parent button is disabled at the root and before the first listing.
    m_parent->setEnabled(!m_directory.isEmpty() && m_directory != QStringLiteral("/"));
    showListing();
    renderCommon();
}

} // namespace ovix
