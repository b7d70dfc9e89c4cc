#pragma once

#include "History/HistoryStore.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace ovix::test {

// An in-memory history for workspace tests. Like the real store it answers
// every call later, on the main thread; it can be told to fail every call
// or to hold its answers until the test releases them, in any order.
// Results are taken when a call is made, so a held answer is what the
// database held then.
class FakeHistoryStore final : public HistoryStore
{
public:
    // The database: oldest first, so the newest row is the last.
    QList<StoredHistoryRow> rows;
    // When set, every call answers this error and changes nothing.
    std::optional<HistoryError> failure;
    // When set, answers wait in held() until released.
    bool holding = false;
    // The name of every call, in the order made ("recent", "take", ...).
    QStringList calls;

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

    qsizetype heldCount() const { return m_held.size(); }
    // Posts the held answer at `index` (0: the oldest held).
    void release(qsizetype index);
    // Posts every held answer, oldest first.
    void releaseAll();

    // A row of `profileID` in `context`, appended as the newest.
    StoredHistoryRow &add(const QUuid &profileID, const QString &command,
                          const HistoryContext &context = HistoryContext::local(),
                          const QString &directory = QStringLiteral("/tmp"));
    static CommandRecord toRecord(const StoredHistoryRow &row);

private:
    template <class T>
    void answer(Reply<T> done, Expected<T, HistoryError> result);
    void answer(Reply<void> done, Expected<void, HistoryError> result);
    void deliver(std::function<void()> job);

    QList<std::function<void()>> m_held;
};

} // namespace ovix::test
