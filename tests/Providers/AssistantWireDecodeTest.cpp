#include "Providers/AssistantWire.h"

#include "Printers.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

const QString kUnfinished =
    QStringLiteral("O provedor não concluiu a resposta. Confira o modelo e os limites da conta.");

TEST(AssistantWireDecode, OpenAIEventsYieldTextTheEndOrAFailure)
{
    using Decoded = Expected<std::optional<AssistantStreamEvent>, ProviderError>;
    const Decoded nothing = std::optional<AssistantStreamEvent>();
    const auto piece = [](const char *text) -> Decoded {
        return std::optional(AssistantStreamEvent::piece(QString::fromUtf8(text)));
    };
    const Decoded unfinished = Unexpected(ProviderError(AssistantFailure::message(kUnfinished)));
    const Decoded invalid = Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    struct Case {
        const char *name;
        const char *data;
        Decoded expected;
    };
    const Case cases[] = {
        {"", "[DONE]", nothing},
        {"", R"({"type":"response.output_text.delta","delta":"Olá"})", piece("Olá")},
        {"", R"({"type":"response.refusal.delta","delta":"não"})", piece("não")},
        {"", R"({"type":"response.output_text.delta","delta":{"text":"x"}})", nothing},
        {"", R"({"type":"response.output_text.delta"})", nothing},
        {"response.output_text.delta", R"({"delta":"pelo nome"})", piece("pelo nome")},
        {"response.completed", R"({"type":7})", std::optional(AssistantStreamEvent::done())},
        {"", R"({"type":"response.completed"})", std::optional(AssistantStreamEvent::done())},
        {"", R"({"type":"error","error":{"message":"x"}})", unfinished},
        {"", R"({"type":"response.failed"})", unfinished},
        {"", R"({"type":"response.incomplete"})", unfinished},
        {"response.failed", R"({"type":"response.created"})", nothing},
        {"", R"({"type":"response.output_item.added"})", nothing},
        {"", R"([1])", invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const ServerSentEvent event{QString::fromLatin1(c.name), QString::fromUtf8(c.data)};
        EXPECT_EQ(AssistantWire::decode(event, AssistantProvider::openAI), c.expected);
    }
    const auto notJSON = AssistantWire::decode(ServerSentEvent{{}, QStringLiteral("{")}, AssistantProvider::openAI);
    ASSERT_FALSE(notJSON);
    EXPECT_TRUE(notJSON.error().isJsonReadFailure());
}

} // namespace
