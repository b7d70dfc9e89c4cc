#pragma once

#include "History/HistoryStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QUndoStack;

namespace ovix {

class CustomCompletionStore;
class Workspace;

// The page model of the history browser: the profile filter and search
// text, the entries loaded page by page through the window's workspace,
// and the edits (pin to the manual commands, remove with undo, clear a
// profile). The pane reloads it when its ReloadKey changes.
//
// Main thread only. Each asynchronous operation returns at once and ends
// later on the main thread, when the workspace's answer arrives; `done`
// runs then (also when the answer was dropped). Every reload takes a new
// ticket: a load or page that began before it applies nothing.
class AutocompleteHistoryModel final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 500;

    // One removal as the list offers it for undo.
    struct Removal {
        QList<StoredHistoryRow> rows;
        int commandCount = 0;
        // The undo banner's text.
        QString message() const;
        friend bool operator==(const Removal &, const Removal &) = default;
    };

    // What a reload depends on; the pane restarts its reload when it changes.
    struct ReloadKey {
        std::optional<QUuid> profileID;
        QString query;
        friend bool operator==(const ReloadKey &, const ReloadKey &) = default;
    };

    using Done = std::function<void()>;
    // One page request; answers none when there is no database or it failed
    // (the workspace has then posted the notice).
    using PageLoader = std::function<void(const std::optional<QUuid> &profileID, const QString &query, int limit,
                                          int offset, std::function<void(std::optional<HistoryPage>)> answer)>;

    AutocompleteHistoryModel(Workspace &workspace, CustomCompletionStore &completions, QObject *parent = nullptr);

    // --- observed state ---
    const std::optional<QUuid> &profileID() const { return m_profileID; }
    void setProfileID(const std::optional<QUuid> &profileID);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QList<HistoryEntry> &entries() const { return m_entries; }
    std::int64_t total() const { return m_total; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    const std::optional<QString> &pinMessage() const { return m_pinMessage; }
    const std::optional<Removal> &lastRemoval() const { return m_lastRemoval; }
    int searchFocusRequest() const { return m_searchFocusRequest; }
    void requestSearchFocus();

    // --- paging ---
    int goal() const { return m_goal; }
    std::int64_t nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return m_nextOffset < m_total; }
    ReloadKey reloadKey() const { return {m_profileID, m_query}; }

    // --- operations ---
    void reload(Done done = {});
    void showMore(Done done = {});
    void pin(const QSet<QUuid> &ids);
    // With an undo stack, the removal goes on it as "Remover do histórico".
    void remove(const QSet<QUuid> &ids, QUndoStack *undoStack, Done done = {});
    void restore(const Removal &removal, Done done = {});
    void clear(Done done = {});

    // The loaded entries whose id is in `ids`, in list order.
    QList<HistoryEntry> entries(const QSet<QUuid> &ids) const;
    static QString pinSummary(int added, int skipped);
    // How many entries (distinct context and command) the rows make up.
    static int commandCount(const QList<StoredHistoryRow> &rows);

    // Where pages come from; the workspace's history by default.
    PageLoader loadPage;

signals:
    void profileIDChanged();
    void queryChanged();
    void entriesChanged();
    void totalChanged();
    void hasLoadedChanged();
    void isLoadingMoreChanged();
    void pinMessageChanged();
    void lastRemovalChanged();
    void searchFocusRequestChanged();

private:
    friend class HistoryRemovalCommand;

    template <class T>
    void assign(T &field, const T &value, void (AutocompleteHistoryModel::*changed)())
    {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    struct Load;
    void loadNext(std::shared_ptr<Load> load);
    // The removal a redo carried out: the rows it took now.
    void removedAgain(const QList<StoredHistoryRow> &rows);

    Workspace &m_workspace;
    CustomCompletionStore &m_completions;
    std::optional<QUuid> m_profileID;
    QString m_query;
    QList<HistoryEntry> m_entries;
    std::int64_t m_total = 0;
    bool m_hasLoaded = false;
    bool m_isLoadingMore = false;
    std::optional<QString> m_pinMessage;
    std::optional<Removal> m_lastRemoval;
    int m_searchFocusRequest = 0;
    int m_goal = kPageSize;
    std::int64_t m_nextOffset = 0;
    std::uint64_t m_generation = 0;
};

} // namespace ovix
