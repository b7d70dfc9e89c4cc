// The workspace's side of the command history: each tab's recent commands,
// the history list's pages, removal with undo, clearing and deleting a
// profile's history, the inline suggestion and walking the history.
//
// Main thread only. Every store answer arrives later on the main thread; a
// continuation holds the workspace and the tab weakly and gives up when its
// task was cancelled or what it asked about has changed meanwhile.

#include "Workspace/Workspace.h"

#include "History/CustomCompletionStore.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/TerminalTab.h"

#include <QPointer>

namespace ovix {

namespace {

// Drops a task's entry once it has ended, unless a newer task took its place.
void forgetEndedTask(QHash<QUuid, WorkspaceTaskHandle> &tasks, const QUuid &tabID, const WorkspaceTaskHandle &task)
{
    // Compared by handle: if a newer task replaced this one for the tab, the newer entry stays.
    if (tasks.value(tabID) == task)
        tasks.remove(tabID);
}

// Clears one profile's rows; on success that profile's tabs lose their
// recent commands, suggestion and place in the history. No reload follows.
void finishClearing(const QPointer<Workspace> &workspace, const std::shared_ptr<HistoryStore> &store,
                    const QUuid &profileID, std::function<void(bool)> done)
{
    // done is optional; it gets false when the workspace is gone or the clear failed, and true
    // only after the tabs were reset.
    store->clear(profileID, [workspace, store, profileID, done = std::move(done)](Expected<void, HistoryError> result) {
        if (!workspace) {
            if (done)
                done(false);
            return;
        }
        if (!result) {
            workspace->postHistoryFailure(result.error());
            if (done)
                done(false);
            return;
        }
        // Only tabs of the cleared profile reset; tabs of other profiles keep their history.
        for (TerminalTab *tab : workspace->tabs()) {
            if (tab->profileID() != profileID)
                continue;
            tab->setHistory({});
            tab->clearSuggestion();
            tab->historyIndex.reset();
        }
        if (done)
            done(true);
    });
}

// The commands the history keys walk: the tab's own profile and the
// session's current context, newest first.
QList<CommandRecord> walkableHistory(const TerminalTab &tab)
{
    // Only records from the tab's own profile and the session's current context are kept, in the
    // order tab.history() holds them.
    const HistoryContext &context = tab.session().historyContext();
    QList<CommandRecord> records;
    for (const CommandRecord &record : tab.history()) {
        if (record.profileID == tab.profileID() && record.context == context)
            records.append(record);
    }
    return records;
}

} // namespace

// --- history ---

void Workspace::reloadHistory(TerminalTab &tab)
{
    // An earlier load for this tab is cancelled first, so only the newest request can set its
    // history.
    cancelTask(m_historyTasks, tab.id());
    if (!m_historyStore)
        return;
    const QUuid tabID = tab.id();
    const QUuid profileID = tab.profileID();
    // Profile and context are copied now so the answer can be compared with the tab as it is when
    // the answer arrives.
    const HistoryContext context = tab.session().historyContext();
    auto task = std::make_shared<WorkspaceTask>();
    m_historyTasks.insert(tabID, task);

    QPointer<Workspace> weak(this);
    QPointer<TerminalTab> weakTab(&tab);
    loadRecentHistory(*m_historyStore, profileID, context,
                      [weak, weakTab, task, tabID, profileID, context](Expected<QList<CommandRecord>, HistoryError> result) {
                          // A cancelled task returns before touching m_historyTasks, so it cannot
                          // remove the entry of the load that replaced it.
                          if (task->isCancelled())
                              return;
                          if (weak)
                              forgetEndedTask(weak->m_historyTasks, tabID, task);
                          if (!result) {
                              if (weak) {
                                  // The failure notice names the tab only while the workspace
                                  // still holds it.
                                  const bool tabHere = weakTab && weak->holds(weakTab.data());
                                  weak->postHistoryFailure(result.error(), Notice::Severity::warning,
                                                           tabHere ? std::optional<QUuid>(tabID) : std::nullopt);
                              }
                              return;
                          }
                          // A result for another profile or context would show the wrong commands.
                          if (!weakTab || weakTab->profileID() != profileID
                              || weakTab->session().historyContext() != context)
                              return;
                          weakTab->setHistory(std::move(*result));
                      });
}

void Workspace::historyEntries(const std::optional<QUuid> &profileID, const QString &query, int limit, int offset,
                               std::function<void(std::optional<HistoryPage>)> done)
{
    // done is called exactly once on every path: nullopt with no store or on a failed page,
    // otherwise with the page.
    if (!m_historyStore) {
        done(std::nullopt);
        return;
    }
    QPointer<Workspace> weak(this);
    m_historyStore->page(profileID, query, limit, offset,
                         [weak, done = std::move(done)](Expected<HistoryPage, HistoryError> result) {
                             if (!result) {
                                 if (weak)
                                     weak->postHistoryFailure(result.error());
                                 done(std::nullopt);
                                 return;
                             }
                             done(std::move(*result));
                         });
}

void Workspace::removeHistory(const QList<QUuid> &ids,
                              std::function<void(std::optional<QList<StoredHistoryRow>>)> done)
{
    // With no store or an empty id list, done gets nullopt and nothing is asked of the store.
    if (!m_historyStore || ids.isEmpty()) {
        done(std::nullopt);
        return;
    }
    // The nullopt argument cancels history loads and suggestion lookups on every tab, so none
    // lands with rows about to change.
    cancelHistoryWork(std::nullopt);
    QPointer<Workspace> weak(this);
    m_historyStore->take(ids, [weak, done = std::move(done)](Expected<QList<StoredHistoryRow>, HistoryError> result) {
        if (!result) {
            if (weak)
                weak->postHistoryFailure(result.error());
            done(std::nullopt);
            return;
        }
        // On success every tab reloads; the rows taken go to done, and passing them to
        // restoreHistory puts them back as undo.
        if (weak)
            weak->refreshHistoryConsumers();
        done(std::move(*result));
    });
}

void Workspace::restoreHistory(const QList<StoredHistoryRow> &rows, std::function<void(bool)> done)
{
    // The same shape as removeHistory: no store or no rows gives false at once, and success
    // refreshes every tab.
    if (!m_historyStore || rows.isEmpty()) {
        done(false);
        return;
    }
    cancelHistoryWork(std::nullopt);
    QPointer<Workspace> weak(this);
    m_historyStore->restore(rows, [weak, done = std::move(done)](Expected<std::int64_t, HistoryError> result) {
        if (!result) {
            if (weak)
                weak->postHistoryFailure(result.error());
            done(false);
            return;
        }
        if (weak)
            weak->refreshHistoryConsumers();
        done(true);
    });
}

void Workspace::clearHistory(const QUuid &profileID)
{
    if (!m_historyStore)
        return;
    // Only tabs of this profile have their work cancelled; tabs of other profiles keep loading.
    cancelHistoryWork(profileID);
    finishClearing(QPointer<Workspace>(this), m_historyStore, profileID, {});
}

void Workspace::clearHistoryAndWait(const QUuid &profileID, std::function<void(bool)> done)
{
    if (!m_historyStore) {
        done(false);
        return;
    }
    cancelHistoryWork(profileID);
    // Same as clearHistory, with done told whether the clear went through.
    finishClearing(QPointer<Workspace>(this), m_historyStore, profileID, std::move(done));
}

void Workspace::cancelHistoryWork(const std::optional<QUuid> &profileID)
{
    for (const auto &tab : m_tabs) {
        // A profile id limits cancelling to that profile's tabs; nullopt cancels on every tab.
        if (profileID && tab->profileID() != *profileID)
            continue;
        cancelTask(m_historyTasks, tab->id());
        cancelTask(m_suggestionTasks, tab->id());
    }
}

void Workspace::refreshHistoryConsumers()
{
    // Every tab drops its suggestion and walk position and reloads; then the selected tab asks for
    // a new suggestion.
    for (TerminalTab *tab : tabs()) {
        tab->clearSuggestion();
        tab->historyIndex.reset();
        reloadHistory(*tab);
    }
    refreshSuggestions();
}

void Workspace::deleteHistory(const QUuid &deletedProfileID)
{
    if (!m_historyStore)
        return;
    auto task = std::make_shared<WorkspaceTask>();
    // The task is kept under the deleted profile's id until the store answers.
    m_profileHistoryDeletions.insert(deletedProfileID, task);
    // The store is held by the answer, so the rows go even when the window
    // closes first.
    QPointer<Workspace> weak(this);
    std::shared_ptr<HistoryStore> store = m_historyStore;
    store->clear(deletedProfileID, [weak, store, task, deletedProfileID](Expected<void, HistoryError> result) {
        if (!weak)
            return;
        // A failed clear posts a critical notice; the entry is forgotten either way, unless a
        // newer deletion replaced it.
        if (!result) {
            weak->post(QStringLiteral("Perfil removido, mas o histórico dele não pôde ser apagado. ")
                           + result.error().description(),
                       Notice::Severity::critical, Notice::Source::history);
        }
        forgetEndedTask(weak->m_profileHistoryDeletions, deletedProfileID, task);
    });
}

// --- inline suggestion and walking the history ---

void Workspace::refreshSuggestions()
{
    TerminalTab *tab = selectedTab();
    if (!tab)
        return;
    // The earlier lookup is cancelled on every call, whether or not a new one starts.
    cancelTask(m_suggestionTasks, tab->id());
    scheduleSave();

    const QString draft = tab->draft();
    const TerminalSession &session = tab->session();
    // A suggestion is looked for only in terminal mode, at a prompt, with text in the bar;
    // otherwise it is cleared at the end.
    if (tab->mode() == ComposerMode::terminal && session.presentation() == TerminalPresentation::prompt
        && !draft.isEmpty()) {
        if (customCompletions) {
            // A custom completion wins and is shown at once, without asking the history store.
            if (const std::optional<QString> match = customCompletions->bestMatch(draft)) {
                SuggestionTracker tracker = tab->suggestionTracker();
                tracker.show(*match, draft);
                tab->setSuggestionTracker(tracker);
                return;
            }
        }
        if (m_historyStore) {
            SuggestionTracker tracker = tab->suggestionTracker();
            // No ticket means the tracker needs no new lookup for this draft, so none is
            // scheduled.
            const std::optional<SuggestionTracker::Ticket> ticket = tracker.draftChanged(draft);
            tab->setSuggestionTracker(tracker);
            if (!ticket)
                return;
            const SuggestionQuery query{draft, tab->profileID(), session.historyContext(), session.workingDirectory()};
            const QUuid tabID = tab->id();
            auto task = std::make_shared<WorkspaceTask>();
            m_suggestionTasks.insert(tabID, task);

            QPointer<Workspace> weak(this);
            QPointer<TerminalTab> weakTab(tab);
            const auto answer = [weak, weakTab, task, tabID, query,
                                 ticket = *ticket](Expected<QList<CommandRecord>, HistoryError> result) {
                if (task->isCancelled())
                    return;
                if (weak)
                    forgetEndedTask(weak->m_suggestionTasks, tabID, task);
                if (!result) {
                    if (weak)
                        weak->postHistoryFailure(result.error(), Notice::Severity::warning, tabID);
                    return;
                }
                // Only the tab the user still looks at, asked from the same place.
                if (!weak || !weakTab || weak->selectedTab() != weakTab.data()
                    || weakTab->mode() != ComposerMode::terminal || weakTab->profileID() != query.profileID
                    || weakTab->session().historyContext() != query.context
                    || weakTab->session().workingDirectory() != query.directory)
                    return;
                std::optional<QString> pick;
                // The first record in the store's order that extends the typed prefix becomes the
                // suggestion; none found gives nullopt.
                for (const CommandRecord &record : std::as_const(*result)) {
                    if (SuggestionTracker::extends(record.command, query.prefix)) {
                        pick = record.command;
                        break;
                    }
                }
                SuggestionTracker tracker = weakTab->suggestionTracker();
                // The ticket and the current draft go to the tracker, which decides whether the
                // answer still fits what is typed now.
                tracker.deliver(pick, ticket, weakTab->draft());
                weakTab->setSuggestionTracker(tracker);
            };
            // Typing fast re-arms the pause, so only the last draft reaches the store.
            task->setTimer(Clock::current().schedule(suggestionDebounce, this, [weak, weakTab, task, query, answer] {
                // Zero marks the timer as fired before the lookup starts.
                task->setTimer(0);
                if (task->isCancelled() || !weak || !weakTab || !weak->m_historyStore)
                    return;
                weak->lookupSuggestions(*weak->m_historyStore, query, answer);
            }));
            return;
        }
    }
    // Also reached when no custom completion matched and there is no history store.
    tab->clearSuggestion();
}

void Workspace::acceptSuggestion()
{
    TerminalTab *tab = selectedTab();
    if (!tab || tab->mode() != ComposerMode::terminal || tab->suggestion().isEmpty())
        return;
    // The whole suggested command replaces the draft; the walk position is left as it was.
    tab->setDraft(tab->suggestionTracker().suggestion->command);
    tab->clearSuggestion();
    scheduleSave();
}

void Workspace::previousHistory()
{
    TerminalTab *tab = selectedTab();
    if (!tab || tab->mode() == ComposerMode::assistant)
        return;
    const QList<CommandRecord> records = walkableHistory(*tab);
    if (records.isEmpty())
        return;
    // The draft is saved only on the first step, so nextHistory can bring it back after any number
    // of steps.
    if (!tab->historyIndex)
        tab->draftBeforeHistory = tab->draft();
    // Index 0 is the newest record; each step goes one older and stops at the oldest. With three
    // records the steps give 0, 1, 2, 2.
    const int position = std::min(tab->historyIndex ? *tab->historyIndex + 1 : 0, int(records.size()) - 1);
    tab->historyIndex = position;
    tab->setDraft(records[position].command);
    tab->clearSuggestion();
}

void Workspace::nextHistory()
{
    TerminalTab *tab = selectedTab();
    if (!tab || tab->mode() == ComposerMode::assistant || !tab->historyIndex)
        return;
    const QList<CommandRecord> records = walkableHistory(*tab);
    const int position = *tab->historyIndex;
    // Moves one step newer. At index 0, or when the list has shrunk below the index, the walk ends
    // and the saved draft returns. With three records, index 2 goes to 1, and index 0 restores the
    // draft.
    if (position > 0 && records.size() >= position) {
        tab->historyIndex = position - 1;
        tab->setDraft(records[position - 1].command);
    } else {
        tab->historyIndex.reset();
        tab->setDraft(tab->draftBeforeHistory);
    }
    tab->clearSuggestion();
}

} // namespace ovix
