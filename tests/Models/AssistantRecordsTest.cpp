/*
 * Checks the small value types around the assistant. These are AssistantProvider with its raw
 * values, titles and capability flags, and raw-value decoding shared by ChatMessage::Role and
 * ComposerMode. Also covered are AssistantConfiguration's JSON and use as a hash key, AIModel's
 * display name, when AssistantContext counts as empty, and ChatMessage equality. Raw values match
 * exactly, so any difference in case or spacing fails.
 */
#include "Models/AIModel.h"
#include "Models/AssistantConfiguration.h"
#include "Models/AssistantContext.h"
#include "Models/AssistantProvider.h"
#include "Models/ChatMessage.h"
#include "Models/ComposerMode.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

using namespace ovix;

namespace {

TEST(AssistantProvider, CarriesItsTextsAndCapabilities)
{
    struct Case {
        AssistantProvider provider;
        const char *raw;
        const char *title;
        bool agent;
        bool anthropicShaped;
    };
    // Each row fixes a provider's raw value, which is also its id, its title and its two
    // capability flags, and the rows follow the order of allCases.
    const Case cases[] = {
        {AssistantProvider::openAI, "openAI", "OpenAI · API key", false, false},
        {AssistantProvider::anthropic, "anthropic", "Anthropic · API key", true, true},
        {AssistantProvider::chatGPT, "chatGPT", "ChatGPT · Entrar na conta", false, false},
        {AssistantProvider::ovixAI, "ovixAI", "OVIX AI", true, true},
    };
    // Keeps the table complete: a new provider without a row fails here.
    ASSERT_EQ(allCases<AssistantProvider>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<AssistantProvider>()[i], c.provider) << "list order";
        EXPECT_EQ(rawValue(c.provider), c.raw);
        EXPECT_EQ(id(c.provider), c.raw);
        EXPECT_EQ(title(c.provider), QString::fromUtf8(c.title));
        EXPECT_EQ(supportsAgent(c.provider), c.agent);
        EXPECT_EQ(isAnthropicShaped(c.provider), c.anthropicShaped);
        EXPECT_EQ(fromRawValue<AssistantProvider>(QString::fromUtf8(c.raw)), c.provider);
        // The raw value must also survive a trip through its JSON form.
        EXPECT_EQ(decodeRawValue<AssistantProvider>(rawValueJson(c.provider)).value(), c.provider);
    }

    // The profile choices are the providers without ovixAI, in the same order as allCases.
    const auto choices = profileChoices();
    EXPECT_EQ(std::vector(choices.begin(), choices.end()),
              (std::vector{AssistantProvider::openAI, AssistantProvider::anthropic, AssistantProvider::chatGPT}));
}

TEST(RawValues, MatchExactlyAndCaseSensitively)
{
    // Other casing, surrounding spaces and the empty string give nothing from fromRawValue and
    // DataCorrupted from decodeRawValue.
    for (const char *text : {"OpenAI", "Anthropic", "chatgpt", "OVIXAI", " openAI", "openAI ", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fromRawValue<AssistantProvider>(QString::fromUtf8(text)), std::nullopt);
        const auto decoded = decodeRawValue<AssistantProvider>(QJsonValue(QString::fromUtf8(text)));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, DecodeErrorKind::DataCorrupted);
    }
    EXPECT_EQ(fromRawValue<ChatMessage::Role>(u"user"), ChatMessage::Role::user);
    EXPECT_EQ(fromRawValue<ChatMessage::Role>(u"assistant"), ChatMessage::Role::assistant);
    EXPECT_EQ(fromRawValue<ChatMessage::Role>(u"User"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChatMessage::Role>(u"system"), std::nullopt);
}

TEST(ComposerModeJson, IsItsRawValueAndNothingElse)
{
    struct Case {
        const char *json;
        std::optional<ComposerMode> mode;
        DecodeErrorKind kind = DecodeErrorKind::DataCorrupted;
    };
    // A string naming no mode is DataCorrupted, a number or an object is TypeMismatch, and a known
    // mode writes back to exactly its JSON string.
    const Case cases[] = {
        {R"("terminal")", ComposerMode::terminal},
        {R"("assistant")", ComposerMode::assistant},
        {R"("Terminal")", std::nullopt},
        {R"("")", std::nullopt},
        {"0", std::nullopt, DecodeErrorKind::TypeMismatch},
        {R"({"terminal": {}})", std::nullopt, DecodeErrorKind::TypeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeRawValue<ComposerMode>(jsonText(c.json));
        ASSERT_EQ(decoded.hasValue(), c.mode.has_value());
        if (c.mode) {
            EXPECT_EQ(*decoded, *c.mode);
            EXPECT_EQ(rawValueJson(*c.mode), jsonText(c.json));
        } else {
            EXPECT_EQ(decoded.error().kind, c.kind);
        }
    }
    // There are two modes, and terminal is first.
    EXPECT_EQ(allCases<ComposerMode>().size(), 2u);
    EXPECT_EQ(allCases<ComposerMode>().front(), ComposerMode::terminal);
}

TEST(AssistantConfigurationJson, RoundTripsAndServesAsMapKey)
{
    const AssistantConfiguration configuration{AssistantProvider::chatGPT, QStringLiteral("gpt-5")};
    // The configuration is written as the provider's raw value plus the model, and the model takes
    // part in equality.
    EXPECT_EQ(configuration.toJson(), jsonText(R"({"provider": "chatGPT", "model": "gpt-5"})").toObject());
    EXPECT_EQ(AssistantConfiguration::fromJson(configuration.toJson()).value(), configuration);
    EXPECT_NE(configuration, (AssistantConfiguration{AssistantProvider::chatGPT, QString()}));

    // Using AssistantProvider as a QHash key requires it to be hashable.
    QHash<AssistantProvider, int> byProvider{{AssistantProvider::openAI, 1}, {AssistantProvider::ovixAI, 2}};
    EXPECT_EQ(byProvider.value(AssistantProvider::ovixAI), 2);
}

TEST(AIModel, ShowsItsIdOnlyWhenMadeWithoutAName)
{
    // A missing name falls back to the id, but an empty name given explicitly stays empty.
    EXPECT_EQ(AIModel("gpt-5", std::nullopt, true).name, "gpt-5");
    EXPECT_EQ(AIModel("gpt-5", QString(""), true).name, "");
    EXPECT_EQ(AIModel("gpt-5", QString("GPT-5"), false).name, "GPT-5");
}

TEST(AssistantContext, IsEmptyWhenTheFiveContextTextsAre)
{
    using Field = QString AssistantContext::*;
    const Field contextFields[] = {&AssistantContext::directory, &AssistantContext::host,
                                   &AssistantContext::selectedText, &AssistantContext::commandsText,
                                   &AssistantContext::screenText};
    // A summary alone leaves the context empty, while any one of the five context texts makes it
    // non-empty.
    AssistantContext onlySummary;
    onlySummary.summary = QStringLiteral("Pasta e tela");
    EXPECT_TRUE(onlySummary.isEmpty());
    EXPECT_TRUE(AssistantContext().isEmpty());
    for (const Field field : contextFields) {
        AssistantContext context;
        // The pointer to member sets exactly one field per pass.
        context.*field = QStringLiteral("x");
        EXPECT_FALSE(context.isEmpty());
    }
}

TEST(ChatMessage, DiffersInAnyFieldIncludingNoneAgainstEmpty)
{
    // The base sets every field except contextText and modeNotice. Each change below alters a
    // single detail and must make the message unequal.
    const ChatMessage base{
        .id = QUuid::createUuid(),
        .role = ChatMessage::Role::assistant,
        .text = QStringLiteral("Pronto."),
        .images = {ImageAttachment{QUuid::createUuid(), QByteArray("\x89PNG", 4), "image/png", "Imagem.png"}},
        .contextSummary = QStringLiteral("Pasta"),
        .blocks = {AssistantBlock::text("Pronto."), AssistantBlock::toolResult("t1", "ok", false)},
        .kind = ChatMessage::Kind::text,
    };
    EXPECT_EQ(base.contextText, std::nullopt);
    EXPECT_EQ(base.modeNotice, std::nullopt);
    EXPECT_EQ(ChatMessage(base), base);

    // The changes cover an empty QString against nullopt, one byte of image data, the case of a
    // filename, one flag inside a block, the order of blocks, the kind and the role.
    const std::function<void(ChatMessage &)> changes[] = {
        [](ChatMessage &m) { m.modeNotice = QString(); },
        [](ChatMessage &m) { m.contextText = QString(); },
        [](ChatMessage &m) { m.images[0].data[1] = 'X'; },
        [](ChatMessage &m) { m.images[0].filename = "imagem.png"; },
        [](ChatMessage &m) { m.blocks[1] = AssistantBlock::toolResult("t1", "ok", true); },
        [](ChatMessage &m) { std::swap(m.blocks[0], m.blocks[1]); },
        [](ChatMessage &m) { m.kind = ChatMessage::Kind::continuation; },
        [](ChatMessage &m) { m.role = ChatMessage::Role::user; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        ChatMessage changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
    }
}

} // namespace
