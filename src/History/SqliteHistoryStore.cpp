/*
 * Runs every history operation on a single worker thread that alone holds the HistoryDatabase.
 * Each public call wraps its database call through enqueue into a Job and pushes it onto the
 * shared Queue; run takes jobs in order, and each job posts its result to the main thread. Both
 * the store and the worker hold the Queue through shared_ptr, so a detached worker keeps a valid
 * queue after the store is gone. Once closing is set, jobs still queued run with a null database
 * and answer HistoryError::closed().
 */
#include "History/SqliteHistoryStore.h"

#include "Support/MainThread.h"

#include <utility>

namespace ovix {

SqliteHistoryStore::SqliteHistoryStore(std::unique_ptr<HistoryDatabase> database)
    : m_queue(std::make_shared<Queue>())
    , m_worker(&SqliteHistoryStore::run, m_queue, std::move(database))
{
}

SqliteHistoryStore::~SqliteHistoryStore()
{
    {
        std::lock_guard lock(m_queue->mutex);
        // Set under the mutex so the worker's wait predicate cannot miss it.
        m_queue->closing = true;
    }
    m_queue->wake.notify_one();
    // The last reference can go inside a job on the worker itself (a reply
    // that kept the store and was never delivered): it cannot join itself,
    // and it ends on its own once the queue is empty.
    if (m_worker.get_id() == std::this_thread::get_id())
        m_worker.detach();
    else
        m_worker.join();
}

void SqliteHistoryStore::run(std::shared_ptr<Queue> queue, std::unique_ptr<HistoryDatabase> database)
{
    for (;;) {
        Job job;
        bool closing = false;
        {
            std::unique_lock lock(queue->mutex);
            // The predicate covers spurious wakeups and a notify sent before the worker began
            // waiting.
            queue->wake.wait(lock, [&] { return queue->closing || !queue->jobs.empty(); });
            // The loop ends only on an empty queue, so closing still drains it: with three jobs
            // queued at destruction, each runs with a null database and answers closed, then the
            // worker exits.
            if (queue->jobs.empty())
                break;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            // Read under the same lock as the pop, so each job sees the flag as it stood when
            // taken.
            closing = queue->closing;
        }
        // The job runs outside the lock, so the main thread can keep queueing while it works.
        job(closing ? nullptr : database.get());
    }
    // Closed on the thread that used it.
    database.reset();
}

template <class T, class Operation>
void SqliteHistoryStore::enqueue(Operation operation, Reply<T> done)
{
    // Mutable so operation and done can be moved from inside the call.
    Job job = [operation = std::move(operation), done = std::move(done)](HistoryDatabase *database) mutable {
        Expected<T, HistoryError> result = database ? operation(*database)
                                                    : Expected<T, HistoryError>(Unexpected(HistoryError::closed()));
        postToMainThread([done = std::move(done), result = std::move(result)]() mutable {
            // An empty Reply is allowed; the result is then dropped on the main thread.
            if (done)
                done(std::move(result));
        });
    };
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

void SqliteHistoryStore::record(const CommandRecord &record, Reply<void> done)
{
    // The record is captured by copy because the job runs after this call has returned; the [=]
    // captures below copy their arguments for the same reason.
    enqueue<void>([record](HistoryDatabase &database) { return database.record(record); }, std::move(done));
}

void SqliteHistoryStore::suggestions(const QString &prefix, const QUuid &profileID, const HistoryContext &context,
                                     const QString &directory, int limit, bool acrossContexts,
                                     Reply<QList<CommandRecord>> done)
{
    enqueue<QList<CommandRecord>>(
        [=](HistoryDatabase &database) {
            return database.suggestions(prefix, profileID, context, directory, limit, acrossContexts);
        },
        std::move(done));
}

void SqliteHistoryStore::recent(const QUuid &profileID, const HistoryContext &context, int limit,
                                Reply<QList<CommandRecord>> done)
{
    enqueue<QList<CommandRecord>>(
        [=](HistoryDatabase &database) { return database.recent(profileID, context, limit); }, std::move(done));
}

void SqliteHistoryStore::page(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                              Reply<HistoryPage> done)
{
    enqueue<HistoryPage>(
        [=](HistoryDatabase &database) -> Expected<HistoryPage, HistoryError> {
            // Both queries run inside one job, so no other job of this store changes the data
            // between the page and its total.
            auto entries = database.entries(profileID, query, limit, offset);
            if (!entries)
                return Unexpected(entries.error());
            auto total = database.entryCount(profileID, query);
            if (!total)
                return Unexpected(total.error());
            return HistoryPage{std::move(*entries), *total};
        },
        std::move(done));
}

void SqliteHistoryStore::take(const QList<QUuid> &ids, Reply<QList<StoredHistoryRow>> done)
{
    enqueue<QList<StoredHistoryRow>>([ids](HistoryDatabase &database) { return database.take(ids); },
                                     std::move(done));
}

void SqliteHistoryStore::restore(const QList<StoredHistoryRow> &rows, Reply<std::int64_t> done)
{
    enqueue<std::int64_t>([rows](HistoryDatabase &database) { return database.restore(rows); }, std::move(done));
}

void SqliteHistoryStore::clear(const QUuid &profileID, Reply<void> done)
{
    enqueue<void>([profileID](HistoryDatabase &database) { return database.clear(profileID); }, std::move(done));
}

} // namespace ovix
