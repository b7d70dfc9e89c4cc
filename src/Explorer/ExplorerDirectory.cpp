#include "Explorer/ExplorerDirectory.h"

#include "Explorer/ExplorerPolicy.h"
#include "Explorer/ExplorerReader.h"
#include "Support/MainThread.h"
#include "Support/OneShot.h"

#include <QPointer>
#include <QThreadPool>

namespace ovix {

ExplorerDirectory::ExplorerDirectory(QObject *parent)
    : QObject(parent)
    , read([](const QString &path, bool showHidden) { return ExplorerReader::entries(path, showHidden); })
{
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

    // The result goes through the application object, which outlives every
    // loader, so this coroutine always resumes; it then checks that the
    // loader is still there.
    OneShot<Listing> done;
    QThreadPool::globalInstance()->start([reader = read, path, showHidden, done] {
        Listing listing = reader(path, showHidden);
        postToMainThread([done, listing = std::move(listing)]() mutable { done.complete(std::move(listing)); });
    });
    QPointer<ExplorerDirectory> self(this);
    Listing listing = co_await done;
    if (!self)
        co_return;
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
