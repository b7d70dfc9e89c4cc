#pragma once

#include "Models/AssistantProvider.h"
#include "Providers/AssistantFailure.h"
#include "Providers/AssistantKeychain.h"
#include "Support/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QWidget;

namespace ovix {

class AssistantController;
class AssistantSymbolView;
class SettingsErrorLine;
class SettingsSection;
class SettingsView;

// The decisions of the section that depend on nothing but their inputs.
namespace ProfileAssistantRules {

// How Anthropic's organisation-scoped keys begin; such a key needs a
// workspace identifier.
inline constexpr QStringView kOrganizationKeyPrefix = u"sk-ant-admin01-";

// The Anthropic workspace field differs from the stored identifier; false
// for every other provider.
bool workspaceIDChanged(AssistantProvider provider, const QString &workspaceID, const QString &storedWorkspaceID);
// Whether "Salvar chave" is enabled: something to store, and for Anthropic a
// workspace field the store would take.
bool saveKeyEnabled(AssistantProvider provider, const QString &apiKey, const QString &workspaceID,
                    const QString &storedWorkspaceID);

} // namespace ProfileAssistantRules

// The "Assistente" section of the profile editor: the draft's provider and
// model, and what takes effect at once through the window's own assistant
// controller: API keys in the secret store, the Anthropic workspace
// identifier, the ChatGPT sign-in and the model list. Keys and the
// identifier never enter the draft; a typed key lives only in its field
// until the secret store takes it.
//
// Main thread only. Its waits (the key lookup, the listing, the sign-in and
// sign-out) are coroutines that reach the section through a guarded pointer;
// the three the window cancels when it hides are held in the window's
// loginTask, modelTask and keyTask.
class ProfileAssistantSection final : public QObject
{
    Q_OBJECT

public:
    // Builds its rows into `section`; lives as long as `view`'s editor.
    ProfileAssistantSection(SettingsView &view, SettingsSection &section);

    // --- state ---
    QString apiKey() const;
    bool keyStored() const { return m_keyStored; }
    QString workspaceID() const;
    const QString &storedWorkspaceID() const { return m_storedWorkspaceID; }
    bool isRefreshingModels() const { return m_isRefreshingModels; }
    // Secret store lookups asked for and not answered yet, dropped ones included.
    int keyLookupsOut() const { return m_keyLookupsOut; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    std::optional<AssistantProvider> listedModelProvider() const { return m_listedModelProvider; }
    std::optional<AssistantProvider> keyToRemove() const { return m_keyToRemove; }
    bool saveKeyEnabled() const;

    // --- operations ---
    void saveKey();
    void saveWorkspaceID();
    Expected<void, AssistantFailure> storeWorkspaceID();
    void refreshKeyStatus();
    // Asks first; the answer runs removeKey().
    void confirmRemoveKey();
    void removeKey(AssistantProvider provider);
    void refreshModels();
    void chooseModel(const QString &id);
    void signIn();
    void cancelSignIn();
    void signOut();
    void copySignInAddress();
    // What the status line says once the sign-in address is copied, until
    // that sign-in ends.
    static QString addressCopiedText();

    // --- what a test looks at ---
    QComboBox *providerPicker() const { return m_provider; }
    QLabel *connectionNote() const { return m_connection; }
    // The sign-in page, shown with its copy button while the browser could
    // not be opened on it.
    QLineEdit *signInAddressField() const { return m_address; }
    QPushButton *copyAddressButton() const { return m_copyAddress; }
    QProgressBar *signInBusy() const { return m_signInBusy; }
    QPushButton *cancelSignInButton() const { return m_cancelSignIn; }
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *signOutButton() const { return m_signOut; }
    QLineEdit *keyField() const { return m_key; }
    AssistantSymbolView *keySymbol() const { return m_keySymbol; }
    QLabel *keyNote() const { return m_keyNote; }
    QPushButton *removeKeyButton() const { return m_removeKey; }
    QPushButton *saveKeyButton() const { return m_saveKey; }
    QLineEdit *workspaceField() const { return m_workspace; }
    SettingsErrorLine *workspaceError() const { return m_workspaceError; }
    QLabel *workspaceNote() const { return m_workspaceNote; }
    QLineEdit *modelField() const { return m_model; }
    QPushButton *modelMenuButton() const { return m_chooseModel; }
    QMenu *modelMenu() const { return m_modelMenu; }
    QLabel *modelNote() const { return m_modelNote; }
    QProgressBar *modelBusy() const { return m_modelBusy; }
    QPushButton *refreshModelsButton() const { return m_refreshModels; }
    // The key removal question while it shows; null otherwise.
    QMessageBox *removeKeyDialog() const;
    // Whether the row holding `widget` shows in the form.
    bool rowShown(QWidget *widget) const;

signals:
    void keyStoredChanged();

private:
    friend struct ProfileAssistantTasks;

    AssistantController &controller() const;
    AssistantProvider provider() const;
    void build();
    void show();
    void showModels();
    void showColors();
    void draftChanged();
    void profileLoaded();
    void setStatus(const QString &text, bool isError);
    void keyAnswered(AssistantProvider provider, const Expected<AssistantKeychain::Presence, AssistantFailure> &answer);
    void modelsListed(std::optional<AssistantProvider> provider);
    void signInEnded();
    void signOutEnded();

    SettingsView &m_view;
    SettingsSection &m_section;
    bool m_keyStored = false;
    QString m_storedWorkspaceID;
    bool m_isRefreshingModels = false;
    int m_keyLookupsOut = 0;
    bool m_isAuthenticating = false;
    std::optional<AssistantProvider> m_listedModelProvider;
    std::optional<AssistantProvider> m_keyToRemove;
    // The draft's provider as last seen, to tell its changes.
    AssistantProvider m_seenProvider;

    QComboBox *m_provider = nullptr;
    QWidget *m_connectionRow = nullptr;
    QLabel *m_connection = nullptr;
    QProgressBar *m_signInBusy = nullptr;
    QPushButton *m_cancelSignIn = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_signOut = nullptr;
    QLabel *m_signInNote = nullptr;
    QLabel *m_addressNote = nullptr;
    QWidget *m_addressRow = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_copyAddress = nullptr;
    QLineEdit *m_key = nullptr;
    QWidget *m_keyRow = nullptr;
    AssistantSymbolView *m_keySymbol = nullptr;
    QLabel *m_keyNote = nullptr;
    QPushButton *m_removeKey = nullptr;
    QPushButton *m_saveKey = nullptr;
    QLineEdit *m_workspace = nullptr;
    SettingsErrorLine *m_workspaceError = nullptr;
    QLabel *m_workspaceNote = nullptr;
    QLineEdit *m_model = nullptr;
    QPushButton *m_chooseModel = nullptr;
    QMenu *m_modelMenu = nullptr;
    QLabel *m_modelNote = nullptr;
    QProgressBar *m_modelBusy = nullptr;
    QPushButton *m_refreshModels = nullptr;
    QPointer<QMessageBox> m_removeDialog;
};

} // namespace ovix
