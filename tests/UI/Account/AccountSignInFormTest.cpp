/*
 * Tests the account sign-in form and its modal sheet against a real account store whose backend
 * answers only when the test completes the pending call. AccountFormScene builds a form in a
 * chosen placement, with or without a cancel action, and records each user handed to its
 * completion. AccountSheetScene opens a sheet over an owner window and also records whether the
 * sheet was still visible when its completion ran. Each test types into the fields, submits by
 * click, Return or submit(), then completes or fails the fake call. It then checks the store's
 * state kind, the field states, the error line, the announcements and what the sign-in memory
 * wrote to the preferences.
 */
#include "UI/Account/AccountSignInForm.h"

#include "AccountViewScene.h"
#include "UI/Account/AccountErrorLine.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Account/AccountSubmitButton.h"

#include "Account/AccountSignInRequest.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

using AccountKind = AccountStore::State::Kind;
using FormPlacement = AccountSignInForm::Placement;

// A form over the base scene's store, themes and sign-in memory, with counters for the two
// callbacks the form may run.
struct AccountFormScene : AccountViewScene {
    // Users passed to the form's sign-in completion, in the order it ran.
    QList<AccountUser> signedIn;
    // Stays zero unless the scene was built with a cancel action.
    int cancels = 0;
    // Held by unique_ptr so a test can release the form into another parent, as the show/hide test
    // does with a scroll area.
    std::unique_ptr<AccountSignInForm> form;

    explicit AccountFormScene(FormPlacement placement = FormPlacement::settings, bool withCancel = false)
    {
        // Left default-constructed when withCancel is false, so the form is built with no cancel
        // action of its own.
        AccountSignInForm::Cancel cancel;
        if (withCancel)
            cancel = [this] { ++cancels; };
        form = std::make_unique<AccountSignInForm>(account, placement, cancel,
                                                   [this](const AccountUser &user) { signedIn << user; }, themes,
                                                   memory);
        // A fixed width of 420 with the form's own hint height gives the layout checks, such as
        // where the error line sits, a known geometry.
        form->resize(420, form->sizeHint().height());
    }
    // The form goes first, while signedIn and cancels, which its callbacks write to, still exist.
    ~AccountFormScene() { form.reset(); }

    // Sets the text directly, without key events, so no keystroke reaches the form while typing.
    void type(const QString &email, const QString &password)
    {
        form->emailField()->setText(email);
        form->passwordField()->setText(password);
    }
};

// Reports whether assistive technology is told the widget is invisible, which is how the blank
// error line is kept from screen readers.
bool invisibleToAccessibility(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->state().invisible;
}

TEST(AccountSignInForm, SigningInDisablesTheFieldsShowsTheIndicatorAndRemembersTheTrimmedEmail)
{
    AccountFormScene s;
    s.form->show();
    // Leading spaces and a trailing newline show the split: the API gets the trimmed e-mail while
    // the field and the submission keep the raw text.
    s.type(QStringLiteral("  ana@example.com\n"), QStringLiteral("x"));
    ASSERT_TRUE(s.form->submitButton()->isEnabled());
    // Read before submitting, to prove below that the busy state does not change the button's
    // width.
    const int width = s.form->submitButton()->sizeHint().width();

    QTest::mouseClick(s.form->submitButton(), Qt::LeftButton);
    ASSERT_EQ(s.api->calls.size(), 1u);
    EXPECT_EQ(s.api->last().first, QStringLiteral("ana@example.com"));
    EXPECT_EQ(s.api->last().second, QStringLiteral("x"));
    // The submission records the text exactly as typed; only the request and the stored e-mail are
    // trimmed.
    EXPECT_EQ(s.form->submission()->email, QStringLiteral("  ana@example.com\n")); // as typed
    EXPECT_EQ(s.kind(), AccountKind::SigningIn);
    EXPECT_FALSE(s.form->emailField()->isEnabled());
    EXPECT_FALSE(s.form->passwordField()->isEnabled());
    EXPECT_FALSE(s.form->rememberToggle()->isEnabled());
    // The show/hide button is the only control that stays enabled while signing in.
    EXPECT_TRUE(s.form->showPasswordButton()->isEnabled());
    EXPECT_FALSE(s.form->submitButton()->isEnabled());
    EXPECT_TRUE(s.form->submitButton()->isBusy());
    // The accessible name switches to the busy wording while the visible text and the width stay
    // as they were.
    EXPECT_EQ(s.form->submitButton()->accessibleName(), QStringLiteral("Entrando"));
    EXPECT_EQ(s.form->submitButton()->text(), QStringLiteral("Entrar"));
    EXPECT_EQ(s.form->submitButton()->sizeHint().width(), width);

    // Submitting again while signing in does nothing.
    s.form->submit();
    EXPECT_EQ(s.api->calls.size(), 1u);

    // The completion reaches the form asynchronously, hence the wait on signedIn rather than an
    // immediate check.
    s.api->completeLast(AccountViewScene::session());
    ASSERT_TRUE(waitUntil([&] { return !s.signedIn.isEmpty(); }));
    EXPECT_EQ(s.signedIn, QList<AccountUser>{AccountViewScene::user()});
    EXPECT_FALSE(s.form->submitButton()->isBusy());
    EXPECT_EQ(s.form->submitButton()->accessibleName(), QStringLiteral("Entrar"));
    EXPECT_TRUE(s.form->emailField()->isEnabled());
    // Success clears the password but leaves the e-mail field as typed, untrimmed.
    EXPECT_TRUE(s.form->passwordField()->text().isEmpty());
    EXPECT_EQ(s.form->emailField()->text(), QStringLiteral("  ana@example.com\n"));
    // Reads the preferences file afresh from disk, so the check covers what was actually written,
    // not only the in-memory defaults.
    UserDefaults written(s.defaults.filePath());
    EXPECT_EQ(written.value(s.rememberKey), QVariant(true));
    EXPECT_EQ(written.string(s.emailKey), QStringLiteral("ana@example.com"));
}

TEST(AccountSignInForm, ReturnSubmitsOnlyWhatMayBeSent)
{
    // target picks the widget that receives Return; calls is how many sign-in requests that Return
    // should make.
    struct Case {
        const char *what;
        const char *email;
        const char *password;
        QWidget *(*target)(AccountSignInForm &);
        size_t calls;
    };
    const auto email = [](AccountSignInForm &form) -> QWidget * { return form.emailField(); };
    const auto password = [](AccountSignInForm &form) -> QWidget * { return form.passwordField(); };
    const auto toggle = [](AccountSignInForm &form) -> QWidget * { return form.rememberToggle(); };
    const auto eye = [](AccountSignInForm &form) -> QWidget * { return form.showPasswordButton(); };
    // An empty password or an e-mail without a dot blocks sending; a password of three spaces is
    // sent as it is, which the check on last().second confirms.
    const Case cases[] = {
        {"empty password, in the e-mail", "ana@example.com", "", email, 0},
        {"no dot", "ana@example", "x", password, 0},
        {"password of spaces, in the password", "ana@example.com", "   ", password, 1},
        {"in the e-mail", "ana@example.com", "x", email, 1},
        {"on the toggle", "ana@example.com", "x", toggle, 1},
        {"on the show/hide button, which it does not press", "ana@example.com", "x", eye, 1},
    };
    for (const Case &c : cases) {
        // A fresh scene for each case, so call counts never carry over from one case to the next.
        AccountFormScene s;
        s.form->show();
        s.type(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
        QTest::keyClick(c.target(*s.form), Qt::Key_Return);
        EXPECT_EQ(s.api->calls.size(), c.calls) << c.what;
        // Return never toggles password visibility, not even when the show/hide button has the
        // focus.
        EXPECT_FALSE(s.form->showsPassword()) << c.what;
        if (c.calls) {
            EXPECT_EQ(s.api->last().second, QString::fromUtf8(c.password)) << c.what;
        }
    }
}

TEST(AccountSignInForm, ShowHideMovesTheFocusOnlyWhenThePasswordHadIt)
{
    struct Case {
        const char *what;
        bool startInPassword;
        bool byKey; // Tab to the button, then Space
        bool passwordFocusedAfter;
    };
    const Case cases[] = {
        {"clicked while the password has the focus", true, false, true},
        {"clicked while the e-mail has the focus", false, false, false},
        {"pressed from the keyboard", true, true, false},
    };
    for (const Case &c : cases) {
        AccountFormScene s;
        // A focusable container above the form, as the settings window's
        // scroll area is: a click must not hand it the focus.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(460, 300);
        // The scroll area takes the released form; area is declared after s, so it is destroyed
        // first and deletes the form while the scene's store still exists.
        QWidget *form = s.form.release();
        area.setWidget(form);
        // Focus checks mean nothing unless the window is really active.
        ASSERT_TRUE(activate(area));
        // The cast only recovers the type the released pointer already had.
        auto *shown = static_cast<AccountSignInForm *>(form);
        QWidget *start = c.startInPassword ? static_cast<QWidget *>(shown->passwordField()) : shown->emailField();
        start->setFocus();
        ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); })) << c.what;
        QToolButton *eye = shown->showPasswordButton();
        EXPECT_EQ(eye->toolTip(), QStringLiteral("Mostrar senha"));
        if (c.byKey) {
            // Tab from the password field lands on the show/hide button, which is why the keyboard
            // case always starts in the password.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(eye->hasFocus()) << c.what;
            QTest::keyClick(eye, Qt::Key_Space);
        } else {
            QTest::mouseClick(eye, Qt::LeftButton);
        }
        EXPECT_TRUE(shown->showsPassword()) << c.what;
        EXPECT_EQ(shown->passwordField()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(eye->toolTip(), QStringLiteral("Ocultar senha"));
        EXPECT_EQ(eye->accessibleName(), QStringLiteral("Ocultar senha"));
        // Lets any deferred focus change land before the focus is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown->passwordField()->hasFocus(), c.passwordFocusedAfter) << c.what;
        // After a click the focus goes back to where it was; after a key press it stays on the
        // button, so the password is not focused.
        if (!c.byKey) {
            EXPECT_TRUE(start->hasFocus()) << c.what << ": the click gave back the focus it took";
        }
        // A second press restores Password echo mode and the "show" tooltip.
        eye->click();
        EXPECT_EQ(shown->passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(eye->toolTip(), QStringLiteral("Mostrar senha"));
    }
}

TEST(AccountSignInForm, TheErrorLineIsBlankWithoutAFailureAndAnnouncesOne)
{
    struct Case {
        FormPlacement placement;
        int lines;
    };
    // The settings placement reserves one line of text for errors, the sheet two.
    for (const Case c : {Case{FormPlacement::settings, 1}, Case{FormPlacement::sheet, 2}}) {
        AccountFormScene s(c.placement);
        s.form->show();
        AccountErrorLine *line = s.form->errorLine();
        // Before any failure the line holds a single space, has no tooltip and is hidden from
        // accessibility, yet its height already equals the height checked after the failure.
        EXPECT_EQ(line->text(), QStringLiteral(" "));
        EXPECT_TRUE(line->toolTip().isEmpty());
        EXPECT_TRUE(invisibleToAccessibility(line));
        EXPECT_EQ(line->height(), line->fontMetrics().lineSpacing() * c.lines);
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        if (c.placement == FormPlacement::settings) {
            // At the start of the button row.
            const QRect submit = s.form->submitButton()->geometry();
            // In settings the line ends left of the submit button, with its vertical centre within
            // half the button's height of the button's centre.
            EXPECT_LT(line->geometry().right(), submit.left());
            EXPECT_NEAR(line->geometry().center().y(), submit.center().y(), submit.height() / 2);
        }

        s.type(QStringLiteral("ana@example.com"), QStringLiteral("wrong"));
        s.form->submit();
        // Unexpected carries the error as the failed result of the pending call.
        s.api->completeLast(Unexpected(AccountError::invalidCredentials()));
        ASSERT_TRUE(waitUntil([&] { return s.kind() == AccountKind::Failed; }));
        const QString message = QStringLiteral("E-mail ou senha incorretos.");
        EXPECT_EQ(line->text(), message);
        EXPECT_EQ(line->toolTip(), message);
        EXPECT_FALSE(invisibleToAccessibility(line));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), message);
        // The failure is announced exactly once, with the same text the line shows.
        EXPECT_EQ(s.announced, QStringList{message});
        EXPECT_EQ(line->height(), line->fontMetrics().lineSpacing() * c.lines);
        // A failed attempt keeps what was typed.
        EXPECT_EQ(s.form->passwordField()->text(), QStringLiteral("wrong"));
        EXPECT_TRUE(s.signedIn.isEmpty());
    }
}

TEST(AccountSignInForm, ALongFailureIsCutToItsLinesAndKeptWholeInTheTooltip)
{
    AccountFormScene s(FormPlacement::sheet);
    s.form->show();
    s.type(QStringLiteral("ana@example.com"), QStringLiteral("x"));
    s.form->submit();
    s.api->completeLast(Unexpected(AccountError::server(503)));
    ASSERT_TRUE(waitUntil([&] { return s.kind() == AccountKind::Failed; }));
    AccountErrorLine *line = s.form->errorLine();
    // At 60 pixels wide the message cannot fit, so the line keeps at most two lines ending in an
    // ellipsis while the tooltip keeps the full text.
    line->resize(60, line->height());
    EXPECT_LE(line->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("…")));
    EXPECT_EQ(line->toolTip(), QStringLiteral("O servidor respondeu HTTP 503."));
}

TEST(AccountSignInForm, TheFormRestoresTheRememberedChoiceEachTimeItIsShown)
{
    struct Case {
        const char *what;
        QVariant remember; // invalid: absent
        const char *stored;
        const char *typed;
        bool toggle;
        const char *email;
    };
    // A missing or non-Bool remember value counts as remembered; with remember off no stored
    // e-mail is filled in, and text already typed is kept.
    const Case cases[] = {
        {"nothing stored", QVariant(), nullptr, "", true, ""},
        {"remembered", QVariant(true), "ana@example.com", "", true, "ana@example.com"},
        {"not remembered", QVariant(false), "ana@example.com", "", false, ""},
        {"a non-Bool choice", QVariant(QStringLiteral("off")), "ana@example.com", "", true, "ana@example.com"},
        {"already typed", QVariant(false), "ana@example.com", "bia@example.com", false, "bia@example.com"},
    };
    for (const Case &c : cases) {
        AccountFormScene s;
        // The toggle starts opposite to the expected value, so each case proves that showing the
        // form sets the choice rather than leaving it as it was.
        s.form->rememberToggle()->setChecked(!c.toggle);
        if (c.remember.isValid())
            s.defaults.setValue(s.rememberKey, c.remember);
        if (c.stored)
            s.defaults.setValue(s.emailKey, QString::fromUtf8(c.stored));
        s.form->emailField()->setText(QString::fromUtf8(c.typed));
        // Restoring happens on show, after the preferences above were written.
        s.form->show();
        EXPECT_EQ(s.form->rememberToggle()->isChecked(), c.toggle) << c.what;
        EXPECT_EQ(s.form->emailField()->text(), QString::fromUtf8(c.email)) << c.what;
        EXPECT_EQ(s.form->rememberToggle()->text(), QStringLiteral("Lembrar neste computador"));
    }
}

TEST(AccountSignInForm, SuccessWithRememberOffForgetsTheEmail)
{
    AccountFormScene s;
    s.defaults.setValue(s.emailKey, QStringLiteral("old@example.com"));
    s.form->show();
    s.type(QStringLiteral("ana@example.com"), QStringLiteral("x"));
    // Remember is switched off after typing, so the success must write false and remove the e-mail
    // stored earlier.
    s.form->rememberToggle()->setChecked(false);
    s.form->submit();
    s.api->completeLast(AccountViewScene::session());
    ASSERT_TRUE(waitUntil([&] { return !s.signedIn.isEmpty(); }));
    EXPECT_EQ(s.defaults.value(s.rememberKey), QVariant(false));
    EXPECT_FALSE(s.defaults.contains(s.emailKey));
}

struct AccountSheetScene : AccountViewScene {
    QList<AccountUser> signedIn;
    // Starts true, so only the completion can make it false.
    bool visibleAtCompletion = true;
    // QPointer so the completion sees null once the sheet is deleted, as in the destroyed-by-owner
    // case.
    QPointer<AccountSignInSheet> sheet;
    // Declared last among the members, so it is destroyed first and deletes the sheet while the
    // base scene still exists.
    QWidget owner;

    AccountSheetScene()
    {
        sheet = new AccountSignInSheet(account, AccountSignInRequest::expired().reason,
                                       [this](const AccountUser &user) {
                                           visibleAtCompletion = sheet && sheet->isVisible();
                                           signedIn << user;
                                       },
                                       themes, memory, &owner);
        owner.resize(800, 600);
        owner.show();
        // The sheet opens over the already shown owner, which is what gives it a parent window.
        sheet->open();
    }
    void submit()
    {
        sheet->form()->emailField()->setText(QStringLiteral("ana@example.com"));
        sheet->form()->passwordField()->setText(QStringLiteral("x"));
        // Return in the password field submits, the same way a user would.
        QTest::keyClick(sheet->form()->passwordField(), Qt::Key_Return);
    }
};

TEST(AccountSignInSheet, SuccessClosesTheSheetBeforeTheCompletionRuns)
{
    AccountSheetScene s;
    EXPECT_EQ(s.sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(s.sheet->width(), 400);
    EXPECT_EQ(s.sheet->titleLabel()->text(), QStringLiteral("Entrar na conta do OVIX"));
    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(s.sheet->titleLabel());
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Entrar na conta do OVIX"));
    EXPECT_EQ(s.sheet->reasonLabel()->text(), QStringLiteral("Entre na sua conta para continuar usando o OVIX AI."));
    ASSERT_TRUE(s.sheet->form()->cancelButton());
    // The cancel button is neither default nor auto-default, so Return never reaches it as a
    // click; only the submit button is the default.
    EXPECT_FALSE(s.sheet->form()->cancelButton()->autoDefault());
    EXPECT_FALSE(s.sheet->form()->cancelButton()->isDefault());
    EXPECT_TRUE(s.sheet->form()->submitButton()->isDefault());
    s.submit();
    ASSERT_EQ(s.api->calls.size(), 1u);
    s.api->completeLast(AccountViewScene::session());
    ASSERT_TRUE(waitUntil([&] { return !s.signedIn.isEmpty(); }));
    // False here means the sheet was already hidden when the completion ran.
    EXPECT_FALSE(s.visibleAtCompletion);
    EXPECT_EQ(s.sheet->result(), QDialog::Accepted);
    EXPECT_EQ(s.defaults.string(s.emailKey), QStringLiteral("ana@example.com"));
}

TEST(AccountSignInSheet, CancelDuringASignInWritesNothingAndRunsOnlyTheCancelAction)
{
    AccountSheetScene s;
    s.submit();
    ASSERT_EQ(s.kind(), AccountKind::SigningIn);
    // Return on "Cancelar" is not "Cancelar".
    QTest::keyClick(s.sheet->form()->cancelButton(), Qt::Key_Return);
    EXPECT_TRUE(s.sheet->isVisible());
    QTest::mouseClick(s.sheet->form()->cancelButton(), Qt::LeftButton);
    // Cancelling aborts the open call, and the store falls back to SignedOut.
    ASSERT_TRUE(waitUntil([&] { return s.kind() == AccountKind::SignedOut; }));
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(s.signedIn.isEmpty());
    EXPECT_FALSE(s.defaults.contains(s.rememberKey));
    // The password stays in the field, so the user can submit again.
    EXPECT_EQ(s.sheet->form()->passwordField()->text(), QStringLiteral("x"));
}

TEST(AccountSignInSheet, ClosingItAnotherWayCancelsTheSignInAndRunsNothing)
{
    struct Case {
        const char *what;
        void (*close)(AccountSignInSheet &);
    };
    const Case cases[] = {
        {"closed by the window manager", [](AccountSignInSheet &sheet) { sheet.close(); }},
        {"destroyed by its owner", [](AccountSignInSheet &sheet) { delete &sheet; }},
    };
    for (const Case &c : cases) {
        AccountSheetScene s;
        s.submit();
        ASSERT_EQ(s.kind(), AccountKind::SigningIn) << c.what;
        c.close(*s.sheet);
        // Either way the running sign-in is cancelled, the completion never runs and no remember
        // choice is written.
        ASSERT_TRUE(waitUntil([&] { return s.kind() == AccountKind::SignedOut; })) << c.what;
        EXPECT_TRUE(s.signedIn.isEmpty()) << c.what;
        EXPECT_FALSE(s.defaults.contains(s.rememberKey)) << c.what;
    }
}

TEST(AccountSignInSheet, EscapeIsCancel)
{
    AccountSheetScene s;
    // Escape rejects the sheet before any submission, so no call is made.
    QTest::keyClick(s.sheet->form()->emailField(), Qt::Key_Escape);
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(s.api->calls.empty());
}

} // namespace
