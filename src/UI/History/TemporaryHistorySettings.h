#pragma once

#include <QWidget>

class QListWidget;
class QStackedWidget;
class QUndoStack;

namespace ovix {

class AccountSettingsView;
class AssistantSettingsView;
class AutocompleteSettingsView;
class CustomCompletionStore;
class Workspace;

// TEMPORARY: stands in for the settings window until it exists. A plain
// window with a list of three panes: "Conta" (the account pane) and
// "Assistente" (the assistant pane), each built when it is first chosen, and
// "Autocompletar" (the suggestions pane of one workspace, shown first), with the window's undo stack (Ctrl+Z,
// Ctrl+Shift+Z) and its find command (Ctrl+F, "Buscar no histórico…"). It
// closes with its workspace.
//
// Main thread only.
class TemporaryHistorySettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    TemporaryHistorySettingsWindow(Workspace &workspace, CustomCompletionStore &store, QWidget *parent = nullptr);

    AutocompleteSettingsView *pane() const { return m_pane; }
    QUndoStack *undoStack() const { return m_undoStack; }
    QListWidget *paneList() const { return m_list; }
    // The account pane over the application's account and theme stores;
    // null until "Conta" was chosen.
    AccountSettingsView *accountPane() const { return m_account; }
    // The assistant pane over the application's assistant preferences and
    // account; null until "Assistente" was chosen.
    AssistantSettingsView *assistantPane() const { return m_assistant; }

    void showAccount();
    void showAssistant();
    void showAutocomplete();

private:
    void paneChosen(int row);

    QUndoStack *m_undoStack;
    QListWidget *m_list;
    QStackedWidget *m_pages;
    QWidget *m_autocompletePage;
    AutocompleteSettingsView *m_pane;
    AccountSettingsView *m_account = nullptr;
    QWidget *m_accountPage = nullptr;
    AssistantSettingsView *m_assistant = nullptr;
    QWidget *m_assistantPage = nullptr;
};

// Shows (raising it when open already) the temporary settings window of
// `workspace` and returns it. `store` defaults to the application's.
TemporaryHistorySettingsWindow *openTemporaryHistorySettings(Workspace &workspace,
                                                              CustomCompletionStore *store = nullptr);

} // namespace ovix
