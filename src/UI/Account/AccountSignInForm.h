#pragma once

#include "Account/AccountSession.h"
#include "Account/AccountSignInMemory.h"
#include "Support/Cancellation.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ovix {

class AccountErrorLine;
class AccountStore;
class AccountSubmitButton;
class ThemeStore;

// The one place a user signs in: e-mail, password with a show/hide button,
// the remember toggle, a note, the failure line and "Cancelar"/"Entrar". It
// follows the account store: while the store is signing in the fields and
// the toggle are disabled and "Entrar" shows its indicator; a failure shows
// in the failure line and is announced. The container around it is the
// caller's: a settings section or the sign-in sheet.
//
// Each submit starts one sign-in; a newer submit, "Cancelar" or the form
// going away (hidden by its owner, or destroyed) while the request is out
// cancels the older one, and only a sign-in that was not cancelled
// remembers the e-mail, clears the password and runs `onSignedIn` (the
// last two only while the form is still there). Main thread only.
class AccountSignInForm final : public QWidget
{
    Q_OBJECT

public:
    enum class Placement { settings, sheet };

    // One press of submit, with the fields as typed.
    struct Submission {
        QUuid id;
        QString email;
        QString password;
        bool remember = true;
        friend bool operator==(const Submission &, const Submission &) = default;
    };

    using Cancel = std::function<void()>;
    using SignedIn = std::function<void(const AccountUser &user)>;

    AccountSignInForm(AccountStore &account, Placement placement, Cancel cancel, SignedIn onSignedIn, ThemeStore &themes,
                      AccountSignInMemory memory, QWidget *parent = nullptr);
    ~AccountSignInForm() override;

    Placement placement() const { return m_placement; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QToolButton *showPasswordButton() const { return m_eye; }
    QCheckBox *rememberToggle() const { return m_remember; }
    QLabel *note() const { return m_note; }
    AccountErrorLine *errorLine() const { return m_error; }
    QPushButton *cancelButton() const { return m_cancelButton; } // null without a cancel action
    AccountSubmitButton *submitButton() const { return m_submit; }
    bool showsPassword() const;
    const std::optional<Submission> &submission() const { return m_submission; }
    // A sheet in a build without an account backend: it says so in place of
    // the fields, which would only lead to that same failure.
    bool offersNoService() const { return m_noService; }

    // What Return in a field and "Entrar" run: nothing unless the fields
    // may be sent and the store is not signing in already.
    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend struct AccountSignInFormTask;

    void buildSettingsRows();
    void buildSheetRows();
    void appear();
    void runCancel();
    void toggleShowsPassword();
    void updateEye();
    void stopTask();
    void leave();
    void stateChanged();
    void updateSubmit();
    void restyle();
    void succeeded(const Submission &submission, const AccountUser &user);

    AccountStore &m_account;
    Placement m_placement;
    Cancel m_cancel;
    SignedIn m_onSignedIn;
    ThemeStore &m_themes;
    AccountSignInMemory m_memory;

    QLineEdit *m_email;
    QWidget *m_passwordRow;
    QLineEdit *m_password;
    QToolButton *m_eye;
    QCheckBox *m_remember;
    QLabel *m_note;
    AccountErrorLine *m_error;
    QPushButton *m_cancelButton = nullptr;
    AccountSubmitButton *m_submit;
    bool m_noService = false;

    std::optional<Submission> m_submission;
    std::optional<CancellationSource> m_task;
    std::optional<QString> m_announced;
    QWidget *m_focusBeforeBusy = nullptr;
    // What had the focus before a click on the show/hide button took it.
    QPointer<QWidget> m_focusBeforeEyeClick;
    bool m_eyeClicked = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace ovix
