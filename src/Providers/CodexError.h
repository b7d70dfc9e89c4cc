#pragma once

#include "Providers/CodexPipeWriter.h"
#include "Providers/ProviderError.h"

#include <QString>

#include <utility>
#include <variant>

namespace ovix {

// The Codex program answered a request with an error. Its code and message
// are not kept: the user sees one fixed text.
struct CodexRejected {
    friend bool operator==(const CodexRejected &, const CodexRejected &) = default;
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
// cancellation, or a system error of the launch. A plain value.
class CodexError
{
public:
    using Payload = std::variant<ProviderError, CodexPipeFailure, CodexRejected, CodexCancelled, CodexSystemFailure>;

    CodexError(ProviderError error) : m_payload(std::move(error)) {}
    CodexError(AssistantFailure failure) : m_payload(ProviderError(std::move(failure))) {}
    CodexError(CodexPipeFailure failure) : m_payload(failure) {}
    CodexError(CodexRejected rejected) : m_payload(rejected) {}
    CodexError(CodexCancelled cancelled) : m_payload(cancelled) {}
    CodexError(CodexSystemFailure failure) : m_payload(std::move(failure)) {}

    static CodexError cancelled() { return CodexError(CodexCancelled{}); }
    static CodexError rejected() { return CodexError(CodexRejected{}); }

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
