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

// The provider could not be reached, or the transfer broke off before an
// answer was read. The text is ours, since the conversation shows it.
struct TransportFailure {
    enum class Kind {
        NoConnection,
        HostNotFound,
        TimedOut,
        SecureConnection,
        Other,
    };
    Kind kind = Kind::Other;
    friend bool operator==(const TransportFailure &, const TransportFailure &) = default;
};

// The caller cancelled the work (or the application is quitting); never
// shown as a failure of the provider.
struct ProviderCancelled {
    friend bool operator==(const ProviderCancelled &, const ProviderCancelled &) = default;
};

// The one error of every assistant provider: one of our typed failures,
// unreadable JSON, a failed transport or the caller's cancellation. A plain
// value, usable from any thread.
class ProviderError
{
public:
    using Payload = std::variant<AssistantFailure, JsonReadFailure, TransportFailure, ProviderCancelled>;

    ProviderError(AssistantFailure failure)
        : m_payload(std::move(failure))
    {
    }
    ProviderError(JsonReadFailure failure)
        : m_payload(std::move(failure))
    {
    }
    ProviderError(TransportFailure failure)
        : m_payload(failure)
    {
    }
    ProviderError(ProviderCancelled cancelled)
        : m_payload(cancelled)
    {
    }

    const Payload &payload() const { return m_payload; }
    // The failure when the error is one, else nullptr.
    const AssistantFailure *failure() const { return std::get_if<AssistantFailure>(&m_payload); }
    bool isJsonReadFailure() const { return std::holds_alternative<JsonReadFailure>(m_payload); }
    // The transport failure when the error is one, else nullptr.
    const TransportFailure *transportFailure() const { return std::get_if<TransportFailure>(&m_payload); }
    bool isCancellation() const { return std::holds_alternative<ProviderCancelled>(m_payload); }

    // The text the user sees.
    QString description() const;

    friend bool operator==(const ProviderError &, const ProviderError &) = default;

private:
    Payload m_payload;
};

} // namespace ovix
