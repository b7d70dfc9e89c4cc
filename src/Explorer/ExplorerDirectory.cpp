#include "Explorer/ExplorerDirectory.h"

#include "Explorer/ExplorerPolicy.h"
#include "Explorer/ExplorerReader.h"
#include "Support/MainThread.h"
#include "Support/OneShot.h"

#include <QThreadPool>

#include <cerrno>
#include <utility>

namespace ovix {

ExplorerDirectory::ExplorerDirectory(QObject *parent)
    : QObject(parent)
    , read([](const QString &path, bool showHidden) { return ExplorerReader::entries(path, showHidden); })
{
}

ExplorerDirectory::~ExplorerDirectory()
{
    *m_alive = false;
    for (const OneShot<Listing> &wait : std::exchange(m_waiting, {}))
        wait.completeIfPending(Unexpected(ChainedError::posix(ECANCELED)));
}

QCoro::Task<> ExplorerDirectory::load(QString path, bool showHidden, bool force, CancellationToken cancel)
{
    const Key key{path, showHidden};
    if (!force && m_loaded == key)
        co_return;
    const QUuid request = QUuid::createUuid();
    m_requestID = request;
    if (!m_loaded || m_loaded->path != path) {
        setEntries({});
        setLoaded(std::nullopt);
    }
    setPath(path);
    setLoading(true);
    setError(std::nullopt);
    setPrivacyDenied(false);

    // The result goes through the application object; should the loader go
    // first, its destructor has already ended this wait.
    OneShot<Listing> done;
    m_waiting.push_back(done);
    QThreadPool::globalInstance()->start([reader = read, path, showHidden, done] {
        Listing listing = reader(path, showHidden);
        postToMainThread(
            [done, listing = std::move(listing)]() mutable { done.completeIfPending(std::move(listing)); });
    });
    const std::shared_ptr<bool> alive = m_alive;
    Listing listing = co_await done;
    if (!*alive)
        co_return;
    std::erase_if(m_waiting, [](const OneShot<Listing> &wait) { return wait.isDone(); });
    apply(request, key, std::move(listing), cancel.isCancelled());
}

void ExplorerDirectory::apply(const QUuid &request, const Key &key, Listing listing, bool cancelled)
{
    if (request != m_requestID)
        return;
    if (listing) {
        if (!cancelled) {
            setEntries(std::move(*listing));
            setLoaded(key);
        }
    } else {
        setError(listing.error().description());
        setPrivacyDenied(ExplorerPolicy::isPrivacyDenial(listing.error()));
    }
    setLoading(false);
}

void ExplorerDirectory::setEntries(QList<ExplorerEntry> entries)
{
    if (m_entries == entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

void ExplorerDirectory::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void ExplorerDirectory::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void ExplorerDirectory::setPrivacyDenied(bool denied)
{
    if (m_privacyDenied == denied)
        return;
    m_privacyDenied = denied;
    emit privacyDeniedChanged();
}

void ExplorerDirectory::setLoaded(std::optional<Key> loaded)
{
    if (m_loaded == loaded)
        return;
    m_loaded = std::move(loaded);
    emit loadedChanged();
}

void ExplorerDirectory::setPath(std::optional<QString> path)
{
    if (m_path == path)
        return;
    m_path = std::move(path);
    emit pathChanged();
}

} // namespace ovix
