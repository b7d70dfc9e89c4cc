#pragma once

#include "Models/Profile.h"
#include "Support/Cancellation.h"
#include "UI/Settings/GeneralSettingsView.h"
#include "UI/Settings/SettingsNavigation.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMessageBox;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QUndoStack;

namespace ovix {

class AppUpdater;
class AssistantController;
class AutocompleteSettingsView;
class ProfileEditorView;
class SettingsSidebar;
class ThemeStore;
class Workspace;

// The status line under the profile editor, by precedence: an action's
// outcome, else the note of unsaved changes, else nothing.
struct SettingsFooterStatus
{
    enum class Kind { none, error, success, unsaved };
    Kind kind = Kind::none;
    QString text;
    friend bool operator==(const SettingsFooterStatus &, const SettingsFooterStatus &) = default;
};
SettingsFooterStatus settingsFooterStatus(const std::optional<QString> &status, bool isError, bool hasUnsavedChanges);

// The application's settings window: a sidebar of the window's profiles and
// the application's panes beside the detail, which shows the chosen pane or
// the profile editor. The editor works on a draft beside the stored
// baseline and stores only on an explicit save; leaving a profile with
// unsaved changes, or closing the window, asks first. Other views open the
// window on a pane through SettingsNavigation's request, which the window
// takes once: when it shows, or at once while it is showing.
//
// Works on the registry's primary workspace, following it when the role
// moves to another window's workspace; the updater outlives it. Main thread
// only.
class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 720;
    static constexpr int kSidebarMinimum = 170;
    static constexpr int kSidebarIdeal = 190;
    static constexpr int kSidebarMaximum = 240;
    static constexpr int kDetailMinimum = 520;

    SettingsView(Workspace &workspace, AppUpdater &updater, QWidget *parent = nullptr);
    ~SettingsView() override;

    Workspace &workspace() const { return *m_workspace; }
    // Another workspace takes over (the primary role moved): the profile
    // being edited stays as it is, draft and open dialogs included, and the
    // shown pane is built again for the new workspace.
    void setWorkspace(Workspace &workspace);
    AppUpdater &updater() const { return m_updater; }
    ThemeStore &themes() const { return m_themes; }
    AssistantController &controller() const { return *m_controller; }
    QUndoStack *undoStack() const { return m_undoStack; }

    // Bindings that close the window as its close button does (the
    // application's close-window keys); the window has no menu bar to carry
    // them.
    void setCloseKeys(const QList<QKeySequence> &keys);
    // The bindings the "Geral" pane names, which only the application knows.
    void setGeneralShortcutTexts(const GeneralSettingsView::ShortcutTexts &texts);

    // --- navigation ---
    const std::optional<SettingsSelection> &selection() const { return m_selection; }
    // The application panes this window hosts, in sidebar order.
    QList<SettingsSelection::PaneItem> hostedPanes() const;
    bool hosts(const SettingsSelection &selection) const;
    // Moves the selection, through the unsaved-changes guard. None, the
    // current selection and a pane this window does not host change nothing.
    void requestSelection(const std::optional<SettingsSelection> &wanted);
    // Takes the navigation's request (always emptying it) and asks for it.
    void openRequestedPane();
    // Empties a focused search field that holds text, else closes the
    // window (through the close confirmation).
    void escapePressed();
    // Closes as the close button does, asking first about unsaved changes
    // (the question already showing is brought forward); `answered` gets
    // true once the window closed, false when the user keeps editing.
    void closeAsking(std::function<void(bool closed)> answered);
    // Closes at once; unsaved changes and the questions showing are dropped.
    void closeDiscardingChanges();
    // The history's search field of the "Autocompletar" pane takes the
    // keyboard; nothing while another pane shows.
    void findInHistory();

    // --- the profile editor's state ---
    const Profile &draft() const { return m_draft; }
    // The controls' only way in.
    void setDraft(const Profile &draft);
    const std::optional<Profile> &baseline() const { return m_baseline; }
    const std::optional<QString> &status() const { return m_status; }
    bool isError() const { return m_isError; }
    void setStatus(const std::optional<QString> &status, bool isError);
    std::optional<QUuid> selectedProfileID() const;
    std::optional<double> storedFontSize() const;
    bool hasUnsavedChanges() const;
    std::optional<QString> closeValidationError() const;
    // Why profile changes apply to this run only (the saved window state
    // could not be read and is kept as it is), naming the `change` ("A
    // alteração"); none while they are stored.
    std::optional<QString> profilesNotStoredReason(const QString &change) const;

    // --- the profile editor's operations ---
    void loadProfile();
    void saveProfile();
    void followZoom(const std::optional<double> &size);
    void chooseDirectory();
    void createProfile();
    void clearHistory();
    void deleteProfile();
    // The sidebar's "minus" and the history section's button: each asks
    // first; the answer runs deleteProfile() or clearHistory().
    void confirmDeleteProfile();
    void confirmClearHistory();

    // --- what a test looks at ---
    SettingsSidebar *sidebar() const { return m_sidebar; }
    QSplitter *splitter() const { return m_splitter; }
    ProfileEditorView *editor() const { return m_editor; }
    // The pane shown for an application selection; null on the editor.
    QWidget *pane() const { return m_pane; }
    AutocompleteSettingsView *autocompletePane() const;
    // The dialogs while they are shown; null otherwise.
    QMessageBox *guardDialog() const { return shown(m_guardDialog); }
    QMessageBox *closeDialog() const { return shown(m_closeDialog); }
    QMessageBox *clearHistoryDialog() const { return shown(m_clearDialog); }
    QMessageBox *deleteDialog() const { return shown(m_deleteDialog); }
    const std::optional<SettingsSelection> &pendingSelection() const { return m_pendingSelection; }
    // The note that preferences cannot be saved, shown while the
    // preferences file could not be read.
    QLabel *preferencesWarning() const { return m_preferencesWarning; }
    // The open folder chooser, while it shows.
    QWidget *directoryChooser() const { return m_chooser; }

    // The profile assistant's running work, cancelled when the window hides.
    std::optional<CancellationSource> loginTask;
    std::optional<CancellationSource> modelTask;
    std::optional<CancellationSource> keyTask;

signals:
    void selectionChanged();
    void draftChanged();
    void baselineChanged();
    void statusChanged();
    // After loadProfile() has put the stored profile in the draft.
    void profileLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A question goes away by itself once answered; until then it shows.
    static QMessageBox *shown(const QPointer<QMessageBox> &question);
    void applyTheme();
    // Every change of the selection goes through here and reloads.
    void setSelection(const std::optional<SettingsSelection> &selection);
    // Brings a requested section of the shown profile into view.
    void revealPendingSection();
    void showDetail();
    void askBeforeLeaving();
    void askBeforeClosing();
    void profilesChanged();
    void updatePreferencesWarning();
    void watchWorkspace();

    Workspace *m_workspace;
    QList<QMetaObject::Connection> m_workspaceConnections;
    GeneralSettingsView::ShortcutTexts m_generalShortcutTexts;
    AppUpdater &m_updater;
    ThemeStore &m_themes;
    SettingsNavigation &m_navigation;
    std::optional<SettingsSelection> m_selection;
    Profile m_draft;
    std::optional<Profile> m_baseline;
    AssistantController *m_controller;
    std::optional<QString> m_status;
    bool m_isError = false;
    std::optional<SettingsSelection> m_pendingSelection;
    // The section of a requested profile to show once that profile shows.
    struct PendingSection {
        QUuid profileID;
        ProfileSettingsSection section;
    };
    std::optional<PendingSection> m_pendingSection;
    std::optional<double> m_lastStoredFontSize;

    std::map<SettingsSelection::Kind, std::function<QWidget *(QWidget *parent)>> m_paneFactories;
    QUndoStack *m_undoStack;
    QLabel *m_preferencesWarning;
    QSplitter *m_splitter;
    SettingsSidebar *m_sidebar;
    QStackedWidget *m_detail;
    ProfileEditorView *m_editor;
    QScrollArea *m_paneHost;
    QPointer<QWidget> m_pane;
    // The search text a rebuilt "Autocompletar" pane starts with: empty but
    // while the pane moves to another workspace.
    QString m_historySearch;
    QList<QAction *> m_closeActions;
    QPointer<QMessageBox> m_guardDialog;
    QPointer<QMessageBox> m_closeDialog;
    QPointer<QMessageBox> m_clearDialog;
    QPointer<QMessageBox> m_deleteDialog;
    QPointer<QWidget> m_chooser;
    bool m_closeConfirmed = false;
    // Who waits for the answer to the close question.
    std::vector<std::function<void(bool closed)>> m_closeAnswers;
};

} // namespace ovix
