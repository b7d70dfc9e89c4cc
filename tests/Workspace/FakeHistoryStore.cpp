/*
 * Implements the in-memory HistoryStore. Each call logs its name in calls, computes its result at
 * once against rows (walked newest-first where order matters), and hands it to answer. answer
 * replaces the result with the configured failure, and deliver either posts the reply to the main
 * thread or parks it in m_held until release or releaseAll. Calls that change rows skip the change
 * while failure is set, so a failing call leaves the database as it was.
 */
#include "FakeHistoryStore.h"

#include "Support/MainThread.h"

#include <algorithm>

namespace ovix::test {

// holding is read when the answer is made, so switching it later does not recall answers already
// posted; held answers queue in call order.
void FakeHistoryStore::deliver(std::function<void()> job)
{
    if (holding)
        m_held.append(std::move(job));
    else
        postToMainThread(std::move(job));
}

// The result is already computed, and the lambda keeps it by value, so a held reply shows the rows
// as they were at call time. failure overrides reads as well as writes.
template <class T>
void FakeHistoryStore::answer(Reply<T> done, Expected<T, HistoryError> result)
{
    if (failure)
        result = Unexpected(*failure);
    deliver([done = std::move(done), result = std::move(result)] { done(result); });
}

// Same path for replies without a value; record and clear pass {} as their successful result.
void FakeHistoryStore::answer(Reply<void> done, Expected<void, HistoryError> result)
{
    if (failure)
        result = Unexpected(*failure);
    deliver([done = std::move(done), result = std::move(result)] { done(result); });
}

// takeAt removes the job, so it is posted only once. Indexes count only the answers still held, so
// after release(0) the next oldest becomes index 0.
void FakeHistoryStore::release(qsizetype index)
{
    postToMainThread(m_held.takeAt(index));
}

// Always releasing index 0 posts the answers oldest first.
void FakeHistoryStore::releaseAll()
{
    while (!m_held.isEmpty())
        release(0);
}

// lastUsed is the row count before the append, so rows get 0, 1, 2 and so on, and each new row is
// newer than every earlier one. The returned reference points into rows, so it lasts only until
// rows next changes.
StoredHistoryRow &FakeHistoryStore::add(const QUuid &profileID, const QString &command,
                                        const HistoryContext &context, const QString &directory)
{
    StoredHistoryRow row;
    row.id = QUuid::createUuid();
    row.profileID = profileID;
    row.context = context;
    row.directory = directory;
    row.command = command;
    row.lastUsed = Timestamp{double(rows.size())};
    rows.append(row);
    return rows.last();
}

CommandRecord FakeHistoryStore::toRecord(const StoredHistoryRow &row)
{
    return CommandRecord{row.id,      row.profileID, row.command, row.directory, row.host,
                         row.context, row.lastUsed,  row.exitCode};
}

// Only the profile, command, context and directory are kept; the id and lastUsed are made fresh by
// add rather than taken from the record.
void FakeHistoryStore::record(const CommandRecord &record, Reply<void> done)
{
    calls.append(QStringLiteral("record"));
    if (!failure)
        add(record.profileID, record.command, record.context, record.directory);
    answer(std::move(done), {});
}

// The directory and the across-contexts flag are ignored. Prefix matches of the requested context
// come first, then those of other contexts, each group newest-first, cut to limit. For rows A
// (ctx1), B (ctx2), C (ctx1), oldest first, asking for ctx1 gives C, A, B.
void FakeHistoryStore::suggestions(const QString &prefix, const QUuid &profileID, const HistoryContext &context,
                                   const QString &, int limit, bool, Reply<QList<CommandRecord>> done)
{
    calls.append(QStringLiteral("suggestions"));
    QList<CommandRecord> same;
    QList<CommandRecord> other;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (row->profileID == profileID && row->command.startsWith(prefix))
            (row->context == context ? same : other).append(toRecord(*row));
    }
    same.append(other);
    answer<QList<CommandRecord>>(std::move(done), same.mid(0, limit));
}

void FakeHistoryStore::recent(const QUuid &profileID, const HistoryContext &context, int limit,
                              Reply<QList<CommandRecord>> done)
{
    calls.append(QStringLiteral("recent"));
    QList<CommandRecord> records;
    // The loop stops as soon as limit records are collected.
    for (auto row = rows.crbegin(); row != rows.crend() && records.size() < limit; ++row) {
        if (row->profileID == profileID && row->context == context)
            records.append(toRecord(*row));
    }
    answer<QList<CommandRecord>>(std::move(done), records);
}

// An absent profileID matches every profile, and an empty query matches every command.
void FakeHistoryStore::page(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                            Reply<HistoryPage> done)
{
    calls.append(QStringLiteral("page"));
    QList<HistoryEntry> all;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if ((profileID && row->profileID != *profileID) || !row->command.contains(query))
            continue;
        all.append(HistoryEntry{{row->id}, row->command, row->context, row->uses, row->lastUsed});
    }
    // The total counts all matches before paging, so offset 10 and limit 5 over 12 matches give 2
    // entries and a total of 12.
    answer<HistoryPage>(std::move(done), HistoryPage{all.mid(offset, limit), all.size()});
}

void FakeHistoryStore::take(const QList<QUuid> &ids, Reply<QList<StoredHistoryRow>> done)
{
    calls.append(QStringLiteral("take"));
    QList<StoredHistoryRow> taken;
    if (!failure) {
        // Walking from the end lets takeAt remove rows without shifting the indexes still to
        // visit; prepend keeps the taken rows oldest first. Ids not present are ignored.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (ids.contains(rows[i].id))
                taken.prepend(rows.takeAt(i));
        }
    }
    answer<QList<StoredHistoryRow>>(std::move(done), taken);
}

void FakeHistoryStore::restore(const QList<StoredHistoryRow> &restored, Reply<std::int64_t> done)
{
    calls.append(QStringLiteral("restore"));
    std::int64_t count = 0;
    if (!failure) {
        for (const StoredHistoryRow &row : restored) {
            // A row whose id is already present is skipped, so restoring twice adds nothing the
            // second time, and the count includes only the rows actually appended, which become
            // the newest.
            const bool present = std::any_of(rows.cbegin(), rows.cend(),
                                             [&](const StoredHistoryRow &held) { return held.id == row.id; });
            if (!present) {
                rows.append(row);
                ++count;
            }
        }
    }
    answer<std::int64_t>(std::move(done), count);
}

void FakeHistoryStore::clear(const QUuid &profileID, Reply<void> done)
{
    calls.append(QStringLiteral("clear"));
    // Removes every row of that profile and no other.
    if (!failure)
        rows.removeIf([&](const StoredHistoryRow &row) { return row.profileID == profileID; });
    answer(std::move(done), {});
}

} // namespace ovix::test
