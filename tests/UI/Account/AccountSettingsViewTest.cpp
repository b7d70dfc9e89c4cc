/*
 * Drives AccountSettingsView, the account pane, through the AccountViewScene fixture's fake
 * account API. Signed out, the pane hosts an AccountSignInForm. Signed in, it shows the email, a
 * "Sair" sign-out button and a note, and swapping between the two animates. Tests type into the
 * form, complete the fake request with a session or an error, and wait for the pane to rebuild.
 * The pane's reduceMotion hook is replaced so each test chooses short or spring motion.
 */
#include "UI/Account/AccountSettingsView.h"

#include "AccountViewScene.h"
#include "UI/Account/AccountErrorLine.h"
#include "UI/Account/AccountSignInForm.h"
#include "UI/Account/AccountSubmitButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

using AccountKind = AccountStore::State::Kind;

struct AccountPaneScene : AccountViewScene {
    std::unique_ptr<AccountSettingsView> pane;
    bool lessMotion = false;

    AccountPaneScene()
    {
        pane = std::make_unique<AccountSettingsView>(account, themes, memory);
        // The lambda reads lessMotion at each swap, so a test may set it after construction.
        pane->reduceMotion = [this] { return lessMotion; };
        pane->resize(600, 400);
        pane->show();
    }
    ~AccountPaneScene() { pane.reset(); }

    // Fills both fields and clicks submit. The ASSERT here only leaves this helper.
    void signInThroughTheForm(const QString &email, const QString &password)
    {
        AccountSignInForm *form = pane->form();
        ASSERT_TRUE(form);
        form->emailField()->setText(email);
        form->passwordField()->setText(password);
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    }
};

TEST(AccountSettingsView, SignedInShowsTheEmailAndSairBringsBackAFreshFormWithTheRememberedEmail)
{
    AccountPaneScene s;
    EXPECT_EQ(s.pane->accessibleName(), QStringLiteral("Conta"));
    AccountSignInForm *first = s.pane->form();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->cancelButton());
    EXPECT_EQ(first->placement(), AccountSignInForm::Placement::settings);
    // As a user does it: typed into the focused window, Return in the
    // password, so the form goes while one of its fields holds the focus.
    ASSERT_TRUE(activate(*s.pane));
    // The surrounding spaces and markup test trimming and plain-text display.
    first->emailField()->setText(QStringLiteral(" <b>ana@example.com</b> "));
    first->passwordField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return first->passwordField()->hasFocus(); }));
    QTest::keyClicks(first->passwordField(), QStringLiteral("pw"));
    QTest::keyClick(first->passwordField(), Qt::Key_Return);
    // While signing in, the same form stays in place.
    ASSERT_EQ(s.kind(), AccountKind::SigningIn);
    EXPECT_EQ(s.pane->form(), first);
    // The session's email still contains the markup, and the label must show it literally because
    // its format is PlainText.
    s.api->completeLast(AccountViewScene::session(QStringLiteral("<b>ana@example.com</b>")));
    ASSERT_TRUE(waitUntil([&] { return s.pane->signOutButton() != nullptr; }));

    EXPECT_FALSE(s.pane->form());
    EXPECT_EQ(s.pane->emailLabel()->text(), QStringLiteral("<b>ana@example.com</b>"));
    EXPECT_EQ(s.pane->emailLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(s.pane->emailLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(s.pane->signOutButton()->text(), QStringLiteral("Sair"));
    EXPECT_FALSE(s.pane->signOutButton()->autoDefault());
    EXPECT_EQ(s.pane->signOutNote()->text(), QStringLiteral("Sair encerra a sessão só neste computador."));
    // Swapping the form out on success did not undo what the form keeps.
    ASSERT_TRUE(waitUntil([&] { return s.defaults.contains(s.emailKey); }));
    EXPECT_EQ(s.defaults.string(s.emailKey), QStringLiteral("<b>ana@example.com</b>"));

    QTest::mouseClick(s.pane->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(s.kind(), AccountKind::SignedOut);
    ASSERT_TRUE(s.pane->form());
    EXPECT_FALSE(s.pane->signOutButton());
    // The new form is prefilled with the remembered email but not the password.
    EXPECT_EQ(s.pane->form()->emailField()->text(), QStringLiteral("<b>ana@example.com</b>"));
    EXPECT_TRUE(s.pane->form()->passwordField()->text().isEmpty());
    EXPECT_FALSE(s.pane->form()->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return s.api->signOuts.size() == 1; }));
}

TEST(AccountSettingsView, TheFormStaysThroughSigningInAndFailingAndShowsTheMessage)
{
    AccountPaneScene s;
    AccountSignInForm *form = s.pane->form();
    s.signInThroughTheForm(QStringLiteral("ana@example.com"), QStringLiteral("wrong"));
    // The fields are disabled while the request is pending.
    EXPECT_FALSE(form->emailField()->isEnabled());
    s.api->completeLast(Unexpected(AccountError::invalidCredentials()));
    ASSERT_TRUE(waitUntil([&] { return s.kind() == AccountKind::Failed; }));
    // On failure the form object is kept, with the message on one line and the typed password
    // intact.
    EXPECT_EQ(s.pane->form(), form);
    EXPECT_EQ(form->errorLine()->text(), QStringLiteral("E-mail ou senha incorretos."));
    EXPECT_EQ(form->errorLine()->lines(), 1);
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("wrong"));
    // The user did not change, so nothing animates.
    EXPECT_FALSE(s.pane->swapAnimation());
    EXPECT_FALSE(form->cancelButton());
}

TEST(AccountSettingsView, OnlyAChangeOfUserAnimatesWithTheMotionTheDesktopAsksFor)
{
    for (const bool less : {true, false}) {
        AccountPaneScene s;
        s.lessMotion = less;
        s.signInThroughTheForm(QStringLiteral("ana@example.com"), QStringLiteral("pw"));
        // Submitting alone does not animate. Only the swap after a successful sign-in does.
        EXPECT_FALSE(s.pane->swapAnimation());
        s.api->completeLast(AccountViewScene::session());
        ASSERT_TRUE(waitUntil([&] { return s.pane->signOutButton() != nullptr; }));
        QPropertyAnimation *animation = s.pane->swapAnimation();
        ASSERT_TRUE(animation) << less;
        // Reduced motion gives 150 ms with OutQuad. Otherwise the spring(0.2, 1.0) duration
        // applies with a custom curve.
        EXPECT_EQ(animation->duration(), less ? 150 : Motion::spring(0.2, 1.0).durationMs);
        EXPECT_EQ(animation->easingCurve().type(), less ? QEasingCurve::OutQuad : QEasingCurve::Custom);
    }
}

TEST(AccountSettingsView, TheSpringSettlesWithoutOvershoot)
{
    // false selects the full-motion spring curve.
    const QEasingCurve curve = AccountSettingsView::swapCurve(false).easing;
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    double previous = 0;
    // Twenty samples must never fall or pass 1, which shows the spring does not overshoot.
    for (int step = 1; step <= 20; ++step) {
        const double value = curve.valueForProgress(step / 20.0);
        EXPECT_GE(value, previous);
        EXPECT_LE(value, 1.0);
        previous = value;
    }
}

} // namespace
