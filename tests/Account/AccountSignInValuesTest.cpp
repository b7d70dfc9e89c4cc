/*
 * Table-driven tests for small value helpers of the sign-in flow: form validity, the remembered
 * sign-in choices kept in UserDefaults, the shared sign-in request objects, and the help text for
 * the agent switch. Each test loops over a Case array and streams the row into the failure
 * message, so a failing row names itself. Some checks read the preferences back through a second
 * UserDefaults on the same file path.
 */
#include "Account/AccountFormRules.h"
#include "Account/AccountSignInMemory.h"
#include "Account/AccountSignInRequest.h"
#include "Account/AgentSwitchAvailability.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

using namespace ovix;

namespace {

TEST(AccountFormRules, CanSubmitFollowsTheTrimmedEmailAndTheUntrimmedPassword)
{
    struct Case {
        const char *email;
        const char *password;
        bool expected;
    };
    // From these rows, the trimmed e-mail needs an "@" and a "." anywhere, and the password counts
    // even when it is only spaces; "  @.  " passes because nothing more is asked.
    const Case cases[] = {
        {"ana@example.com", "x", true},
        {"  ana@example.com\n", "x", true},     // spaces and a line break around it
        {"ana.silva@example", "x", true},       // the only dot before the "@"
        {"ana@example", "x", false},            // no dot
        {"ana.example.com", "x", false},        // no "@"
        {"ana@example.com", "   ", true},       // a password of spaces
        {"ana@example.com", "", false},         // no password
        {"  @.  ", "x", true},                  // the rule asks no more than both signs
        {"", "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AccountFormRules::canSubmit(QString::fromUtf8(c.email), QString::fromUtf8(c.password)), c.expected)
            << c.email << " / '" << c.password << "'";
    }
}

class AccountSignInMemoryTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    // Members are built in declaration order: the folder before the file path it supplies, and
    // defaults before memory, which holds it.
    UserDefaults defaults{folder.filePath(QStringLiteral("preferences.json"))};
    AccountSignInMemory memory{defaults};
    const QString rememberKey = QString::fromLatin1(AccountSignInMemory::kRememberKey);
    const QString emailKey = QString::fromLatin1(AccountSignInMemory::kLastEmailKey);
};

TEST_F(AccountSignInMemoryTest, RememberReadsTheStoredBoolAndOnForAnythingElse)
{
    struct Case {
        const char *what;
        QVariant stored; // invalid: absent
        bool expected;
    };
    // Only a stored boolean false turns remembering off; the text "false" and the number 0 still
    // count as on.
    const Case cases[] = {
        {"absent", QVariant(), true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
        {"the text false", QVariant(QStringLiteral("false")), true},
        {"the number 0", QVariant(0), true},
    };
    for (const Case &c : cases) {
        // Clears the key first so an earlier row's value cannot leak into this one.
        defaults.remove(rememberKey);
        if (c.stored.isValid())
            defaults.setValue(rememberKey, c.stored);
        EXPECT_EQ(memory.remember(), c.expected) << c.what;
    }
}

TEST_F(AccountSignInMemoryTest, SignedInKeepsTheTrimmedEmailOnlyWhileRemembering)
{
    memory.signedIn(QStringLiteral("  ana@example.com\n"), true);
    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.value(rememberKey), QVariant(true));
    EXPECT_EQ(reread.string(emailKey), QStringLiteral("ana@example.com"));
    EXPECT_EQ(AccountSignInMemory(reread).lastEmail(), QStringLiteral("ana@example.com"));

    // Signing in without remembering stores false and deletes the saved e-mail, so nothing is
    // offered next time.
    memory.signedIn(QStringLiteral("bia@example.com"), false);
    UserDefaults after(defaults.filePath());
    EXPECT_EQ(after.value(rememberKey), QVariant(false));
    EXPECT_FALSE(after.contains(emailKey));
    EXPECT_FALSE(AccountSignInMemory(after).remember());
    EXPECT_EQ(AccountSignInMemory(after).lastEmail(), std::nullopt);
}

TEST_F(AccountSignInMemoryTest, AStoredEmailIsNotOfferedWhileRememberIsOff)
{
    defaults.setValue(emailKey, QStringLiteral("ana@example.com"));
    defaults.setValue(rememberKey, false);
    EXPECT_EQ(memory.lastEmail(), std::nullopt);
    // Text that is not a boolean counts as remembering on, so the stored e-mail is offered again.
    defaults.setValue(rememberKey, QStringLiteral("no"));
    EXPECT_EQ(memory.lastEmail(), QStringLiteral("ana@example.com"));
    // A stored value that is not text gives no e-mail.
    defaults.setValue(emailKey, 42);
    EXPECT_EQ(memory.lastEmail(), std::nullopt);
}

TEST(AccountSignInRequest, TheSharedRequestsAreMadeOnceWithTheirPurposeAndClosingSentence)
{
    struct Case {
        const AccountSignInRequest &(*request)();
        AccountSignInRequest::Purpose purpose;
        const char *ending;
    };
    const Case cases[] = {
        {&AccountSignInRequest::ovixAI, AccountSignInRequest::Purpose::ovixAISetting, "Entre na sua conta para usar."},
        {&AccountSignInRequest::agent, AccountSignInRequest::Purpose::agent, "Entre na sua conta para usar."},
        {&AccountSignInRequest::expired, AccountSignInRequest::Purpose::error,
         "Entre na sua conta para continuar usando o OVIX AI."},
    };
    QSet<QUuid> ids;
    for (const Case &c : cases) {
        // Each accessor is called twice and both results must be equal, so the shared request is
        // made once.
        const AccountSignInRequest first = c.request();
        EXPECT_EQ(c.request(), first);
        EXPECT_FALSE(first.id.isNull());
        EXPECT_EQ(first.purpose, c.purpose);
        EXPECT_TRUE(first.reason.endsWith(QString::fromUtf8(c.ending))) << first.reason.toStdString();
        ids.insert(first.id);
    }
    // Three distinct ids show each accessor has its own request.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(AccountSignInRequest::expired().reason, QStringLiteral("Entre na sua conta para continuar usando o OVIX AI."));
    EXPECT_TRUE(AccountSignInRequest::ovixAI().reason.contains(QStringLiteral("OVIX AI")));
    EXPECT_TRUE(AccountSignInRequest::agent().reason.contains(QStringLiteral("agente")));
}

TEST(AgentSwitchAvailability, HelpWritesTheShortcutItIsGiven)
{
    struct Case {
        AgentSwitchAvailability availability;
        const char *expected;
    };
    // The given shortcut follows a middle dot when the switch can be used; the sign-in row shows
    // no shortcut.
    const Case cases[] = {
        {AgentSwitchAvailability::available, "Trabalhar no terminal · Ctrl+Shift+I"},
        {AgentSwitchAvailability::needsSignIn, "Trabalhar no terminal: entre na sua conta para usar o OVIX AI"},
        {AgentSwitchAvailability::offerOVIXAI, "Trabalhar no terminal com o OVIX AI · Ctrl+Shift+I"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(help(c.availability, QStringLiteral("Ctrl+Shift+I")), QString::fromUtf8(c.expected));
}

} // namespace
