/*
 * End-to-end test of one account session across two application runs. The first run signs in; the
 * second rebuilds the store from the same preferences file and restores the session from the
 * secret store with no network call. It then refreshes the session once for two callers near
 * expiry and signs out. A local HttpServer answers requests in the order they were queued, and a
 * shared QDateTime drives the store's clock. The preferences file and the captured log are then
 * searched for any token, the password or the e-mail.
 */
#include "Account/AccountAPI.h"
#include "Account/AccountKeychainStore.h"
#include "Account/AccountStore.h"
#include "Account/OVIXBackend.h"
#include "Platform/UserDefaults.h"

#include "support/Await.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

// Builds a compact token response whose tokens carry the given name, so "1" gives access-1 and
// refresh-1 and later checks can tell which answer a token came from; expires_in of 3600 seconds
// sets up the later refresh.
QByteArray tokens(const QString &name)
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("access_token"), QStringLiteral("access-") + name},
                             {QStringLiteral("refresh_token"), QStringLiteral("refresh-") + name},
                             {QStringLiteral("expires_in"), 3600},
                             {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")},
                                                                  {QStringLiteral("email"), QStringLiteral("ana@example.com")}}},
                         })
        .toJson(QJsonDocument::Compact);
}

// One run of the application's account store, over the real secret store.
struct AppRun {
    // The clock lambda reads through the pointer, so moving the test's `now` forward is seen by an
    // already built store.
    AppRun(UserDefaults &preferences, QDateTime *now)
        : store(std::make_shared<AccountAPI>(network, preferences), std::make_shared<AccountKeychainStore>(), preferences,
                [now] { return *now; })
    {
    }
    // Declared before store so it is constructed first, since store's initializer hands it to
    // AccountAPI.
    QNetworkAccessManager network;
    AccountStore store;
};

TEST(AccountEndToEnd, ASessionSurvivesARestartIsRefreshedOnceAndLeavesNothingBehind)
{
    if (secrets::rootFolder().isEmpty())
        GTEST_SKIP() << "runs only under with-secret-service.sh";
    LogCapture log("dev.ovix.terminal.account");
    auto started = HttpServer::start();
    ASSERT_TRUE(started);
    HttpServer &server = **started;
    // Answers are taken in order: the first for sign-in, the second for the refresh and the 204
    // for logout.
    server.answer({200, {}, tokens(QStringLiteral("1"))});
    server.answer({200, {}, tokens(QStringLiteral("2"))});
    server.answer({204, {}, {}});

    QTemporaryDir folder;
    const QString preferencesFile = folder.filePath(QStringLiteral("preferences.json"));
    QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // This scope ends the first run and its UserDefaults before the second opens the same
        // file, as a restart would; sync writes the values first.
        UserDefaults preferences(preferencesFile);
        preferences.setValue(QString::fromLatin1(OVIXBackend::kBackendURLKey), server.url().toString());
        preferences.setValue(QString::fromLatin1(OVIXBackend::kClientKeyKey), QStringLiteral("sb_publishable_e2e"));
        AppRun first(preferences, &now);
        first.store.restore();
        await(first.store.signIn(QStringLiteral("  ana@example.com\n"), QStringLiteral("secret pw"), true));
        ASSERT_EQ(first.store.state().kind, AccountStore::State::Kind::SignedIn);
        preferences.sync();
    }

    UserDefaults preferences(preferencesFile);
    AppRun second(preferences, &now);
    second.store.restore();
    // The server has still seen only the sign-in, so this token came from the secret store, not
    // from a refresh.
    EXPECT_EQ(await(second.store.validAccessToken()).valueOr(QString()), QStringLiteral("access-1"));
    EXPECT_EQ(second.store.state().signedInUser().value_or(AccountUser{}).email, QStringLiteral("ana@example.com"));
    EXPECT_EQ(server.requests().size(), 1);

    // Thirty seconds before the 3600-second lifetime ends, which the test expects the store to
    // treat as due for refresh.
    now = now.addSecs(3600 - 30);
    // Both requests start before either is awaited; both receive access-2 while the server sees a
    // single refresh, so the second joins the first.
    auto starter = second.store.validAccessToken();
    auto joined = second.store.validAccessToken();
    EXPECT_EQ(await(starter).valueOr(QString()), QStringLiteral("access-2"));
    EXPECT_EQ(await(joined).valueOr(QString()), QStringLiteral("access-2"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(1).query.toString(), QStringLiteral("grant_type=refresh_token"));
    EXPECT_TRUE(server.requests().at(1).body.contains("refresh-1"));

    await(second.store.signOut());
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().at(2).path, QStringLiteral("/auth/v1/logout"));
    EXPECT_EQ(server.requests().at(2).header("authorization"), QByteArray("Bearer access-2"));
    // Reads the item directly under the store's service and account names, bypassing
    // AccountKeychainStore.
    SecretStore raw{QString::fromLatin1(AccountKeychainStore::kService)};
    EXPECT_EQ(await(raw.read(QString::fromLatin1(AccountKeychainStore::kAccount))).status, SecretStatus::NotFound);
    EXPECT_FALSE(preferences.contains(QString::fromLatin1(AccountStore::kSessionVoidKey)));

    // The session lived only in memory and in the secret store.
    preferences.sync();
    QFile file(preferencesFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The prefixes match the tokens from both answers; each fragment must be absent from the
    // preferences file and from every captured log line.
    for (const char *secret : {"access-", "refresh-", "secret pw", "ana@example.com"}) {
        EXPECT_FALSE(stored.contains(secret)) << secret;
        EXPECT_FALSE(log.anyContains(QString::fromLatin1(secret))) << secret;
    }
}

} // namespace
