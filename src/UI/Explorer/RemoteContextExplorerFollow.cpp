// The following of the remote context and the requests of the explorer
// that follows a typed ssh: listings, link resolutions and preview reads.

#include "UI/Explorer/RemoteContextExplorerView.h"

#include "Support/Delay.h"
#include "UI/Explorer/RemotePreviewSheet.h"

namespace ovix {

void RemoteContextExplorerView::startFollowing()
{
    stopFollowing();
    m_follow.emplace();
    if (m_context.isNested || unavailableHere())
        return;
    // Nothing listed yet (first show, or every listing so far failed): no
    // reason to wait for the shell to settle.
    if (m_directory.isEmpty()) {
        load(m_context.cwd);
        return;
    }
    follow(QPointer<RemoteContextExplorerView>(this), true, m_follow->token());
}

void RemoteContextExplorerView::stopFollowing()
{
    // Out of the member first: the waiting step resumes inside cancel().
    if (auto running = std::exchange(m_follow, std::nullopt))
        running->cancel();
}

QCoro::Task<> RemoteContextExplorerView::follow(QPointer<RemoteContextExplorerView> view, bool wait,
                                                CancellationToken cancel)
{
    if (wait) {
        const DelayOutcome waited = co_await delayFor(kFollowDelay, cancel);
        if (waited == DelayOutcome::Cancelled)
            co_return;
    }
    if (!view || cancel.isCancelled())
        co_return;
    // The key has not changed since this step began (a change cancels it),
    // so the folder to list is the current context's.
    view->load(view->m_context.cwd);
}

void RemoteContextExplorerView::load(const QString &path)
{
    m_loading = true;
    m_error.reset();
    const CancellationSource cancel;
    const std::uint64_t ticket = startRequest([cancel] { cancel.cancel(); });
    render();
    // An empty path goes on as it is: the server lists the login folder.
    awaitListing(QPointer<RemoteContextExplorerView>(this), ticket, listFolder(path, m_context, cancel.token()));
}

void RemoteContextExplorerView::reload()
{
    if (m_model)
        m_model->retry();
    load(shownFolder());
}

QCoro::Task<> RemoteContextExplorerView::awaitListing(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                                      QCoro::Task<RemoteExplorerModel::Outcome<RemoteListing>> task)
{
    RemoteExplorerModel::Outcome<RemoteListing> outcome = co_await std::move(task);
    if (view)
        view->finishListing(ticket, std::move(outcome));
}

void RemoteContextExplorerView::open(const RemoteEntry &entry)
{
    if (entry.hasLossyName)
        return;
    if (entry.isDirectory) {
        load(entry.path);
        return;
    }
    if (entry.isSymlink) {
        // Nothing on screen changes while the link is resolved.
        const CancellationSource cancel;
        const std::uint64_t ticket = startRequest([cancel] { cancel.cancel(); });
        awaitResolution(QPointer<RemoteContextExplorerView>(this), ticket, entry,
                        resolveLink(entry.path, m_context, cancel.token()));
        return;
    }
    openPreview(entry);
}

QCoro::Task<> RemoteContextExplorerView::awaitResolution(
    QPointer<RemoteContextExplorerView> view, std::uint64_t ticket, RemoteEntry entry,
    QCoro::Task<RemoteExplorerModel::Outcome<RemoteResolution>> task)
{
    RemoteExplorerModel::Outcome<RemoteResolution> outcome = co_await std::move(task);
    if (view)
        view->finishResolution(ticket, entry, std::move(outcome));
}

void RemoteContextExplorerView::finishResolution(std::uint64_t ticket, const RemoteEntry &entry,
                                                 RemoteExplorerModel::Outcome<RemoteResolution> outcome)
{
    if (!endRequest(ticket))
        return;
    // The link's own path, so the folder bar shows where the user went; a
    // link that cannot be resolved gets the sheet, which says why.
    if (outcome && *outcome == RemoteResolution::directory)
        load(entry.path);
    else
        openPreview(entry);
}

void RemoteContextExplorerView::openPreview(const RemoteEntry &entry)
{
    showPreviewSheet(entry);
    render();
    readPreview(entry);
}

void RemoteContextExplorerView::readPreview(const RemoteEntry &entry)
{
    const CancellationSource cancel;
    const std::uint64_t ticket = startPreviewRead([cancel] { cancel.cancel(); });
    awaitPreview(QPointer<RemoteContextExplorerView>(this), ticket, entry.id,
                 readFile(entry.path, m_context, cancel.token()));
}

QCoro::Task<> RemoteContextExplorerView::awaitPreview(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                                      QString entryID,
                                                      QCoro::Task<RemoteExplorerModel::Outcome<QString>> task)
{
    RemoteExplorerModel::Outcome<QString> outcome = co_await std::move(task);
    if (view)
        view->finishPreview(ticket, entryID, std::move(outcome));
}

void RemoteContextExplorerView::forgetState()
{
    // Off screen the view is gone as far as the user can tell: nothing of
    // it runs on, and it comes back from its first state.
    stopFollowing();
    cancelRequest();
    if (m_sheet->isVisible())
        m_sheet->reject();
    closePreview();
    m_directory.clear();
    m_entries.clear();
    m_loading = false;
    m_error.reset();
    m_preview.reset();
    m_previewError.reset();
    m_showHidden = false;
    render();
}

} // namespace ovix
