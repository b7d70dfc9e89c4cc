#pragma once

#include "Providers/CodexPipeWriter.h"
#include "Providers/ProviderError.h"

#include <QString>

#include <utility>
#include <variant>

namespace ovix {

// The Codex program answered a request with an error. Its code and message
// are not kept, only what the message says of the cause: the user sees a
// fixed text per cause.
struct CodexRejected {
    enum class Cause {
        other,
        // The program could not reach the system keyring, where it keeps
        // its credentials.
        keyringUnavailable,
    };
    Cause cause = Cause::other;

    // The cause an error answer's message names.
    static Cause causeOf(const QString &message);

    friend bool operator==(const CodexRejected &, const CodexRejected &) = default;
};

// The program cannot reach its service and waits for the network.
struct CodexOffline {
    friend bool operator==(const CodexOffline &, const CodexOffline &) = default;
};

// The caller gave up, or the connection it waited for was replaced.
struct CodexCancelled {
    friend bool operator==(const CodexCancelled &, const CodexCancelled &) = default;
};

// A system call of the launch failed (folders, pipes, spawning the program).
struct CodexSystemFailure {
    int error = 0;
    QString description; // the step and the system's text
    friend bool operator==(const CodexSystemFailure &, const CodexSystemFailure &) = default;
};

// Why an operation of the Codex connection failed: a provider failure or
// unreadable output, the input writer's refusal, the program's refusal, a
// cancellation, a system error of the launch, or the program being offline.
// A plain value.
class CodexError
{
public:
    using Payload =
        std::variant<ProviderError, CodexPipeFailure, CodexRejected, CodexCancelled, CodexSystemFailure, CodexOffline>;

    CodexError(ProviderError error) : m_payload(std::move(error)) {}
    CodexError(AssistantFailure failure) : m_payload(ProviderError(std::move(failure))) {}
    CodexError(CodexPipeFailure failure) : m_payload(failure) {}
    CodexError(CodexRejected rejected) : m_payload(rejected) {}
    CodexError(CodexCancelled cancelled) : m_payload(cancelled) {}
    CodexError(CodexSystemFailure failure) : m_payload(std::move(failure)) {}
    CodexError(CodexOffline offline) : m_payload(offline) {}

    static CodexError cancelled() { return CodexError(CodexCancelled{}); }
    static CodexError rejected(CodexRejected::Cause cause = CodexRejected::Cause::other)
    {
        return CodexError(CodexRejected{cause});
    }
    static CodexError offline() { return CodexError(CodexOffline{}); }

    const Payload &payload() const { return m_payload; }
    template <class C>
    const C *as() const
    {
        return std::get_if<C>(&m_payload);
    }
    // The assistant failure inside, when the error is one.
    const AssistantFailure *failure() const;
    bool isCancellation() const { return std::holds_alternative<CodexCancelled>(m_payload); }

    // The text the user sees.
    QString description() const;

    friend bool operator==(const CodexError &, const CodexError &) = default;

private:
    Payload m_payload;
};

} // namespace ovix
