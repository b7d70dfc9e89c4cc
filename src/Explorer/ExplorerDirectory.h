#pragma once

#include "Explorer/ExplorerEntry.h"
#include "Support/Cancellation.h"
#include "Support/ChainedError.h"
#include "Support/OneShot.h"
#include "Support/Result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ovix {

// Lets `list` go on the background pool when it is big: the last hold of a
// folder's worth of entries is freed there, not on the main thread.
void releaseListingElsewhere(QList<ExplorerEntry> list);

// The loader of one folder of the local explorer (the root or an expanded
// sub-folder): reads it on a worker thread and keeps the newest listing.
//
// Threads: the loader lives on the main thread and every member is touched
// there only. `read` runs on a thread of the global pool, which also
// compares the listing with the one held when the read began; the result is
// posted back to the main thread and applied only when its request is still
// the newest (`requestID`). A result that arrives after the loader is gone
// is dropped. Each signal fires only when its value changes. A listing that
// is let go is freed on the pool too: neither side of a big folder costs the
// main thread a pass over it.
class ExplorerDirectory final : public QObject
{
    Q_OBJECT

public:
    struct Key {
        QString path;
        bool showHidden = false;
        friend bool operator==(const Key &, const Key &) = default;
    };
    using Listing = Expected<QList<ExplorerEntry>, ChainedError>;
    // The folder read; the seam tests replace. Runs on a worker thread, so
    // it must not touch the loader.
    using Reader = std::function<Listing(const QString &path, bool showHidden)>;

    explicit ExplorerDirectory(QObject *parent = nullptr);
    // Ends the waits of the reads still out at once.
    ~ExplorerDirectory() override;

    const QList<ExplorerEntry> &entries() const { return m_entries; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool privacyDenied() const { return m_privacyDenied; }
    const std::optional<Key> &loaded() const { return m_loaded; }
    const std::optional<QString> &path() const { return m_path; }
    QUuid requestID() const { return m_requestID; }

    // Reads `path` unless the same key is loaded and `force` is false. Ends
    // when the result has been applied or dropped. A cancelled `cancel` does
    // not stop the read; its listing is then not applied, but `loading` ends
    // as for any newest request.
    QCoro::Task<> load(QString path, bool showHidden, bool force = false, CancellationToken cancel = {});
    // Back to a loader that has read nothing; the reads still out are
    // dropped when they come.
    void clear();

    Reader read;

signals:
    void entriesChanged();
    void loadingChanged();
    void errorChanged();
    void privacyDeniedChanged();
    void loadedChanged();
    void pathChanged();

private:
    struct Result {
        Listing listing;
        // The listing equals the one held when the read began.
        bool unchanged = false;
    };
    void apply(const QUuid &request, const Key &key, Result result, const QList<ExplorerEntry> &before, bool cancelled);

    void setEntries(QList<ExplorerEntry> entries);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setPrivacyDenied(bool denied);
    void setLoaded(std::optional<Key> loaded);
    void setPath(std::optional<QString> path);

    QList<ExplorerEntry> m_entries;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_privacyDenied = false;
    std::optional<Key> m_loaded;
    std::optional<QString> m_path;
    QUuid m_requestID = QUuid::createUuid();
    // The reads still out. A result comes back as a posted event, which the
    // program's end may never deliver, so a loader that goes ends their
    // waits itself and no suspended load outlives it.
    std::vector<OneShot<Result>> m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ovix
