// The tab's agent sign-in in a real window: asking for the agent while
// signed out shows the sheet once; closing it lowers the tab's flag; signing
// in through it against a local account backend turns the agent on.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Account/AccountSignInRequest.h"
#include "Account/AccountStore.h"
#include "Account/OVIXBackend.h"
#include "Platform/UserDefaults.h"
#include "Terminal/SessionFixture.h"
#include "UI/Account/AccountErrorLine.h"
#include "UI/Account/AccountSignInForm.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Account/AccountSubmitButton.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "support/Await.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Body of a successful token answer: access and refresh tokens valid for 3600 seconds, and the
// user whose email the test later reads back from the AccountStore.
QByteArray tokens()
{
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("access_token"), QStringLiteral("access-1")},
                   {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                   {QStringLiteral("expires_in"), 3600},
                   {QStringLiteral("user"),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")},
                                {QStringLiteral("email"), QStringLiteral("ana@example.com")}}},
               })
        .toJson(QJsonDocument::Compact);
}

// Fixture that points the configuration home and the window's initial directory at the test's home
// and reopens the standard defaults from there. It also finishes the first steps and calls
// forgetRestore on the shared account store before each test.
class AgentSignInWindow : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        // Reopened after the variables are set, so the defaults are read from the test's
        // configuration folder and not from one opened earlier.
        UserDefaults::reopenStandard();
        finishFirstSteps();
        AccountStore::shared().forgetRestore();
    }
    void TearDown() override
    {
        UserDefaults::reopenStandard();
        SessionEnvironment::TearDown();
    }

    // Only visible sheets count, so one that is closed but not yet destroyed is left out.
    static QList<AccountSignInSheet *> sheets(const QWidget &window)
    {
        QList<AccountSignInSheet *> shown;
        for (AccountSignInSheet *sheet : window.findChildren<AccountSignInSheet *>()) {
            if (sheet->isVisible())
                shown << sheet;
        }
        return shown;
    }
    // Found by its visible text; null when the window has no such action.
    static QAction *agentCommand(const QWidget &window)
    {
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Agente no terminal"))
                return action;
        }
        return nullptr;
    }
};

TEST_F(AgentSignInWindow, AskingForTheAgentSignedOutShowsTheSheetOnceAndSigningInTurnsItOn)
{
    auto started = HttpServer::start();
    ASSERT_TRUE(started);
    HttpServer &server = **started;
    // Answers are served in order: the token answer for the sign-in, then an empty 204 for the
    // next request.
    server.answer({200, {}, tokens()});
    server.answer({204, {}, {}});
    UserDefaults &preferences = UserDefaults::standard();
    // With the backend URL and client key written here, the account store counts as configured for
    // the window opened below.
    preferences.setValue(QString::fromLatin1(OVIXBackend::kBackendURLKey), server.url().toString());
    preferences.setValue(QString::fromLatin1(OVIXBackend::kClientKeyKey), QStringLiteral("sb_publishable_window"));

    app::Application application;
    app::MainWindow &window = *application.openWindow();
    Workspace &workspace = window.workspace();
    TerminalTab &tab = *workspace.selectedTab();
    // A fresh window is signed out, so the agent switch starts out needing a sign-in.
    ASSERT_EQ(workspace.agentSwitchAvailability(tab), AgentSwitchAvailability::needsSignIn);
    QAction *agent = agentCommand(window);
    ASSERT_TRUE(agent);

    agent->trigger();
    // The flag goes up at once, while the agent stays off until a sign-in succeeds.
    EXPECT_TRUE(tab.agentSignInPending());
    EXPECT_FALSE(tab.agentEnabled());
    ASSERT_TRUE(waitUntil([&] { return sheets(window).size() == 1; }));
    AccountSignInSheet *sheet = sheets(window).front();
    EXPECT_EQ(sheet->reasonLabel()->text(), AccountSignInRequest::agent().reason);
    // Asked again while it shows: still the one sheet.
    agent->trigger();
    QCoreApplication::processEvents();
    // findChildren counts hidden sheets too, so this proves that no second sheet was made.
    EXPECT_EQ(window.findChildren<AccountSignInSheet *>().size(), 1);

    // Cancelling lowers the flag and leaves the agent off.
    QPointer<AccountSignInSheet> cancelled = sheet;
    QTest::mouseClick(sheet->form()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !cancelled; }));
    EXPECT_FALSE(tab.agentSignInPending());
    EXPECT_FALSE(tab.agentEnabled());
    // Cancelling sent nothing to the backend.
    EXPECT_TRUE(server.requests().isEmpty());

    agent->trigger();
    ASSERT_TRUE(waitUntil([&] { return sheets(window).size() == 1; }));
    sheet = sheets(window).front();
    QPointer<AccountSignInSheet> signing = sheet;
    sheet->form()->rememberToggle()->setChecked(false);
    sheet->form()->emailField()->setText(QStringLiteral("ana@example.com"));
    sheet->form()->passwordField()->setText(QStringLiteral("senha"));
    QTest::mouseClick(sheet->form()->submitButton(), Qt::LeftButton);
    // The agent turning on is the first sign that the sign-in finished. After it, the sheet closes
    // and the tab is in assistant mode with the ovixAI provider.
    ASSERT_TRUE(waitUntil([&] { return tab.agentEnabled(); }));
    EXPECT_TRUE(waitUntil([&] { return !signing; }));
    EXPECT_FALSE(tab.agentSignInPending());
    EXPECT_EQ(tab.mode(), ComposerMode::assistant);
    EXPECT_EQ(workspace.assistantConfiguration(tab).provider, AssistantProvider::ovixAI);
    EXPECT_EQ(workspace.agentSwitchAvailability(tab), AgentSwitchAvailability::available);
    // Only the token request was sent, and it carries the typed password in its body.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().path, QStringLiteral("/auth/v1/token"));
    EXPECT_TRUE(server.requests().front().body.contains("senha"));
    EXPECT_EQ(AccountStore::shared().state().signedInUser().value_or(AccountUser{}).email,
              QStringLiteral("ana@example.com"));

    // The account is the whole run's: the next test starts signed out.
    await(AccountStore::shared().signOut());
    EXPECT_EQ(AccountStore::shared().state().kind, AccountStore::State::Kind::SignedOut);
}

// A build that knows no account backend says so where the form would show,
// before anything is typed, and sends nothing.
TEST_F(AgentSignInWindow, WithoutAnAccountServiceTheSheetSaysSoAtOnce)
{
    // No backend URL or client key is set here, so the shared account store is not configured.
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    TerminalTab &tab = *window.workspace().selectedTab();
    ASSERT_FALSE(AccountStore::shared().isConfigured());
    QAction *agent = agentCommand(window);
    ASSERT_TRUE(agent);

    agent->trigger();
    ASSERT_TRUE(waitUntil([&] { return sheets(window).size() == 1; }));
    AccountSignInSheet *sheet = sheets(window).front();
    AccountSignInForm *form = sheet->form();
    EXPECT_TRUE(form->offersNoService());
    EXPECT_EQ(form->errorLine()->message(), QStringLiteral("A conta do OVIX não está configurada neste build."));
    EXPECT_TRUE(form->errorLine()->isVisible());
    // The fields and the submit button are hidden while the cancel button stays, so the sheet can
    // still be closed.
    for (QWidget *hidden : {static_cast<QWidget *>(form->emailField()), static_cast<QWidget *>(form->passwordField()),
                            static_cast<QWidget *>(form->submitButton())})
        EXPECT_FALSE(hidden->isVisible());
    ASSERT_TRUE(form->cancelButton());
    EXPECT_TRUE(form->cancelButton()->isVisible());

    // Return on the form must not submit anything: the store stays signed out.
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_EQ(AccountStore::shared().state().kind, AccountStore::State::Kind::SignedOut) << "nothing was tried";
    QPointer<AccountSignInSheet> closing = sheet;
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !closing; }));
    // Closing this sheet lowers the pending flag just as in the configured case.
    EXPECT_FALSE(tab.agentSignInPending());
    EXPECT_FALSE(tab.agentEnabled());
}

} // namespace
