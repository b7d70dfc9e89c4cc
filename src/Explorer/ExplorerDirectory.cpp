#include "Explorer/ExplorerDirectory.h"

#include "Explorer/ExplorerPolicy.h"
#include "Explorer/ExplorerReader.h"
#include "Support/BackgroundPool.h"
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

void releaseListingElsewhere(QList<ExplorerEntry> list)
{
    if (list.size() < 1024)
        return;
    auto held = std::make_shared<QList<ExplorerEntry>>(std::move(list));
    backgroundPool().start([held = std::move(held)]() mutable { held.reset(); });
}

ExplorerDirectory::~ExplorerDirectory()
{
    *m_alive = false;
    for (const OneShot<Result> &wait : std::exchange(m_waiting, {}))
        wait.completeIfPending(Result{Unexpected(ChainedError::posix(ECANCELED))});
    releaseListingElsewhere(std::move(m_entries));
}

void ExplorerDirectory::clear()
{
    m_requestID = QUuid::createUuid();
    // Every value first, then the signals: an observer that acts on the
    // first of them sees a loader that has read nothing, and a read it
    // starts is not undone by the rest.
    const bool entries = !m_entries.isEmpty();
    const bool loading = m_loading;
    const bool error = m_error.has_value();
    const bool denied = m_privacyDenied;
    const bool loaded = m_loaded.has_value();
    const bool path = m_path.has_value();
    releaseListingElsewhere(std::exchange(m_entries, {}));
    m_loading = false;
    m_error.reset();
    m_privacyDenied = false;
    m_loaded.reset();
    m_path.reset();
    if (entries)
        emit entriesChanged();
    if (loading)
        emit loadingChanged();
    if (error)
        emit errorChanged();
    if (denied)
        emit privacyDeniedChanged();
    if (loaded)
        emit loadedChanged();
    if (path)
        emit pathChanged();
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
    OneShot<Result> done;
    m_waiting.push_back(done);
    // Held entries are shared, not copied, and only read by the worker.
    QList<ExplorerEntry> before = m_entries;
    backgroundPool().start([reader = read, path, showHidden, done, before] {
        Result result{reader(path, showHidden)};
        result.unchanged = result.listing && *result.listing == before;
        postToMainThread([done, result = std::move(result)]() mutable {
            // Nobody waits any more (the loader went): the listing is not
            // freed here either.
            if (done.isDone()) {
                if (result.listing)
                    releaseListingElsewhere(std::move(*result.listing));
                return;
            }
            done.complete(std::move(result));
        });
    });
    const std::shared_ptr<bool> alive = m_alive;
    Result result = co_await done;
    if (*alive) {
        std::erase_if(m_waiting, [](const OneShot<Result> &wait) { return wait.isDone(); });
        apply(request, key, std::move(result), before, cancel.isCancelled());
    }
    // By now it may be the last hold of a listing the loader has let go.
    releaseListingElsewhere(std::move(before));
}

void ExplorerDirectory::apply(const QUuid &request, const Key &key, Result result, const QList<ExplorerEntry> &before,
                              bool cancelled)
{
    Listing &listing = result.listing;
    // A newer read took over (the shell moved on): this one only goes.
    if (request != m_requestID) {
        if (listing)
            releaseListingElsewhere(std::move(*listing));
        return;
    }
    if (listing) {
        if (!cancelled) {
            // The same listing as held: kept as it is, so nothing that
            // shows it has anything to do.
            if (!result.unchanged || !m_entries.isSharedWith(before))
                setEntries(std::move(*listing));
            setLoaded(key);
        }
        releaseListingElsewhere(std::move(*listing));
    } else {
        setError(listing.error().description());
        setPrivacyDenied(ExplorerPolicy::isPrivacyDenial(listing.error()));
    }
    setLoading(false);
}

void ExplorerDirectory::setEntries(QList<ExplorerEntry> entries)
{
    // Only an emptied list is compared here; listings are compared by the
    // worker that reads them.
    if (m_entries.isSharedWith(entries) || (m_entries.isEmpty() && entries.isEmpty()))
        return;
    releaseListingElsewhere(std::exchange(m_entries, std::move(entries)));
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
