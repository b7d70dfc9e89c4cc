#pragma once

#include "History/HistoryDatabase.h"
#include "History/HistoryStore.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ovix {

// The history store over one connection owned by one worker thread.
//
// Threads: the public operations are called on the main thread; each queues
// one job, and the worker runs the jobs one at a time in the order they were
// queued. A job's answer is posted to the main thread, so it never arrives
// before the call has returned. `onDiscardedRows` runs on the worker.
//
// Lifetime: destruction stops the queue: jobs not started yet answer
// HistoryError::closed(), then the worker closes the connection and ends,
// and the destructor joins it (it waits for the job that is running).
// The queue and its flag live in `Queue`, guarded by its mutex; the
// database is touched by the worker alone.
class SqliteHistoryStore final : public HistoryStore
{
public:
    explicit SqliteHistoryStore(std::unique_ptr<HistoryDatabase> database);
    ~SqliteHistoryStore() override;

    void record(const CommandRecord &record, Reply<void> done) override;
    void suggestions(const QString &prefix, const QUuid &profileID, const HistoryContext &context,
                     const QString &directory, int limit, bool acrossContexts,
                     Reply<QList<CommandRecord>> done) override;
    void recent(const QUuid &profileID, const HistoryContext &context, int limit,
                Reply<QList<CommandRecord>> done) override;
    void page(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
              Reply<HistoryPage> done) override;
    void take(const QList<QUuid> &ids, Reply<QList<StoredHistoryRow>> done) override;
    void restore(const QList<StoredHistoryRow> &rows, Reply<std::int64_t> done) override;
    void clear(const QUuid &profileID, Reply<void> done) override;

private:
    // A job gets the database, or none once the store is closing.
    using Job = std::function<void(HistoryDatabase *)>;

    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool closing = false;
    };

    static void run(std::shared_ptr<Queue> queue, std::unique_ptr<HistoryDatabase> database);

    template <class T, class Operation>
    void enqueue(Operation operation, Reply<T> done);

    std::shared_ptr<Queue> m_queue;
    std::thread m_worker;
};

} // namespace ovix
