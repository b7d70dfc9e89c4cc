#include "Providers/AssistantKeychain.h"

#include "../Printers.h"
#include "support/Await.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-0123456789abcdef");

using Presence = Expected<AssistantKeychain::Presence, AssistantFailure>;

class AssistantKeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
        ASSERT_TRUE(secrets::isPresent());
    }

    std::optional<QString> stored(AssistantProvider provider)
    {
        auto result = await(keychain.read(provider));
        if (!result) {
            ADD_FAILURE() << "read failed: " << result.error().errorDescription().toStdString();
            return std::nullopt;
        }
        return *result;
    }

    Expected<void, AssistantFailure> save(const QString &key, AssistantProvider provider)
    {
        return await(keychain.save(key, provider));
    }

    AssistantKeychain keychain;
};

TEST_F(AssistantKeychainTest, AKeyIsStoredTrimmedReplacedAndRemoved)
{
    EXPECT_EQ(stored(AssistantProvider::anthropic), std::nullopt);
    EXPECT_EQ(await(keychain.contains(AssistantProvider::anthropic)), Presence(AssistantKeychain::Presence::absent));

    ASSERT_TRUE(save(QStringLiteral("  ") + kKey + QStringLiteral(" \n"), AssistantProvider::anthropic));
    EXPECT_EQ(stored(AssistantProvider::anthropic), kKey);
    EXPECT_EQ(await(keychain.contains(AssistantProvider::anthropic)), Presence(AssistantKeychain::Presence::stored));
    // The item is where other tools find it, under the provider's raw name.
    const SecretRead raw = await(SecretStore(QStringLiteral("com.ovix.assistant.api-keys")).read(QStringLiteral("anthropic")));
    EXPECT_EQ(raw.data, kKey.toUtf8());
    // Only the encrypted keyring holds it: no preference or other file.
    EXPECT_TRUE(secrets::filesContaining(secrets::rootFolder(), kKey.toUtf8()).isEmpty());

    ASSERT_TRUE(save(QStringLiteral("sk-ant-second"), AssistantProvider::anthropic));
    EXPECT_EQ(stored(AssistantProvider::anthropic), QStringLiteral("sk-ant-second"));

    const AssistantFailure lineBreak = AssistantFailure::message(QStringLiteral("A chave não pode conter quebras de linha."));
    EXPECT_EQ(save(QStringLiteral("sk-ant\nthird"), AssistantProvider::anthropic).error(), lineBreak);
    EXPECT_EQ(save(QStringLiteral("sk-ant\rthird"), AssistantProvider::anthropic).error(), lineBreak);
    EXPECT_EQ(stored(AssistantProvider::anthropic), QStringLiteral("sk-ant-second"));

    ASSERT_TRUE(save(QStringLiteral(" \t\n"), AssistantProvider::anthropic));
    EXPECT_EQ(stored(AssistantProvider::anthropic), std::nullopt);
    EXPECT_TRUE(save(QString(), AssistantProvider::anthropic)) << "removing an absent key succeeds";
}

TEST_F(AssistantKeychainTest, ProvidersHaveTheirOwnItemsAndTwoStoreNone)
{
    ASSERT_TRUE(save(QStringLiteral("sk-openai"), AssistantProvider::openAI));
    ASSERT_TRUE(save(QStringLiteral("sk-anthropic"), AssistantProvider::anthropic));
    ASSERT_TRUE(save(QString(), AssistantProvider::openAI));
    EXPECT_EQ(stored(AssistantProvider::openAI), std::nullopt);
    EXPECT_EQ(stored(AssistantProvider::anthropic), QStringLiteral("sk-anthropic"));

    struct Case {
        AssistantProvider provider;
        QString text;
    };
    const Case refused[] = {
        {AssistantProvider::chatGPT, QStringLiteral("Use Entrar com ChatGPT para este provedor.")},
        {AssistantProvider::ovixAI, QStringLiteral("O OVIX AI usa a sua conta, sem API key.")},
    };
    for (const Case &c : refused) {
        for (const QString &key : {QStringLiteral("sk-x"), QString()})
            EXPECT_EQ(save(key, c.provider).error(), AssistantFailure::message(c.text));
        EXPECT_EQ(stored(c.provider), std::nullopt);
        EXPECT_EQ(await(keychain.contains(c.provider)), Presence(AssistantKeychain::Presence::absent));
    }
}

TEST_F(AssistantKeychainTest, ALockedCollectionAnswersItsStatusWithoutAPrompt)
{
    ASSERT_TRUE(save(kKey, AssistantProvider::openAI));
    ASSERT_TRUE(secrets::lockDefaultCollection());
    const auto contains = await(keychain.contains(AssistantProvider::openAI));
    ASSERT_FALSE(contains);
    EXPECT_EQ(contains.error().errorDescription(),
              QStringLiteral("Não foi possível acessar o chaveiro do sistema (-26007). Desbloqueie sua sessão e tente "
                             "novamente."));
    EXPECT_EQ(contains.error(), AssistantKeychain::failure(SecretStatus::Locked));
}

} // namespace
