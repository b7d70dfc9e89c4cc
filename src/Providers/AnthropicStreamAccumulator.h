#pragma once

#include "Models/AssistantTurn.h"
#include "Providers/AssistantFailure.h"
#include "Providers/ProviderError.h"
#include "Providers/ServerSentEvent.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace ovix {

// Folds the event stream of an Anthropic-shaped answer (our own service and
// Anthropic's Messages API) into one turn: content blocks by index, the stop
// reason and the token usage. A value owned by the one task that reads the
// stream; one per request.
class AnthropicStreamAccumulator
{
public:
    // Folds one event in and returns the text to show now (a text delta, or
    // the initial text of a text block), if any. An event that fails changes
    // nothing; the stream ends with its error.
    Expected<std::optional<QString>, ProviderError> consume(const ServerSentEvent &event);

    // The turn built so far, without changing anything. Fails before the
    // message stop, and on a tool input that is not a JSON object unless the
    // turn was cut off (then that tool call is left out).
    Expected<AssistantTurn, AssistantFailure> finish() const;

    bool isComplete() const { return m_isComplete; }
    // Thinking deltas applied so far; the caller shows "thinking" when it grows.
    std::int64_t thinkingDeltas() const { return m_thinkingDeltas; }
    const std::optional<QString> &stopReason() const { return m_stopReason; }
    std::int64_t inputTokens() const { return m_inputTokens; }
    std::int64_t outputTokens() const { return m_outputTokens; }

    friend bool operator==(const AnthropicStreamAccumulator &, const AnthropicStreamAccumulator &) = default;

private:
    struct TextPartial {
        QString text;
        friend bool operator==(const TextPartial &, const TextPartial &) = default;
    };
    struct ThinkingPartial {
        QString thinking;
        QString signature;
        friend bool operator==(const ThinkingPartial &, const ThinkingPartial &) = default;
    };
    struct RedactedThinkingPartial {
        QString data;
        friend bool operator==(const RedactedThinkingPartial &, const RedactedThinkingPartial &) = default;
    };
    struct ToolUsePartial {
        QString id;
        QString name;
        QString input; // the input JSON text so far
        friend bool operator==(const ToolUsePartial &, const ToolUsePartial &) = default;
    };
    using Partial = std::variant<TextPartial, ThinkingPartial, RedactedThinkingPartial, ToolUsePartial>;

    Expected<std::optional<QString>, AssistantFailure> startBlock(const QJsonObject &block, std::int64_t index);
    Expected<std::optional<QString>, AssistantFailure> apply(const QJsonObject &delta, std::int64_t index);
    void readUsage(const QJsonObject &usage);

    std::map<std::int64_t, Partial> m_partials;
    std::optional<QString> m_stopReason;
    std::int64_t m_inputTokens = 0;
    std::int64_t m_outputTokens = 0;
    bool m_isComplete = false;
    std::int64_t m_thinkingDeltas = 0;
};

} // namespace ovix
