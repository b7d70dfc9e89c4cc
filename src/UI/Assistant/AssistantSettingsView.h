#pragma once

#include "Account/AccountSignInRequest.h"
#include "Assistant/AssistantContextMode.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Motion.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QVariantAnimation;

namespace ovix {

class AccountStore;
class AssistantPreferences;

// The note under "Contexto enviado" for `mode`.
QString contextModeDescription(AssistantContextMode mode);

// The "Assistente" pane of the settings window: the shared assistant
// settings, each written the moment its control changes and shown anew
// whenever it changes elsewhere. The own AI service needs a signed-in
// account: until there is one its switch shows off whatever is stored, a row
// offers to sign in, and turning the switch on asks for the sign-in sheet
// instead of writing; a sign-in through that sheet turns the service on.
// Opening the pane never writes.
//
// Main thread only; the preferences and the account store outlive the pane.
class AssistantSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Assistente");

    using SheetFactory = std::function<AccountSignInSheet *(AccountStore &account, const QString &reason,
                                                           AccountSignInForm::SignedIn onSignedIn, QWidget *parent)>;

    AssistantSettingsView(AssistantPreferences &preferences, AccountStore &account, QWidget *parent = nullptr);

    // Whether the desktop asks for less motion, read at each change of the
    // sign-in row. The desktop's own setting: the application's override
    // is not for this pane.
    std::function<bool()> reduceMotion;
    // Builds the sign-in sheet; by default over the application's theme
    // store and preferences.
    SheetFactory makeSignInSheet;

    QCheckBox *useOVIXAIToggle() const { return m_useOVIXAI; }
    QComboBox *modelPicker() const { return m_model; }
    QComboBox *effortPicker() const { return m_effort; }
    QComboBox *stylePicker() const { return m_style; }
    QCheckBox *agentInlineToggle() const { return m_agentInline; }
    QComboBox *contextPicker() const { return m_context; }
    QLabel *contextNote() const { return m_contextNote; }
    QCheckBox *contextConsentToggle() const { return m_contextConsent; }
    QCheckBox *redactSecretsToggle() const { return m_redactSecrets; }
    QLabel *secretsNote() const { return m_secretsNote; }
    // The sign-in row and its parts; the row is shown only while no account
    // is signed in.
    QWidget *signInRow() const { return m_signInRow; }
    QLabel *signInNote() const { return m_signInNote; }
    SettingsLinkButton *signInButton() const { return m_signInButton; }
    bool signInRowShown() const { return m_rowShown; }
    // The row's last change while it runs; null otherwise.
    QVariantAnimation *signInRowAnimation() const { return m_rowAnimation; }

    // The pending sign-in request and its sheet, while one is shown.
    const std::optional<AccountSignInRequest> &signInRequest() const { return m_signIn; }
    AccountSignInSheet *signInSheet() const { return m_sheet; }

    // The sign-in row's timing: 0.15 s ease-out with less motion, otherwise
    // a critically damped spring of response 0.2 s.
    static Motion::Curve signInRowCurve(bool reduceMotion);

private:
    bool signedIn() const;
    // The own-service switch: what it shows, and what turning it does.
    bool useOVIXAIShown() const;
    void useOVIXAIChosen(bool on);
    void requestSignIn(const AccountSignInRequest &request);
    void sheetClosed();

    void accountChanged();
    void showSignInRow(bool shown, bool animated);
    void syncUseOVIXAI();
    void syncModel();
    void syncEffort();
    void syncStyle();
    void syncContextMode();

    void buildOVIXAISection();
    void buildOtherSections();

    AssistantPreferences &m_preferences;
    AccountStore &m_account;
    std::optional<AccountSignInRequest> m_signIn;
    QPointer<AccountSignInSheet> m_sheet;

    SettingsSection *m_ovixSection = nullptr;
    QCheckBox *m_useOVIXAI = nullptr;
    QComboBox *m_model = nullptr;
    QComboBox *m_effort = nullptr;
    QComboBox *m_style = nullptr;
    QCheckBox *m_agentInline = nullptr;
    QComboBox *m_context = nullptr;
    QLabel *m_contextNote = nullptr;
    QCheckBox *m_contextConsent = nullptr;
    QCheckBox *m_redactSecrets = nullptr;
    QLabel *m_secretsNote = nullptr;
    QWidget *m_signInRow = nullptr;
    QLabel *m_signInNote = nullptr;
    SettingsLinkButton *m_signInButton = nullptr;
    bool m_rowShown = false;
    qreal m_rowProgress = 0; // how far the row has come in: 0 gone, 1 standing
    QVariantAnimation *m_rowAnimation = nullptr;
};

} // namespace ovix
