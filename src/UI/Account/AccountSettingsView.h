#pragma once

#include "Account/AccountSession.h"
#include "Account/AccountSignInMemory.h"
#include "UI/Motion.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace ovix {

class AccountSignInForm;
class AccountStore;
class ThemeStore;

// The "Conta" pane of the settings window. Signed in, it shows the account's
// e-mail, "Sair" and a note; in every other state of the store, the sign-in
// form with no "Cancelar". The form is built anew each time the pane turns
// to it and kept while the store moves among signed out, signing in and
// failed, so what was typed survives a failure but not a sign-in followed by
// a sign-out. The content fades in whenever the signed-in user changes.
//
// Main thread only; the store and the theme store outlive the pane.
class AccountSettingsView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Conta");

    // Over the application's preferences.
    AccountSettingsView(AccountStore &account, ThemeStore &themes, QWidget *parent = nullptr);
    AccountSettingsView(AccountStore &account, ThemeStore &themes, AccountSignInMemory memory,
                        QWidget *parent = nullptr);

    // Whether the desktop asks for less motion; read at each swap.
    std::function<bool()> reduceMotion;

    AccountSignInForm *form() const { return m_form; }             // null while signed in
    QLabel *emailLabel() const { return m_email; }                 // null unless signed in
    QPushButton *signOutButton() const { return m_signOut; }       // null unless signed in
    QLabel *signOutNote() const { return m_note; }                 // null unless signed in
    QPropertyAnimation *swapAnimation() const { return m_animation; } // the last swap's, while it runs

    // The swap's timing: 0.15 s ease-out with less motion, otherwise a
    // critically damped spring of response 0.2 s.
    static Motion::Curve swapCurve(bool reduceMotion);

private:
    void stateChanged();
    void showForm();
    void showSignedIn(const AccountUser &user);
    void replaceContent(QWidget *content);
    void animateSwap();

    AccountStore &m_account;
    ThemeStore &m_themes;
    AccountSignInMemory m_memory;
    QGroupBox *m_section;
    QVBoxLayout *m_sectionLayout;
    QWidget *m_content = nullptr;
    AccountSignInForm *m_form = nullptr;
    QLabel *m_email = nullptr;
    QPushButton *m_signOut = nullptr;
    QLabel *m_note = nullptr;
    std::optional<AccountUser> m_shownUser;
    QPropertyAnimation *m_animation = nullptr;
};

} // namespace ovix
