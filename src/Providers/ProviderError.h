#pragma once

#include "Providers/AssistantFailure.h"

#include <QString>

#include <utility>
#include <variant>

namespace ovix {

// The data a provider sent could not be read as JSON. `detail` says where,
// for the log; the user sees only the fixed text.
struct JsonReadFailure {
    QString detail;
    friend bool operator==(const JsonReadFailure &, const JsonReadFailure &) = default;
};

// The one error of every assistant provider: one of our typed failures, or
// unreadable JSON. A plain value, usable from any thread.
class ProviderError
{
public:
    using Payload = std::variant<AssistantFailure, JsonReadFailure>;

    ProviderError(AssistantFailure failure)
        : m_payload(std::move(failure))
    {
    }
    ProviderError(JsonReadFailure failure)
        : m_payload(std::move(failure))
    {
    }

    const Payload &payload() const { return m_payload; }
    // The failure when the error is one, else nullptr.
    const AssistantFailure *failure() const { return std::get_if<AssistantFailure>(&m_payload); }
    bool isJsonReadFailure() const { return std::holds_alternative<JsonReadFailure>(m_payload); }

    // The text the user sees.
    QString description() const;

    friend bool operator==(const ProviderError &, const ProviderError &) = default;

private:
    Payload m_payload;
};

} // namespace ovix
