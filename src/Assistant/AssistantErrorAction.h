#pragma once

#include <cstdint>
#include <optional>

namespace ovix {

class AssistantFailure;
class ProviderError;

// The one remedy the conversation offers with an error.
enum class AssistantErrorAction : std::uint8_t { openSettings, signIn, retry, removeContext, noAction };

// The remedy of an assistant failure; anything that is not one (a network
// error, unreadable data) is worth another try. Pure, any thread.
AssistantErrorAction errorAction(const AssistantFailure *failure);
AssistantErrorAction errorAction(const ProviderError &error);

} // namespace ovix
