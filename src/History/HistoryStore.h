#pragma once

#include "Models/CommandRecord.h"
#include "Models/HistoryContext.h"
#include "Models/Timestamp.h"
#include "Support/Result.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ovix {

// A failure of the history database; the text shown is description().
struct HistoryError {
    QString message; // Portuguese
    int systemError = 0; // errno when the file system refused the file (read-only, full), else 0
    QString description() const { return QStringLiteral("Histórico: ") + message; }
    // What every operation answers once the database is closed.
    static HistoryError closed() { return {QStringLiteral("Histórico fechado.")}; }
    friend bool operator==(const HistoryError &, const HistoryError &) = default;
};

// One line of the history browser: one command in one context, summed over
// folders, hosts and (without a profile) profiles.
struct HistoryEntry {
    QList<QUuid> ids;
    QString command;
    HistoryContext context = HistoryContext::local();
    std::int64_t uses = 0;
    Timestamp lastUsed;
    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

// One whole row, kept by the history browser to undo a removal.
struct StoredHistoryRow {
    QUuid id;
    QUuid profileID;
    QString host;
    HistoryContext context = HistoryContext::local();
    QString directory;
    QString command;
    Timestamp lastUsed;
    std::optional<std::int32_t> exitCode;
    std::int64_t uses = 1;
    friend bool operator==(const StoredHistoryRow &, const StoredHistoryRow &) = default;
};

// A page of the history browser with the number of groups matching its filter.
struct HistoryPage {
    QList<HistoryEntry> entries;
    std::int64_t total = 0;
};

// The command history in "history.sqlite". Each store owns one connection,
// used by one worker thread of its own, so operations run one at a time in
// the order they were asked and never block the main thread. Every answer
// comes back on the main thread, after the call has returned, also when the
// store is destroyed meanwhile (it then answers HistoryError::closed()).
class HistoryStore
{
public:
    template <class T>
    using Reply = std::function<void(Expected<T, HistoryError>)>;

    static constexpr int kMaxPage = 5000;

    virtual ~HistoryStore() = default;

    // Opens (creating when missing) the database at `path`: its folder 0700,
    // the file 0600, migrated to the current layout. `onDiscardedRows` hears,
    // from any thread, how many unreadable rows an operation skipped.
    static Expected<std::shared_ptr<HistoryStore>, HistoryError>
    open(const QString &path, std::function<void(std::int64_t)> onDiscardedRows = {});

    // Records one finished command: a new row, or one more use of the same
    // command in the same profile, context and folder.
    virtual void record(const CommandRecord &record, Reply<void> done) = 0;
    // Commands of the profile starting with `prefix` (case-sensitive); an
    // empty prefix gives the recent ones. Limit clamped to 1...500.
    virtual void suggestions(const QString &prefix, const QUuid &profileID, const HistoryContext &context,
                             const QString &directory, int limit, bool acrossContexts,
                             Reply<QList<CommandRecord>> done) = 0;
    // The newest commands of one profile in one context, newest first.
    virtual void recent(const QUuid &profileID, const HistoryContext &context, int limit,
                        Reply<QList<CommandRecord>> done) = 0;
    // One page of grouped entries and the number of groups, read together.
    virtual void page(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                      Reply<HistoryPage> done) = 0;
    // Reads the rows of `ids`, deletes them in one transaction, answers them.
    virtual void take(const QList<QUuid> &ids, Reply<QList<StoredHistoryRow>> done) = 0;
    // Puts taken rows back; answers how many went in.
    virtual void restore(const QList<StoredHistoryRow> &rows, Reply<std::int64_t> done) = 0;
    // Deletes every row of one profile.
    virtual void clear(const QUuid &profileID, Reply<void> done) = 0;

    // Records commands still running when their tab closes, synchronously on
    // the calling thread, over a connection of its own to `path` (never
    // creating the file), in one immediate transaction.
    static Expected<void, HistoryError> recordSynchronously(const QList<CommandRecord> &records,
                                                            const QString &path);
};

} // namespace ovix
