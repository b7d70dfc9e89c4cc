/*
 * Tests SecretStore against a Secret Service set up by with-secret-service.sh, using
 * QCoro::waitFor to block on each coroutine. An item is named by the store's service name plus an
 * account. The tests cover writing, replacing and removing an item, the Locked status when the
 * default collection is locked, that contains only looks at attributes, and that a write without a
 * running service fails and leaves the secret in no file under the service's root folder.
 */
#include "Platform/SecretStore.h"

#include "support/SecretService.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

using namespace ovix;
namespace secrets = ovix::test::secretservice;

namespace {

const QString kAccount = QStringLiteral("item");

class SecretStoreTest : public ::testing::Test
{
protected:
    // An empty rootFolder means the wrapper script did not set up the environment, so the test
    // skips; under the script, a service that is not present is a failure.
    void SetUp() override
    {
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
        ASSERT_TRUE(secrets::isPresent());
    }

    SecretStore store{QStringLiteral("dev.ovix.terminal.test")};
};

TEST_F(SecretStoreTest, WritesReadsReplacesAndRemovesAnItem)
{
    EXPECT_EQ(QCoro::waitFor(store.read(kAccount)).status, SecretStatus::NotFound);
    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::NotFound);

    ASSERT_EQ(QCoro::waitFor(store.write(kAccount, "first\0bytes")), SecretStatus::Success);
    SecretRead read = QCoro::waitFor(store.read(kAccount));
    EXPECT_EQ(read.status, SecretStatus::Success);
    EXPECT_EQ(read.data, QByteArray("first\0bytes"));
    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::Success);

    // Writing again replaces the item's secret: the read returns only the second value.
    ASSERT_EQ(QCoro::waitFor(store.write(kAccount, "second")), SecretStatus::Success);
    read = QCoro::waitFor(store.read(kAccount));
    EXPECT_EQ(read.status, SecretStatus::Success);
    EXPECT_EQ(read.data, QByteArray("second"));

    // Another account of the same service is another item.
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("other"))).status, SecretStatus::NotFound);

    EXPECT_EQ(QCoro::waitFor(store.remove(kAccount)), SecretStatus::Success);
    // Removing an item that is already gone still reports Success.
    EXPECT_EQ(QCoro::waitFor(store.remove(kAccount)), SecretStatus::Success);
    EXPECT_EQ(QCoro::waitFor(store.read(kAccount)).status, SecretStatus::NotFound);
}

TEST_F(SecretStoreTest, ALockedCollectionReportsLockedNotMissing)
{
    ASSERT_EQ(QCoro::waitFor(store.write(kAccount, "kept")), SecretStatus::Success);
    // The collection is first shown to be unlocked, so the Locked results below come from the
    // lock.
    EXPECT_FALSE(QCoro::waitFor(SecretStore::defaultCollectionLocked()));
    ASSERT_TRUE(secrets::lockDefaultCollection());
    ASSERT_TRUE(QCoro::waitFor(SecretStore::defaultCollectionLocked()));

    // The item exists, yet every operation reports Locked rather than NotFound or a plain failure.
    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::Locked);
    EXPECT_EQ(QCoro::waitFor(store.read(kAccount)).status, SecretStatus::Locked);
    EXPECT_EQ(QCoro::waitFor(store.write(kAccount, "replaced")), SecretStatus::Locked);
}

// Presence is told by the item's attributes: no session is opened for a
// secret, no secret is asked for, nothing is unlocked, also when the
// collection is locked.
TEST_F(SecretStoreTest, ContainsNeverReadsTheSecretNorUnlocks)
{
    ASSERT_EQ(QCoro::waitFor(store.write(kAccount, "kept")), SecretStatus::Success);
    // Records the service's calls from start onward; only those calls are checked below.
    secrets::SecretServiceCalls calls;
    ASSERT_TRUE(calls.start());

    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::Success);
    EXPECT_EQ(QCoro::waitFor(store.contains(QStringLiteral("other"))), SecretStatus::NotFound);
    // The same service under another store is the same item; another service is not.
    EXPECT_EQ(QCoro::waitFor(SecretStore(QStringLiteral("dev.ovix.terminal.test")).contains(kAccount)),
              SecretStatus::Success);
    EXPECT_EQ(QCoro::waitFor(SecretStore(QStringLiteral("dev.ovix.terminal.other")).contains(kAccount)),
              SecretStatus::NotFound);
    ASSERT_TRUE(secrets::lockDefaultCollection());
    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::Locked);

    const QStringList seen = calls.seen();
    for (const QString &call : seen) {
        // Any recorded call naming a session, a secret fetch, an unlock or a prompt fails the
        // test.
        for (const char *forbidden : {"OpenSession", "GetSecret", "Unlock", "Prompt."}) {
            EXPECT_FALSE(call.contains(QLatin1String(forbidden))) << call.toStdString();
        }
    }
    // This entry in seen() would mean the monitor missed its marker, so the recorded list might be
    // incomplete.
    EXPECT_FALSE(seen.contains(QStringLiteral("<the monitor lost the marker>")));
}

TEST_F(SecretStoreTest, WithoutASecretServiceAWriteFailsAndNoFileHoldsTheSecret)
{
    // The service is stopped before any call, so the store finds no backend.
    ASSERT_TRUE(secrets::stop());
    const QByteArray secret = "sk-never-on-disk-7c1f";
    const SecretStatus status = QCoro::waitFor(store.write(kAccount, secret));
    // The write must fail, and with a status other than NotFound.
    EXPECT_NE(status, SecretStatus::Success);
    EXPECT_NE(status, SecretStatus::NotFound);
    EXPECT_EQ(QCoro::waitFor(store.read(kAccount)).status == SecretStatus::Success, false);
    EXPECT_EQ(QCoro::waitFor(store.contains(kAccount)), SecretStatus::NoBackend);
    // Searching for the raw bytes covers every file under the service's folder, not one known
    // path.
    EXPECT_TRUE(secrets::filesContaining(secrets::rootFolder(), secret).isEmpty());
}

} // namespace
