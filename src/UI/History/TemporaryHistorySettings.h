#pragma once

#include <QWidget>

class QUndoStack;

namespace ovix {

class AutocompleteSettingsView;
class CustomCompletionStore;
class Workspace;

// TEMPORARY: stands in for the settings window until it exists. A plain
// window holding only the suggestions pane of one workspace, with the
// window's undo stack (Ctrl+Z, Ctrl+Shift+Z) and its find command
// (Ctrl+F, "Buscar no histórico…"). It closes with its workspace.
//
// Main thread only.
class TemporaryHistorySettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    TemporaryHistorySettingsWindow(Workspace &workspace, CustomCompletionStore &store, QWidget *parent = nullptr);

    AutocompleteSettingsView *pane() const { return m_pane; }
    QUndoStack *undoStack() const { return m_undoStack; }

private:
    QUndoStack *m_undoStack;
    AutocompleteSettingsView *m_pane;
};

// Shows (raising it when open already) the temporary settings window of
// `workspace` and returns it. `store` defaults to the application's.
TemporaryHistorySettingsWindow *openTemporaryHistorySettings(Workspace &workspace,
                                                              CustomCompletionStore *store = nullptr);

} // namespace ovix
