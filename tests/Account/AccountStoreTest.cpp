/*
 * Drives AccountStore against a fake account API and a fake token store, with a clock the fixture
 * controls and preferences kept in a temporary JSON file. The tests check when tokens are handed
 * out or refreshed, how callers share one refresh, how sign-in, sign-out and the start-up read
 * race, and how failures change the state and the stored session. The fake API keeps each call
 * pending until a test completes it. When `hold` is set, the fake token store also holds each
 * operation until a test releases it. This lets each test fix the order of events by hand and then
 * await the pending results. Every stateChanged signal is counted in `stateChanges`.
 */
#include "Account/AccountStore.h"
#include "Platform/UserDefaults.h"

#include "AccountFakes.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ovix;
using namespace ovix::test;

namespace {

using Kind = FakeAccountAPI::Call::Kind;
using State = AccountStore::State;

// Fixed instant from which every session expiry and the store's clock start. Tests move `now` away
// from it to age a session.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);
// The message the failed state carries after a refresh reports a dead session.
// ARefreshAnsweredAsADeadSessionEndsIt compares against it.
const QString kExpired = QStringLiteral("Sua sessão expirou. Entre de novo.");

// The id is a name-based version 5 UUID of the email under the null namespace. The same email
// therefore always gives an equal user, so states built separately compare equal.
AccountUser userNamed(const QString &email)
{
    return AccountUser{QUuid::createUuidV5(QUuid(), email), email};
}

// Tokens come out as `access-<token>` and `refresh-<token>`, and the session expires secondsLeft
// after kNow. For example, sessionOf("1", 60) expires at kNow + 60 s. Equal arguments give equal
// sessions, and the checks on tokens->item rely on this.
AccountSession sessionOf(const QString &token, qint64 secondsLeft = 3600, const QString &email = QStringLiteral("ana@example.com"))
{
    return AccountSession{QStringLiteral("access-") + token, QStringLiteral("refresh-") + token, kNow.addSecs(secondsLeft),
                          userNamed(email)};
}

class AccountStoreTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Nothing may stay suspended past the test.
        api->cancelOpen();
        // Held token-store operations run to the end here, before the fixture's members are
        // destroyed.
        tokens->releaseAll();
    }

    std::unique_ptr<AccountStore> makeStore()
    {
        // The lambda reads the fixture's `now` on each call, so a test ages the session by
        // changing `now` without building a new store.
        auto made = std::make_unique<AccountStore>(api, tokens, preferences, [this] { return now; });
        // The counter belongs to the fixture, so a store built later by makeStore keeps adding to
        // the same count.
        QObject::connect(made.get(), &AccountStore::stateChanged, [this] { ++stateChanges; });
        return made;
    }

    // A store signed in with `session` through a completed sign-in.
    void signInWith(const AccountSession &session, bool remember = true)
    {
        auto pending = store->signIn(session.user.email, QStringLiteral("pw"), remember);
        // The fake answers only when completed, so the session is supplied between starting the
        // sign-in and awaiting it.
        api->completeLast(session);
        await(pending);
    }

    // Declared first because members start in declaration order, and preferences needs the
    // folder's path.
    QTemporaryDir folder;
    UserDefaults preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::shared_ptr<FakeAccountAPI> api = std::make_shared<FakeAccountAPI>();
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
    QDateTime now = kNow;
    int stateChanges = 0;
    // Built last, since makeStore reads api, tokens, preferences and now, which must already
    // exist.
    std::unique_ptr<AccountStore> store = makeStore();
};

TEST_F(AccountStoreTest, ATokenWithAMinuteLeftIsHandedOutAndOneWithLessIsRefreshed)
{
    // The session expires exactly 60 s after kNow, so at kNow one full minute is left and no
    // refresh is sent.
    signInWith(sessionOf(QStringLiteral("1"), 60));
    EXPECT_EQ(await(store->validAccessToken()).valueOr(QString()), QStringLiteral("access-1"));
    EXPECT_EQ(api->count(Kind::Refresh), 0);

    now = kNow.addMSecs(100); // 59.9 seconds left
    auto pending = store->validAccessToken();
    // At 59.9 s left the token falls under the one-minute margin. The request starts a refresh
    // that sends the stored refresh token.
    ASSERT_EQ(api->count(Kind::Refresh), 1);
    EXPECT_EQ(api->last().first, QStringLiteral("refresh-1"));
    api->completeLast(sessionOf(QStringLiteral("2")));
    EXPECT_EQ(await(pending).valueOr(QString()), QStringLiteral("access-2"));
    // The refreshed session replaces the stored one because this sign-in used remember = true.
    EXPECT_EQ(tokens->item, sessionOf(QStringLiteral("2")));
}

TEST_F(AccountStoreTest, TwoCallersNearExpiryShareOneRefresh)
{
    // With ten seconds left, the first request starts a refresh and the second joins it instead of
    // sending its own.
    signInWith(sessionOf(QStringLiteral("1"), 10));
    auto first = store->validAccessToken();
    auto second = store->validAccessToken();
    EXPECT_EQ(api->count(Kind::Refresh), 1);
    api->completeLast(sessionOf(QStringLiteral("2")));
    EXPECT_EQ(await(first).valueOr(QString()), QStringLiteral("access-2"));
    EXPECT_EQ(await(second).valueOr(QString()), QStringLiteral("access-2"));
    EXPECT_EQ(api->count(Kind::Refresh), 1);
    // Only two saves appear, the sign-in's and the single refresh's. A second refresh would have
    // added a third.
    EXPECT_EQ(tokens->operations, (QStringList{QStringLiteral("save access-1"), QStringLiteral("save access-2")}));
}

TEST_F(AccountStoreTest, SigningOutDuringARefreshCancelsItAndAdoptsNothing)
{
    signInWith(sessionOf(QStringLiteral("1"), 10));
    // `starter` begins the refresh and `joiner` waits on it. Sign-out ends them with different
    // errors.
    auto starter = store->validAccessToken();
    auto joiner = store->validAccessToken();
    ASSERT_EQ(api->count(Kind::Refresh), 1);

    await(store->signOut());
    EXPECT_EQ(store->state(), State::signedOut());
    // The caller that began the refresh gets sessionExpired, while the one that joined sees a
    // cancellation.
    EXPECT_EQ(await(starter).error(), AccountError::sessionExpired());
    EXPECT_TRUE(await(joiner).error().isCancellation());
    // Checked again after the awaits: the cancelled refresh ending late adopts no session.
    EXPECT_EQ(store->state(), State::signedOut());
    EXPECT_EQ(tokens->item, std::nullopt);
    // Sign-out sends the access token in use at that moment to the backend, once.
    EXPECT_EQ(api->signOuts, QStringList{QStringLiteral("access-1")});
    // With no session left, a new request fails with sessionExpired.
    EXPECT_EQ(await(store->validAccessToken()).error(), AccountError::sessionExpired());
}

TEST_F(AccountStoreTest, ASignInThatWinsOverTheStartUpReadKeepsItsSession)
{
    tokens->item = sessionOf(QStringLiteral("old"), 3600, QStringLiteral("old@example.com"));
    // The start-up load stays suspended, so the sign-in below can finish before the read does.
    tokens->hold = true;
    store->restore();
    ASSERT_EQ(tokens->held.size(), 1u);

    auto signingIn = store->signIn(QStringLiteral("new@example.com"), QStringLiteral("pw"), true);
    api->completeLast(sessionOf(QStringLiteral("new"), 3600, QStringLiteral("new@example.com")));
    tokens->releaseAll(); // the read ends now, with the old session, then the save
    await(signingIn);

    // The old session from the late read does not replace the newer one from sign-in.
    EXPECT_EQ(store->state(), State::signedIn(userNamed(QStringLiteral("new@example.com"))));
    EXPECT_EQ(await(store->validAccessToken()).valueOr(QString()), QStringLiteral("access-new"));
}

TEST_F(AccountStoreTest, AStartUpReadEndingDuringASignInInstallsTheSessionForAFailedSignIn)
{
    tokens->item = sessionOf(QStringLiteral("old"));
    tokens->hold = true;
    store->restore();
    auto signingIn = store->signIn(QStringLiteral("ana@example.com"), QStringLiteral("wrong"), true);
    // The stored session arrives while sign-in still waits on the API. The state stays signingIn
    // instead of switching to the restored user.
    tokens->releaseAll();
    EXPECT_EQ(store->state(), State::signingIn());

    // Once the sign-in fails, the session read at start-up is installed instead of a failed state.
    api->completeLast(Unexpected(AccountError::invalidCredentials()));
    await(signingIn);
    EXPECT_EQ(store->state(), State::signedIn(sessionOf(QStringLiteral("old")).user));
    EXPECT_EQ(await(store->validAccessToken()).valueOr(QString()), QStringLiteral("access-old"));
}

TEST_F(AccountStoreTest, WithRememberOffTheSessionLivesOnlyInMemory)
{
    // A session stored earlier. A sign-in with remember off removes it and saves nothing in its
    // place.
    tokens->item = sessionOf(QStringLiteral("stored"));
    signInWith(sessionOf(QStringLiteral("1"), 10), false);
    EXPECT_EQ(tokens->item, std::nullopt);

    auto pending = store->validAccessToken();
    api->completeLast(sessionOf(QStringLiteral("2")));
    EXPECT_EQ(await(pending).valueOr(QString()), QStringLiteral("access-2"));
    EXPECT_EQ(tokens->item, std::nullopt);
    // No operation mentions a save, which covers the refresh as well as the sign-in.
    EXPECT_FALSE(tokens->operations.join(' ').contains(QStringLiteral("save")));

    store = makeStore(); // the next run
    store->restore();
    // Nothing was stored, so restore in the next run finds no session.
    EXPECT_EQ(store->state(), State::signedOut());
    EXPECT_EQ(await(store->validAccessToken()).error(), AccountError::sessionExpired());
}

TEST_F(AccountStoreTest, AnUnauthorizedTokenIsRefreshedOnlyWhenItIsStillThePresentOne)
{
    // While signed out there is no token to refresh, and the handler answers false.
    EXPECT_FALSE(await(store->handleUnauthorized(QStringLiteral("access-1"))));
    signInWith(sessionOf(QStringLiteral("1")));
    // `access-0` is not the present token, so the handler answers true and sends no refresh.
    EXPECT_TRUE(await(store->handleUnauthorized(QStringLiteral("access-0"))));
    EXPECT_EQ(api->count(Kind::Refresh), 0);

    auto pending = store->handleUnauthorized(QStringLiteral("access-1"));
    ASSERT_EQ(api->count(Kind::Refresh), 1);
    api->completeLast(sessionOf(QStringLiteral("2")));
    EXPECT_TRUE(await(pending));

    pending = store->handleUnauthorized(QStringLiteral("access-2"));
    // A refresh that fails as offline makes the handler answer false.
    api->completeLast(Unexpected(AccountError::offline()));
    EXPECT_FALSE(await(pending));
}

TEST_F(AccountStoreTest, ARefreshAnsweredAsADeadSessionEndsIt)
{
    signInWith(sessionOf(QStringLiteral("1"), 10));
    // Both errors count as a dead session. The caller gets the error itself, the state becomes
    // failed with kExpired, and the stored session is removed.
    for (const AccountError &dead : {AccountError::sessionExpired(), AccountError::invalidCredentials()}) {
        auto pending = store->validAccessToken();
        api->completeLast(Unexpected(dead));
        EXPECT_EQ(await(pending).error(), dead);
        EXPECT_EQ(store->state(), State::failed(kExpired));
        EXPECT_EQ(tokens->item, std::nullopt);
        // Removal succeeded here, so no void marker is left in the preferences.
        EXPECT_FALSE(preferences.contains(QString::fromLatin1(AccountStore::kSessionVoidKey)));
        // Signs in again with ten seconds left, so the next loop pass starts near expiry as well.
        signInWith(sessionOf(QStringLiteral("1"), 10));
    }
}

TEST_F(AccountStoreTest, ARefreshThatCannotReachTheBackendKeepsTheSession)
{
    signInWith(sessionOf(QStringLiteral("1"), 10));
    // These errors reach the caller but leave the signed-in state and the stored session
    // unchanged.
    for (const AccountError &passing : {AccountError::offline(), AccountError::rateLimited(), AccountError::server(500)}) {
        auto pending = store->validAccessToken();
        api->completeLast(Unexpected(passing));
        EXPECT_EQ(await(pending).error(), passing);
        EXPECT_EQ(store->state(), State::signedIn(sessionOf(QStringLiteral("1")).user));
        EXPECT_EQ(tokens->item, sessionOf(QStringLiteral("1"), 10));
    }
    // The next request tries again.
    auto pending = store->validAccessToken();
    // Three failed refreshes plus this one make four. A failure is not remembered, so each
    // near-expiry request tries again.
    EXPECT_EQ(api->count(Kind::Refresh), 4);
    api->completeLast(sessionOf(QStringLiteral("2")));
    EXPECT_EQ(await(pending).valueOr(QString()), QStringLiteral("access-2"));
}

TEST_F(AccountStoreTest, ASessionThatCouldNotBeRemovedIsNotRestoredByTheNextRun)
{
    signInWith(sessionOf(QStringLiteral("1")));
    // Writes to the token store now fail, so sign-out cannot remove the stored session.
    tokens->failWrites = true;
    await(store->signOut());
    EXPECT_EQ(tokens->item, sessionOf(QStringLiteral("1"))); // still stored
    // When removal fails, the store writes kSessionVoidKey = true into the preferences so that the
    // stored session counts as void.
    EXPECT_EQ(preferences.value(QString::fromLatin1(AccountStore::kSessionVoidKey)), QVariant(true));

    // A restart: the preferences are read from the file again.
    tokens->failWrites = false;
    // A new UserDefaults on the same file shows that the marker was written to the file.
    UserDefaults reread(preferences.filePath());
    AccountStore next(api, tokens, reread, [this] { return now; });
    next.restore();
    // Seeing the marker, the next run refuses the stored session. Now that writes succeed, it
    // deletes that session and clears the marker.
    EXPECT_EQ(await(next.validAccessToken()).error(), AccountError::sessionExpired());
    EXPECT_EQ(next.state(), State::signedOut());
    EXPECT_EQ(tokens->item, std::nullopt);
    EXPECT_FALSE(reread.contains(QString::fromLatin1(AccountStore::kSessionVoidKey)));

    // And the run after that restores normally again.
    tokens->item = sessionOf(QStringLiteral("3"));
    // With the marker gone, a stored session is restored as usual.
    AccountStore third(api, tokens, reread, [this] { return now; });
    third.restore();
    EXPECT_EQ(await(third.validAccessToken()).valueOr(QString()), QStringLiteral("access-3"));
}

TEST_F(AccountStoreTest, RestoreReadsOnceAndFailuresLeaveTheStoreSignedOut)
{
    // Every load from the token store fails.
    tokens->failLoads = true;
    EXPECT_FALSE(store->restoreStarted());
    store->restore();
    // The second call does nothing; the operations below show a single load.
    store->restore();
    EXPECT_TRUE(store->restoreStarted());
    EXPECT_TRUE(api->calls.empty()); // nothing goes over the network
    EXPECT_EQ(tokens->operations, QStringList{QStringLiteral("load")});
    EXPECT_EQ(store->state(), State::signedOut());
    // A failed read leaves the starting signedOut state and emits no stateChanged.
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(AccountStoreTest, SignInTrimsTheEmailAndReportsItsOutcome)
{
    // Surrounding whitespace is trimmed from the email only; the password is passed on exactly as
    // typed.
    auto pending = store->signIn(QStringLiteral(" \tana@example.com\n"), QStringLiteral(" pw \n"), true);
    EXPECT_EQ(store->state(), State::signingIn());
    // A second sign-in while one runs does nothing.
    await(store->signIn(QStringLiteral("x@example.com"), QStringLiteral("pw"), true));
    ASSERT_EQ(api->count(Kind::SignIn), 1);
    EXPECT_EQ(api->last().first, QStringLiteral("ana@example.com"));
    EXPECT_EQ(api->last().second, QStringLiteral(" pw \n"));
    api->completeLast(Unexpected(AccountError::invalidCredentials()));
    await(pending);
    // invalidCredentials becomes a failed state carrying a user-facing message.
    EXPECT_EQ(store->state(), State::failed(QStringLiteral("E-mail ou senha incorretos.")));

    CancellationSource cancel;
    pending = store->signIn(QStringLiteral("ana@example.com"), QStringLiteral("pw"), true, cancel.token());
    // Cancelling before the API answers takes the store back to signedOut.
    cancel.cancel();
    await(pending);
    EXPECT_EQ(store->state(), State::signedOut());
    EXPECT_EQ(stateChanges, 4); // signingIn, failed, signingIn, signedOut
    // No sign-in here ever saved or removed a session.
    EXPECT_EQ(tokens->operations, QStringList());
}

TEST_F(AccountStoreTest, WritesReachTheStoreOneAtATimeInCallOrder)
{
    // Each token-store operation waits until a test releases it, one at a time.
    tokens->hold = true;
    auto signingIn = store->signIn(QStringLiteral("ana@example.com"), QStringLiteral("pw"), true);
    api->completeLast(sessionOf(QStringLiteral("1")));
    auto signingOut = store->signOut();
    EXPECT_EQ(tokens->held.size(), 1u); // the removal waits for the save
    tokens->releaseOne();
    EXPECT_EQ(tokens->item, sessionOf(QStringLiteral("1")));
    ASSERT_EQ(tokens->held.size(), 1u);
    // As soon as the save has landed and the removal is still pending, the void marker is already
    // set.
    EXPECT_EQ(preferences.value(QString::fromLatin1(AccountStore::kSessionVoidKey)), QVariant(true));
    tokens->releaseOne();
    await(signingIn);
    await(signingOut);
    EXPECT_EQ(tokens->operations, (QStringList{QStringLiteral("save access-1"), QStringLiteral("remove")}));
    EXPECT_EQ(tokens->item, std::nullopt);
    // The marker is cleared after the removal succeeds.
    EXPECT_FALSE(preferences.contains(QString::fromLatin1(AccountStore::kSessionVoidKey)));
}

} // namespace
