#pragma once

#include "Models/AssistantProvider.h"
#include "Platform/SecretStore.h"
#include "Providers/AssistantFailure.h"
#include "Support/Coroutine.h"
#include "Support/Result.h"

#include <QString>

#include <optional>

namespace ovix {

// The API keys of the key-based providers (OpenAI and Anthropic), one item
// each in the user's secret store under service kService, named by the
// provider's raw name. Keys live there and nowhere else: never in the
// preferences, a file, a log or a failure text.
//
// Main thread only: each operation resumes its caller there once the secret
// store has answered. No operation ever asks the user to unlock anything.
class AssistantKeychain
{
public:
    static constexpr const char *kService = "com.ovix.assistant.api-keys";

    enum class Presence { absent, stored };

    AssistantKeychain() : m_store(QString::fromLatin1(kService)) {}

    // The stored key, or none when there is no item.
    QCoro::Task<Expected<std::optional<QString>, AssistantFailure>> read(AssistantProvider provider) const;
    // Whether a key is stored. A locked collection answers with its status
    // instead of a prompt.
    QCoro::Task<Expected<Presence, AssistantFailure>> contains(AssistantProvider provider) const;
    // Stores the trimmed key, replacing the one there; a blank text removes
    // it (also when there is none). Refused for the providers that use no
    // key, and for a key with a line break inside; the stored key then stays.
    QCoro::Task<Expected<void, AssistantFailure>> save(QString key, AssistantProvider provider) const;

    // The failure for a secret store that answered `status`.
    static AssistantFailure failure(SecretStatus status);

private:
    SecretStore m_store;
};

} // namespace ovix
