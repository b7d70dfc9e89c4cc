#pragma once

#include "Account/AccountSignInMemory.h"
#include "UI/Account/AccountSignInForm.h"

#include <QDialog>

class QLabel;

namespace ovix {

// The sign-in sheet other places raise when an action needs an account: a
// window-modal dialog with the title, the reason it was asked for and the
// form. A successful sign-in closes it first and then runs `onSignedIn`;
// "Cancelar" (Escape) closes it. Closed any other way it runs neither, and
// the form's sign-in is cancelled with it. Main thread only.
class AccountSignInSheet final : public QDialog
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Entrar na conta do OVIX");
    static constexpr int kWidth = 400;

    // Over the application's theme store and preferences.
    AccountSignInSheet(AccountStore &account, const QString &reason, AccountSignInForm::SignedIn onSignedIn,
                       QWidget *parent = nullptr);
    AccountSignInSheet(AccountStore &account, const QString &reason, AccountSignInForm::SignedIn onSignedIn,
                       ThemeStore &themes, AccountSignInMemory memory, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *reasonLabel() const { return m_reason; }
    AccountSignInForm *form() const { return m_form; }

private:
    QLabel *m_title;
    QLabel *m_reason;
    AccountSignInForm *m_form;
};

} // namespace ovix
