/*
 * Holds the state the history browser shows and carries out its edits through Workspace. Entries
 * are read in pages through the loadPage function object. Each reload takes a new generation
 * number, and page answers carrying an older number are dropped, so only the latest filter's
 * result lands. pin updates the pin message, while remove, restore and clear update the removal
 * banner state and finish with a reload; remove also pushes a HistoryRemovalCommand so the undo
 * stack can restore or repeat the removal. Every asynchronous answer holds the model by QPointer
 * and returns without calling Done once the model is gone.
 */
#include "UI/History/AutocompleteHistoryModel.h"

#include "History/CustomCompletionStore.h"
#include "Workspace/Workspace.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <memory>

namespace ovix {

namespace {

const QString kRemovalActionName = QStringLiteral("Remover do histórico");

QList<QUuid> rowIDs(const QList<StoredHistoryRow> &rows)
{
    // Flattens the rows into their ids, in the same order, for Workspace::removeHistory.
    QList<QUuid> ids;
    ids.reserve(rows.size());
    for (const StoredHistoryRow &row : rows)
        ids.append(row.id);
    return ids;
}

void finishOperation(const AutocompleteHistoryModel::Done &done)
{
    // A Done may be empty, in which case nothing is called.
    if (done)
        done();
}

} // namespace

// One removal on the window's undo stack. Its first redo is the removal the
// model has just made; each later redo takes the rows out again and keeps
// what it took, so the next undo puts back exactly those rows (a restore may
// have merged a row recorded meanwhile into one of them).
class HistoryRemovalCommand final : public QUndoCommand
{
public:
    HistoryRemovalCommand(AutocompleteHistoryModel &model, QList<StoredHistoryRow> rows, int commandCount)
        : QUndoCommand(kRemovalActionName)
        , m_model(&model)
        , m_state(std::make_shared<State>(State{std::move(rows), commandCount}))
    {
    }

    void undo() override
    {
        if (m_model)
            m_model->restore({m_state->rows, m_state->commandCount});
    }

    void redo() override
    {
        // QUndoStack::push calls redo at once, but by then the removal has already happened, so
        // that first call only clears the flag.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        if (!m_model)
            return;
        // The answer may come after the stack dropped this command.
        QPointer<AutocompleteHistoryModel> model = m_model;
        // The state is shared with the answer, so the rows it records reach this command's next
        // undo even though the answer arrives later.
        std::shared_ptr<State> state = m_state;
        m_model->m_workspace.removeHistory(rowIDs(state->rows),
                                           [model, state](std::optional<QList<StoredHistoryRow>> rows) {
                                               // A failed or empty second removal leaves the
                                               // recorded rows as they were, so undo still restores
                                               // the earlier set.
                                               if (!model || !rows || rows->isEmpty())
                                                   return;
                                               state->rows = *rows;
                                               // The count is recomputed because the rows taken now
                                               // may differ from the first removal.
                                               state->commandCount = AutocompleteHistoryModel::commandCount(*rows);
                                               model->removedAgain(*rows);
                                           });
    }

private:
    struct State {
        QList<StoredHistoryRow> rows;
        int commandCount;
    };
    QPointer<AutocompleteHistoryModel> m_model;
    std::shared_ptr<State> m_state;
    bool m_pushed = true;
};

// One reload under way: its ticket, the filter it read once, and the pages
// gathered so far.
struct AutocompleteHistoryModel::Load {
    // Equals m_generation at the time of the reload; an answer is used only while the two still
    // match.
    std::uint64_t ticket;
    std::optional<QUuid> profileID;
    QString query;
    // How many entries the reload wants in total, read once from m_goal.
    int goal;
    int offset = 0;
    int limit = 0;
    QList<HistoryEntry> entries;
    // First ids of the entries already taken, used to skip repeats across pages.
    QSet<QUuid> ids;
    Done done;
};

QString AutocompleteHistoryModel::Removal::message() const
{
    // Example: a count of 1 gives the singular text, and 3 gives "3 comandos removidos."
    if (commandCount == 1)
        return QStringLiteral("1 comando removido.");
    return QString::number(commandCount) + QStringLiteral(" comandos removidos.");
}

AutocompleteHistoryModel::AutocompleteHistoryModel(Workspace &workspace, CustomCompletionStore &completions,
                                                   QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_completions(completions)
{
    QPointer<Workspace> weak(&workspace);
    loadPage = [weak](const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                      std::function<void(std::optional<HistoryPage>)> answer) {
        // With the workspace gone, the answer is nullopt and arrives synchronously, which loadNext
        // and showMore treat as a failed page.
        if (!weak) {
            answer(std::nullopt);
            return;
        }
        weak->historyEntries(profileID, query, limit, offset, std::move(answer));
    };
}

void AutocompleteHistoryModel::setProfileID(const std::optional<QUuid> &profileID)
{
    if (m_profileID == profileID)
        return;
    // A new filter starts again from one page, dropping any goal raised by showMore.
    m_goal = kPageSize;
    assign(m_profileID, profileID, &AutocompleteHistoryModel::profileIDChanged);
}

void AutocompleteHistoryModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_goal = kPageSize;
    assign(m_query, query, &AutocompleteHistoryModel::queryChanged);
}

void AutocompleteHistoryModel::requestSearchFocus()
{
    // The counter changes on each call, so repeated requests each emit a change.
    ++m_searchFocusRequest;
    emit searchFocusRequestChanged();
}

// --- paging ---

void AutocompleteHistoryModel::reload(Done done)
{
    auto load = std::make_shared<Load>();
    // Incrementing the generation makes every load and show-more still in flight stale.
    load->ticket = ++m_generation;
    load->profileID = m_profileID;
    load->query = m_query;
    load->goal = m_goal;
    // Example: with a goal of 250 and a page cap of 100, pages of 100, 100 and 50 are requested at
    // offsets 0, 100 and 200.
    load->limit = std::min(m_goal, HistoryStore::kMaxPage);
    load->done = std::move(done);
    loadNext(std::move(load));
}

void AutocompleteHistoryModel::loadNext(std::shared_ptr<Load> load)
{
    QPointer<AutocompleteHistoryModel> weak(this);
    loadPage(load->profileID, load->query, load->limit, load->offset,
             [weak, load](std::optional<HistoryPage> page) {
                 if (!weak)
                     return;
                 AutocompleteHistoryModel &model = *weak;
                 // A stale or failed page ends the load with only Done; the shown entries, total
                 // and hasLoaded stay as before, and the pages gathered so far are discarded.
                 if (model.m_generation != load->ticket || !page) {
                     finishOperation(load->done);
                     return;
                 }
                 // Commands recorded between two pages push entries down:
                 // one already taken may come again at the top of the next.
                 for (HistoryEntry &entry : page->entries) {
                     const QUuid id = entry.ids.value(0);
                     if (load->ids.contains(id))
                         continue;
                     load->ids.insert(id);
                     load->entries.append(std::move(entry));
                 }
                 // Counts what was requested, not what came back, and uses 64 bits so offset plus
                 // limit cannot overflow int.
                 const std::int64_t loaded = std::int64_t(load->offset) + load->limit;
                 // Stops once the goal is met or the store's total is reached.
                 if (loaded < load->goal && loaded < page->total) {
                     load->offset = int(loaded);
                     load->limit = std::min(load->goal - int(loaded), HistoryStore::kMaxPage);
                     model.loadNext(load);
                     return;
                 }
                 model.m_nextOffset = loaded;
                 model.assign(model.m_entries, load->entries, &AutocompleteHistoryModel::entriesChanged);
                 model.assign(model.m_total, page->total, &AutocompleteHistoryModel::totalChanged);
                 // hasLoaded is set after entries and total, so a listener that reacts to it reads
                 // the new values.
                 model.assign(model.m_hasLoaded, true, &AutocompleteHistoryModel::hasLoadedChanged);
                 finishOperation(load->done);
             });
}

void AutocompleteHistoryModel::showMore(Done done)
{
    // Nothing is fetched before the first load, when every entry has already been read, or while
    // another show-more is running; Done still runs.
    if (!m_hasLoaded || m_nextOffset >= m_total || m_isLoadingMore) {
        finishOperation(done);
        return;
    }
    assign(m_isLoadingMore, true, &AutocompleteHistoryModel::isLoadingMoreChanged);
    // The generation is read but not advanced: a reload started meanwhile makes this answer stale,
    // and the loading flag is cleared either way.
    const std::uint64_t ticket = m_generation;
    const std::int64_t start = m_nextOffset;
    QPointer<AutocompleteHistoryModel> weak(this);
    // The offset is clamped to INT_MAX because loadPage takes an int.
    loadPage(m_profileID, m_query, kPageSize, int(std::min<std::int64_t>(start, INT_MAX)),
             [weak, ticket, start, done = std::move(done)](std::optional<HistoryPage> page) {
                 if (!weak)
                     return;
                 AutocompleteHistoryModel &model = *weak;
                 if (model.m_generation == ticket && page) {
                     // Entries already shown are matched by first id and not added twice, since
                     // commands recorded meanwhile shift later pages.
                     QSet<QUuid> loaded;
                     for (const HistoryEntry &entry : std::as_const(model.m_entries))
                         loaded.insert(entry.ids.value(0));
                     QList<HistoryEntry> entries = model.m_entries;
                     for (const HistoryEntry &entry : std::as_const(page->entries)) {
                         if (!loaded.contains(entry.ids.value(0)))
                             entries.append(entry);
                     }
                     model.m_nextOffset = start + kPageSize;
                     // Raising the goal makes later reloads, after a removal or restore, fetch as
                     // many entries as are shown now. Example: with a page size of 50 and a start
                     // of 50, the goal becomes 100.
                     model.m_goal = int(std::min<std::int64_t>(start + kPageSize, INT_MAX));
                     model.assign(model.m_entries, entries, &AutocompleteHistoryModel::entriesChanged);
                     model.assign(model.m_total, page->total, &AutocompleteHistoryModel::totalChanged);
                 }
                 model.assign(model.m_isLoadingMore, false, &AutocompleteHistoryModel::isLoadingMoreChanged);
                 finishOperation(done);
             });
}

// --- edits ---

QList<HistoryEntry> AutocompleteHistoryModel::entries(const QSet<QUuid> &ids) const
{
    QList<HistoryEntry> found;
    for (const HistoryEntry &entry : m_entries) {
        // Only the first id of each entry is matched, and the result keeps the display order.
        if (ids.contains(entry.ids.value(0)))
            found.append(entry);
    }
    return found;
}

QString AutocompleteHistoryModel::pinSummary(int added, int skipped)
{
    // When nothing was added or skipped, the result is an empty string, which the list treats as
    // no message.
    if (added == 0 && skipped == 0)
        return QString();
    if (added == 0) {
        return skipped == 1 ? QStringLiteral("Esse comando já está nos comandos manuais ou tem mais de uma linha.")
                            : QStringLiteral("Esses comandos já estão nos comandos manuais ou têm mais de uma linha.");
    }
    if (skipped == 0) {
        return added == 1 ? QStringLiteral("1 comando fixado nos comandos manuais.")
                          : QString::number(added) + QStringLiteral(" comandos fixados nos comandos manuais.");
    }
    return QString::number(added) + QStringLiteral(" fixado(s) nos comandos manuais; ") + QString::number(skipped)
        + QStringLiteral(" já estavam lá ou têm mais de uma linha.");
}

int AutocompleteHistoryModel::commandCount(const QList<StoredHistoryRow> &rows)
{
    QSet<QString> distinct;
    for (const StoredHistoryRow &row : rows)
        distinct.insert(row.context.storageKey() + QChar(0) + row.command);
    return int(distinct.size());
}

void AutocompleteHistoryModel::pin(const QSet<QUuid> &ids)
{
    QStringList commands;
    for (const HistoryEntry &entry : entries(ids))
        commands.append(entry.command);
    const auto [added, skipped] = m_completions.addMissing(commands);
    // The removal banner is dropped so the list, which shows a pin message only when no removal is
    // pending, can show this outcome.
    assign(m_lastRemoval, std::optional<Removal>(), &AutocompleteHistoryModel::lastRemovalChanged);
    assign(m_pinMessage, std::optional<QString>(pinSummary(added, skipped)),
           &AutocompleteHistoryModel::pinMessageChanged);
    m_workspace.refreshSuggestions();
}

void AutocompleteHistoryModel::remove(const QSet<QUuid> &ids, QUndoStack *undoStack, Done done)
{
    const QList<HistoryEntry> chosen = entries(ids);
    QList<QUuid> rows;
    for (const HistoryEntry &entry : chosen)
        rows.append(entry.ids);
    // The banner counts the entries chosen, not the stored rows.
    const int count = int(chosen.size());
    QPointer<AutocompleteHistoryModel> weak(this);
    QPointer<QUndoStack> stack(undoStack);
    m_workspace.removeHistory(rows, [weak, stack, count,
                                     done = std::move(done)](std::optional<QList<StoredHistoryRow>> taken) {
        if (!weak)
            return;
        // A failed or empty removal changes nothing and pushes no undo command.
        if (!taken || taken->isEmpty()) {
            finishOperation(done);
            return;
        }
        AutocompleteHistoryModel &model = *weak;
        model.assign(model.m_pinMessage, std::optional<QString>(), &AutocompleteHistoryModel::pinMessageChanged);
        model.assign(model.m_lastRemoval, std::optional<Removal>(Removal{*taken, count}),
                     &AutocompleteHistoryModel::lastRemovalChanged);
        // Without a live stack nothing is pushed, but the banner still holds the removal for
        // restore; when pushed, the push's redo does nothing because of m_pushed.
        if (stack)
            stack->push(new HistoryRemovalCommand(model, *taken, count));
        model.reload(done);
    });
}

void AutocompleteHistoryModel::removedAgain(const QList<StoredHistoryRow> &rows)
{
    assign(m_pinMessage, std::optional<QString>(), &AutocompleteHistoryModel::pinMessageChanged);
    // Called when a redo removes rows again; the banner then shows those rows and their own
    // command count.
    assign(m_lastRemoval, std::optional<Removal>(Removal{rows, commandCount(rows)}),
           &AutocompleteHistoryModel::lastRemovalChanged);
    reload();
}

void AutocompleteHistoryModel::restore(const Removal &removal, Done done)
{
    QPointer<AutocompleteHistoryModel> weak(this);
    m_workspace.restoreHistory(removal.rows, [weak, removal, done = std::move(done)](bool restored) {
        if (!weak)
            return;
        if (!restored) {
            finishOperation(done);
            return;
        }
        AutocompleteHistoryModel &model = *weak;
        // The banner is cleared only if it still shows this same removal, so a newer removal's
        // banner stays.
        if (model.m_lastRemoval == removal)
            model.assign(model.m_lastRemoval, std::optional<Removal>(), &AutocompleteHistoryModel::lastRemovalChanged);
        model.reload(done);
    });
}

void AutocompleteHistoryModel::clear(Done done)
{
    // All profiles at once are never cleared from here.
    if (!m_profileID || !m_workspace.historyStore()) {
        finishOperation(done);
        return;
    }
    QPointer<AutocompleteHistoryModel> weak(this);
    m_workspace.clearHistoryAndWait(*m_profileID, [weak, done = std::move(done)](bool cleared) {
        if (!weak)
            return;
        if (!cleared) {
            finishOperation(done);
            return;
        }
        AutocompleteHistoryModel &model = *weak;
        // A successful clear drops both the pin outcome and the removal banner before reloading.
        model.assign(model.m_pinMessage, std::optional<QString>(), &AutocompleteHistoryModel::pinMessageChanged);
        model.assign(model.m_lastRemoval, std::optional<Removal>(), &AutocompleteHistoryModel::lastRemovalChanged);
        model.reload(done);
    });
}

} // namespace ovix
