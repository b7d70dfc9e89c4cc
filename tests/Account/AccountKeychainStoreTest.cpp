/*
 * Tests AccountKeychainStore against a real secret service when the wrapper script provides one,
 * and against an injected Backend of coroutine lambdas otherwise. The fixture pairs the store with
 * a raw SecretStore on the same service name, so tests can plant or inspect the stored bytes
 * directly. The loaded() helper unwraps load and turns an error into a test failure. Cases cover
 * save, replace, load and remove, undecodable data being logged and deleted once, a locked keyring
 * reported as an error, and backend statuses reaching the caller.
 */
#include "Account/AccountKeychainStore.h"

#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

AccountSession sessionNamed(const QString &token)
{
    // The expiry has a 250 ms part, so the equality checks after load also require milliseconds to
    // survive encoding.
    return AccountSession{token, QStringLiteral("refresh-") + token,
                          QDateTime::fromMSecsSinceEpoch(1'765'000'000'250, Qt::UTC),
                          AccountUser{QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")),
                                      QStringLiteral("ana@example.com")}};
}

class AccountKeychainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp prevents the test body from running, so no case touches a missing
        // secret service.
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
    }

    // The loaded session; a failure fails the test.
    std::optional<AccountSession> loaded(AccountKeychainStore &from)
    {
        auto result = await(from.load());
        if (!result) {
            ADD_FAILURE() << "load failed with " << result.error().status;
            // An error also yields no session, but ADD_FAILURE has already marked the test failed,
            // so it cannot pass as an absent item.
            return std::nullopt;
        }
        return *result;
    }

    SecretRead rawItem() const { return await(raw.read(QString::fromLatin1(AccountKeychainStore::kAccount))); }

    AccountKeychainStore store;
    SecretStore raw{QString::fromLatin1(AccountKeychainStore::kService)};
};

TEST_F(AccountKeychainStoreTest, SavesReplacesLoadsAndRemovesTheSession)
{
    EXPECT_EQ(loaded(store), std::optional<AccountSession>());
    ASSERT_TRUE(await(store.save(sessionNamed(QStringLiteral("one")))));
    EXPECT_EQ(loaded(store), std::optional(sessionNamed(QStringLiteral("one"))));

    // A second save must replace the first item rather than add another.
    ASSERT_TRUE(await(store.save(sessionNamed(QStringLiteral("two")))));
    EXPECT_EQ(loaded(store), std::optional(sessionNamed(QStringLiteral("two"))));
    // A fresh store (a new run) finds the same item.
    AccountKeychainStore again;
    EXPECT_EQ(loaded(again), std::optional(sessionNamed(QStringLiteral("two"))));

    EXPECT_TRUE(await(store.remove()));
    // Removing an item that is already gone still reports success.
    EXPECT_TRUE(await(store.remove()));
    EXPECT_EQ(loaded(store), std::optional<AccountSession>());
    EXPECT_EQ(rawItem().status, SecretStatus::NotFound);
}

TEST_F(AccountKeychainStoreTest, DataThatIsNoSessionIsLoggedAndRemovedOnce)
{
    LogCapture log("dev.ovix.terminal.account");
    // One JSON value without session fields and one payload that is not JSON; both must be treated
    // as no session.
    for (const QByteArray &junk : {QByteArray("{}"), QByteArray("\xff not json")}) {
        log.clear();
        ASSERT_EQ(await(raw.write(QString::fromLatin1(AccountKeychainStore::kAccount), junk)), SecretStatus::Success);
        EXPECT_EQ(loaded(store), std::optional<AccountSession>());
        // The first load logs once and deletes the item; the second load finds nothing and adds no
        // log line.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("saved session could not be decoded; deleting it")});
        EXPECT_EQ(rawItem().status, SecretStatus::NotFound);
        EXPECT_EQ(loaded(store), std::optional<AccountSession>());
        EXPECT_EQ(log.lines().size(), 1);
    }
}

TEST_F(AccountKeychainStoreTest, ALockedKeyringIsAnErrorNotAnAbsentSession)
{
    ASSERT_TRUE(await(store.save(sessionNamed(QStringLiteral("kept")))));
    ASSERT_TRUE(secrets::lockDefaultCollection());
    const auto loaded = await(store.load());
    ASSERT_FALSE(loaded);
    // The message embeds the numeric status in parentheses, as the zero case at the end of the
    // file also shows.
    EXPECT_EQ(loaded.error(), AccountKeychainError{statusCode(SecretStatus::Locked)});
    EXPECT_EQ(loaded.error().description(),
              QStringLiteral("Não foi possível acessar o chaveiro do sistema (-26007). Desbloqueie sua sessão e "
                             "tente novamente."));
    // Saving while locked also fails instead of silently dropping the session.
    EXPECT_FALSE(await(store.save(sessionNamed(QStringLiteral("new")))));
}

// Without the secret store: the failures a backend can report reach the caller.
TEST(AccountKeychainStoreBackend, FailuresCarryTheirStatus)
{
    int removals = 0;
    // Read returns "[]", which is no session, so load tries to delete it; that removal reports
    // NoBackend and load returns that status.
    AccountKeychainStore::Backend backend{
        [](QString) -> QCoro::Task<SecretRead> { co_return SecretRead{SecretStatus::Success, "[]"}; },
        [](QString, QByteArray) -> QCoro::Task<SecretStatus> { co_return SecretStatus::AccessDenied; },
        [&removals](QString) -> QCoro::Task<SecretStatus> {
            ++removals;
            // The outer lambda is not a coroutine, so the count rises when it is called; the inner
            // lambda supplies the task.
            return [] () -> QCoro::Task<SecretStatus> { co_return SecretStatus::NoBackend; }();
        },
    };
    AccountKeychainStore store(backend);
    LogCapture log("dev.ovix.terminal.account");
    const auto loaded = await(store.load());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().status, statusCode(SecretStatus::NoBackend));
    EXPECT_EQ(removals, 1);
    // Save passes the write status through unchanged.
    EXPECT_EQ(await(store.save(sessionNamed(QStringLiteral("x")))).error().status, statusCode(SecretStatus::AccessDenied));
    EXPECT_EQ(await(store.remove()).error().status, statusCode(SecretStatus::NoBackend));
    EXPECT_EQ(AccountKeychainError{0}.description(),
              QStringLiteral("Não foi possível acessar o chaveiro do sistema (0). Desbloqueie sua sessão e tente novamente."));
}

} // namespace
