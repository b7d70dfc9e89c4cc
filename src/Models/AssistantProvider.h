#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// Which service answers a profile's assistant. The declaration order is the
// order of every list of providers.
enum class AssistantProvider : std::uint8_t {
    openAI,    // OpenAI Responses API, the user's API key
    anthropic, // Anthropic Messages API, the user's API key
    chatGPT,   // the user's ChatGPT sign-in through the external Codex program
    ovixAI,    // our own service, reached with the user's account
};

QString rawValue(AssistantProvider provider);
// Identity in lists and pickers: the raw value.
inline QString id(AssistantProvider provider) { return rawValue(provider); }
// The provider's name in the settings window and the conversation.
QString title(AssistantProvider provider);
bool supportsAgent(AssistantProvider provider);
// Requests and streamed answers in the Anthropic message format. Holds for
// the same cases as supportsAgent today, but answers a different question.
bool isAnthropicShaped(AssistantProvider provider);

template <>
inline std::span<const AssistantProvider> allCases<AssistantProvider>()
{
    static constexpr std::array kAll{AssistantProvider::openAI, AssistantProvider::anthropic,
                                     AssistantProvider::chatGPT, AssistantProvider::ovixAI};
    return kAll;
}

// What a profile may be set to; our own service is a global setting instead.
std::span<const AssistantProvider> profileChoices();

inline size_t qHash(AssistantProvider provider, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(provider), seed);
}

} // namespace ovix
