#pragma once

#include "Support/DelayedTask.h"
#include "UI/History/AutocompleteHistoryModel.h"

#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QUndoStack;

namespace ovix {

class AutocompleteHistoryList;
class CustomCompletionStore;
class ManualCommandTableModel;
class Workspace;

// The suggestions pane of the settings window: the history browser of the
// window's workspace ("Histórico") above the editor of the manual commands
// ("Comandos manuais"). It opens with `search` as the history's search text
// and loads at once; then it reloads whenever the profile or the search
// text changes: at once without a search text, else 200 ms after the last
// change (on the models' clock). Removals go onto `undoStack`.
//
// Main thread only.
class AutocompleteSettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSearchDelay{200};

    AutocompleteSettingsView(Workspace &workspace, CustomCompletionStore &store, QUndoStack *undoStack,
                             const QString &search = {}, QWidget *parent = nullptr);

    AutocompleteHistoryModel &history() const { return *m_history; }
    AutocompleteHistoryList *historyList() const { return m_list; }
    QTableView *commandTable() const { return m_commands; }
    QWidget *commandEmptyState() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *countLabel() const { return m_count; }
    QWidget *errorLine() const { return m_errorLine; }
    QLabel *errorLabel() const { return m_error; }
    bool reloadPending() const { return m_reload.isPending(); }

    // Adds an empty manual command, selected alone, its command being edited.
    void addEntry();
    void removeSelectedEntries();

public slots:
    // The find action: the history's search field takes the keyboard focus.
    void findInHistory();

private:
    void keyChanged();
    void storeChanged();
    void updateButtons();

    Workspace &m_workspace;
    CustomCompletionStore &m_store;
    AutocompleteHistoryModel *m_history;
    AutocompleteHistoryList *m_list;
    std::optional<AutocompleteHistoryModel::ReloadKey> m_key;
    DelayedTask m_reload{this};
    ManualCommandTableModel *m_commandModel;
    QStackedWidget *m_commandArea = nullptr;
    QTableView *m_commands = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace ovix
