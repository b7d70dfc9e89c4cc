/*
 * Gives each provider its stored raw string, its display title and two capability tests, plus the
 * subset offered in a profile's picker. Every function switches on or compares the enum alone and
 * keeps no state.
 */
#include "Models/AssistantProvider.h"

namespace ovix {

QString rawValue(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::openAI:
        return QStringLiteral("openAI");
    case AssistantProvider::anthropic:
        return QStringLiteral("anthropic");
    case AssistantProvider::chatGPT:
        return QStringLiteral("chatGPT");
    case AssistantProvider::ovixAI:
        return QStringLiteral("ovixAI");
    }
    // Reached only for a value that is none of the four enumerators.
    Q_UNREACHABLE();
}

QString title(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::openAI:
        return QStringLiteral("OpenAI · API key");
    case AssistantProvider::anthropic:
        return QStringLiteral("Anthropic · API key");
    case AssistantProvider::chatGPT:
        return QStringLiteral("ChatGPT · Entrar na conta");
    case AssistantProvider::ovixAI:
        return QStringLiteral("OVIX AI");
    }
    Q_UNREACHABLE();
}

bool supportsAgent(AssistantProvider provider)
{
    return provider == AssistantProvider::anthropic || provider == AssistantProvider::ovixAI;
}

bool isAnthropicShaped(AssistantProvider provider)
{
    return provider == AssistantProvider::anthropic || provider == AssistantProvider::ovixAI;
}

std::span<const AssistantProvider> profileChoices()
{
    // Leaves out ovixAI, so a picker built from this list offers three of the four providers.
    static constexpr std::array kChoices{AssistantProvider::openAI, AssistantProvider::anthropic,
                                         AssistantProvider::chatGPT};
    return kChoices;
}

} // namespace ovix
