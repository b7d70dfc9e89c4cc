#include "Assistant/AssistantController.h"

#include "../ControllerSupport.h"
#include "../Printers.h"
#include "Providers/CodexAssistant.h"
#include "support/SecretService.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

using Outcome = AssistantSendOutcome;
using Has = Expected<AssistantKeychain::Presence, AssistantFailure>;

const QString kKey = QStringLiteral("sk-ant-api03-controller-test-key");

class ControllerKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
        ASSERT_TRUE(secrets::isPresent());
    }

    void storeKey()
    {
        ASSERT_TRUE(await(harness.controller.saveAPIKey(kKey, AssistantProvider::anthropic)));
    }

    ControllerHarness harness;
};

TEST_F(ControllerKeysTest, AnAnswerIsCutContinuedAndRunsTwoCommands)
{
    storeKey();
    harness.agentOn = true;
    harness.server->answer(turn({said("Vou ver a pasta ")}, QStringLiteral("max_tokens")));
    harness.server->answer(turn({said("e o disco."), tool("tu_1", R"({"command":"ls"})"),
                                 tool("tu_2", R"({"command":"df -h"})")},
                                QStringLiteral("tool_use")));
    harness.server->answer(turn({said("Pronto: a pasta tem 3 arquivos.")}, QStringLiteral("end_turn")));

    EXPECT_EQ(harness.send(AssistantProvider::anthropic), Outcome::completed());
    EXPECT_EQ(harness.commands, (QStringList{QStringLiteral("ls"), QStringLiteral("df -h")}));
    const std::vector<ChatMessage> &messages = harness.controller.messages();
    EXPECT_EQ(shape(messages), "uacara");
    EXPECT_EQ(messages[1].text, QStringLiteral("Vou ver a pasta "));
    EXPECT_EQ(messages[2].text, QStringLiteral("Continue exatamente de onde parou, sem repetir o que já escreveu."));
    EXPECT_EQ(messages[3].text, QStringLiteral("e o disco."));
    EXPECT_EQ(messages[4].modeNotice, AssistantWire::turnNotice(true, AssistantStyle::standard));
    EXPECT_EQ(resultTexts({messages[4]}).size(), 2);
    EXPECT_EQ(messages[5].text, QStringLiteral("Pronto: a pasta tem 3 arquivos."));
    EXPECT_EQ(harness.controller.note(), std::nullopt);
    EXPECT_EQ(harness.controller.error(), std::nullopt);
    EXPECT_EQ(harness.controller.apiStatus(), QStringLiteral("Conectado a Anthropic"));

    // The key went in each request's header and nowhere else.
    ASSERT_EQ(harness.server->requests().size(), 3);
    for (const RecordedRequest &request : harness.server->requests()) {
        EXPECT_EQ(request.header("x-api-key"), kKey.toUtf8());
        EXPECT_EQ(request.path, QStringLiteral("/v1/messages"));
        EXPECT_FALSE(request.body.contains(kKey.toUtf8()));
    }
    for (const ChatMessage &message : messages)
        EXPECT_FALSE(message.text.contains(kKey));
}

TEST_F(ControllerKeysTest, A401FromAnthropicIsNeverRetried)
{
    storeKey();
    harness.server->answer(refusedWith(401));
    harness.server->answer(turn({said("Olá")}, QStringLiteral("end_turn")));
    EXPECT_EQ(harness.send(AssistantProvider::anthropic), Outcome::failed());
    EXPECT_EQ(harness.server->requests().size(), 1);
    EXPECT_TRUE(harness.rejectedTokens.isEmpty());
    ASSERT_NE(harness.controller.error(), std::nullopt);
    EXPECT_FALSE(harness.controller.error()->contains(kKey));
    EXPECT_TRUE(harness.controller.messages().empty());
}

TEST_F(ControllerKeysTest, WithoutAKeyNothingIsSent)
{
    EXPECT_EQ(harness.send(AssistantProvider::anthropic), Outcome::failed());
    EXPECT_EQ(harness.controller.error(),
              QStringLiteral("Salve a API key deste provedor nas configurações do assistente."));
    EXPECT_TRUE(harness.controller.messages().empty());
    EXPECT_TRUE(harness.server->requests().isEmpty());

    const QString before = harness.controller.apiStatus();
    await(harness.controller.refreshModels({AssistantProvider::anthropic, {}}));
    EXPECT_TRUE(harness.controller.models().isEmpty());
    EXPECT_EQ(harness.controller.error(), QStringLiteral("Salve a API key antes de carregar os modelos."));
    EXPECT_EQ(harness.controller.apiStatus(), before);
}

TEST_F(ControllerKeysTest, KeyStatusesFollowTheSecretStore)
{
    AssistantController &controller = harness.controller;
    EXPECT_EQ(await(controller.hasAPIKey(AssistantProvider::anthropic)), Has(AssistantKeychain::Presence::absent));
    storeKey();
    EXPECT_EQ(await(controller.hasAPIKey(AssistantProvider::anthropic)), Has(AssistantKeychain::Presence::stored));
    EXPECT_EQ(controller.selectedProvider(), AssistantProvider::anthropic);
    EXPECT_EQ(controller.apiStatus(), QStringLiteral("API key salva no chaveiro do sistema; conexão ainda não verificada"));
    EXPECT_EQ(controller.connectionStatus(), controller.apiStatus());

    ASSERT_TRUE(await(controller.saveAPIKey(QStringLiteral("  "), AssistantProvider::anthropic)));
    EXPECT_EQ(controller.apiStatus(), QStringLiteral("API key removida"));
    EXPECT_EQ(await(controller.hasAPIKey(AssistantProvider::anthropic)), Has(AssistantKeychain::Presence::absent));

    // Refused for ChatGPT: nothing changes.
    EXPECT_FALSE(await(controller.saveAPIKey(QStringLiteral("sk-x"), AssistantProvider::chatGPT)));
    EXPECT_EQ(controller.apiStatus(), QStringLiteral("API key removida"));
    EXPECT_EQ(controller.selectedProvider(), AssistantProvider::anthropic);
}

TEST_F(ControllerKeysTest, TwoModelRequestsInARowOnlyTheSecondApplies)
{
    storeKey();
    harness.server->answer(ScriptedAnswer(200, {{"Content-Type", "application/json"}},
                                          R"({"data":[{"id":"claude-a","display_name":"A"}],"has_more":false})"));
    auto first = harness.controller.refreshModels({AssistantProvider::anthropic, {}});
    auto second = harness.controller.refreshModels({AssistantProvider::ovixAI, {}});
    await(second);
    await(first);
    EXPECT_EQ(harness.controller.models(), AssistantController::ovixAIModels());
    ASSERT_EQ(harness.controller.models().size(), 3);
    EXPECT_EQ(harness.controller.models()[0].id, QStringLiteral("claude-haiku-5-5"));
    EXPECT_EQ(harness.controller.models()[2].name, QStringLiteral("Opus 5.5"));
    EXPECT_EQ(harness.controller.error(), std::nullopt);
    EXPECT_EQ(harness.controller.apiStatus(),
              QStringLiteral("Modelos carregados; escolha um modelo de texto com visão para enviar imagens"));

    harness.server->answer(ScriptedAnswer(200, {{"Content-Type", "application/json"}},
                                          R"({"data":[{"id":"claude-a","display_name":"A"}],"has_more":false})"));
    await(harness.controller.refreshModels({AssistantProvider::anthropic, {}}));
    ASSERT_EQ(harness.controller.models().size(), 1);
    EXPECT_EQ(harness.server->requests().last().header("x-api-key"), kKey.toUtf8());
}

} // namespace
