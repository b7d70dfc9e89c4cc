/*
 * Turns each server-sent event into a change of the accumulator's state. consume parses the JSON
 * and takes the kind from its type member, or else from the event name. It sends block starts to
 * startBlock, deltas to apply and usage to readUsage. Partials sit in a map keyed by block index,
 * so finish emits them in index order whatever order they arrived in. finish only reads this state
 * and fails until a message_stop has been consumed; the stop reason decides whether half-built
 * thinking or tool blocks are dropped or make it fail.
 */
#include "Providers/AnthropicStreamAccumulator.h"

#include "Providers/ProviderJson.h"
#include "Support/Json.h"

#include <limits>

namespace ovix {

namespace {

// A member that is an integral JSON number, as a 64-bit integer.
std::optional<std::int64_t> integralMember(const QJsonObject &object, const char *name)
{
    // Any 64-bit value is in range, so this gives none only when decodeInteger rejects the member
    // itself.
    auto value = decodeInteger(object.value(QLatin1String(name)), std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max());
    if (!value)
        return std::nullopt;
    return *value;
}

// A member that is a string, else empty.
QString stringMember(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// Empty text gives none, so callers never get an empty piece to show.
std::optional<QString> shown(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Clamps instead of wrapping: max plus 1 gives max, min plus -1 gives min. An overflow always goes
// in b's direction, so b's sign picks the bound.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Only these two reasons count as cut off. Any other reason, or none, keeps finish strict about
// half-built blocks.
bool isCutOff(const std::optional<QString> &stopReason)
{
    return stopReason
        && (*stopReason == QLatin1String("max_tokens") || *stopReason == QLatin1String("ovix_time_limit"));
}

} // namespace

Expected<std::optional<QString>, ProviderError> AnthropicStreamAccumulator::consume(const ServerSentEvent &event)
{
    auto document = readProviderJson(event.data.toUtf8());
    if (!document)
        return Unexpected(std::move(document).error());
    if (!document->isObject())
        return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    const QJsonObject object = document->object();
    // An absent or non-integral index counts as block 0.
    const std::int64_t index = integralMember(object, "index").value_or(0);
    const QJsonValue typeValue = object.value(QLatin1String("type"));
    // The JSON type wins; the event name is used only when type is missing or not a string.
    const QString type = typeValue.isString() ? typeValue.toString() : event.event;

    // Carries an AssistantFailure from startBlock or apply out as the ProviderError that consume
    // returns.
    const auto fold = [](Expected<std::optional<QString>, AssistantFailure> result)
        -> Expected<std::optional<QString>, ProviderError> {
        if (!result)
            return Unexpected(ProviderError(std::move(result).error()));
        return std::move(result).value();
    };

    if (type == QLatin1String("message_start")) {
        // In message_start the usage sits under message.usage, while message_delta carries it at
        // the top level.
        const QJsonValue usage = object.value(QLatin1String("message")).toObject().value(QLatin1String("usage"));
        if (usage.isObject())
            readUsage(usage.toObject());
        return std::nullopt;
    }
    if (type == QLatin1String("content_block_start")) {
        const QJsonValue block = object.value(QLatin1String("content_block"));
        // A block start without an object fails. A block object of unknown type is accepted and
        // ignored in startBlock.
        if (!block.isObject())
            return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
        return fold(startBlock(block.toObject(), index));
    }
    if (type == QLatin1String("content_block_delta")) {
        const QJsonValue delta = object.value(QLatin1String("delta"));
        if (!delta.isObject())
            return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
        return fold(apply(delta.toObject(), index));
    }
    if (type == QLatin1String("message_delta")) {
        // A stop_reason that is missing or not a string leaves the earlier one in place.
        const QJsonValue stopReason = object.value(QLatin1String("delta")).toObject().value(QLatin1String("stop_reason"));
        if (stopReason.isString())
            m_stopReason = stopReason.toString();
        const QJsonValue usage = object.value(QLatin1String("usage"));
        if (usage.isObject())
            readUsage(usage.toObject());
        return std::nullopt;
    }
    if (type == QLatin1String("message_stop")) {
        // Only this event lets finish succeed.
        m_isComplete = true;
        return std::nullopt;
    }
    if (type == QLatin1String("error")) {
        // The provider's own error text is not shown: it may be anything.
        return Unexpected(ProviderError(
            AssistantFailure::message(QStringLiteral("O provedor interrompeu a resposta. Tente novamente."))));
    }
    // Pings, block stops (blocks close only in finish) and kinds we do not know.
    return std::nullopt;
}

Expected<std::optional<QString>, AssistantFailure> AnthropicStreamAccumulator::startBlock(const QJsonObject &block,
                                                                                          std::int64_t index)
{
    const QJsonValue type = block.value(QLatin1String("type"));
    // A block without a string type is skipped, not failed; so is any type other than the four
    // handled below.
    if (!type.isString())
        return std::nullopt;
    const QString tag = type.toString();
    if (tag == QLatin1String("text")) {
        const QString text = stringMember(block, "text");
        // A second start at the same index replaces whatever was built there.
        m_partials.insert_or_assign(index, TextPartial{text});
        return shown(text);
    }
    if (tag == QLatin1String("thinking")) {
        m_partials.insert_or_assign(index, ThinkingPartial{stringMember(block, "thinking"),
                                                           stringMember(block, "signature")});
    } else if (tag == QLatin1String("redacted_thinking")) {
        m_partials.insert_or_assign(index, RedactedThinkingPartial{stringMember(block, "data")});
    } else if (tag == QLatin1String("tool_use")) {
        // The block's own "input" is not read: the input is built from the
        // input deltas alone.
        const QJsonValue id = block.value(QLatin1String("id"));
        const QJsonValue name = block.value(QLatin1String("name"));
        // A tool call without a string id and name fails the event instead of being stored.
        if (!id.isString() || !name.isString())
            return Unexpected(AssistantFailure::invalidResponse());
        m_partials.insert_or_assign(index, ToolUsePartial{id.toString(), name.toString(), QString()});
    }
    return std::nullopt;
}

Expected<std::optional<QString>, AssistantFailure> AnthropicStreamAccumulator::apply(const QJsonObject &delta,
                                                                                     std::int64_t index)
{
    const QJsonValue typeValue = delta.value(QLatin1String("type"));
    const std::optional<QString> type = typeValue.isString() ? std::optional(typeValue.toString()) : std::nullopt;
    const auto found = m_partials.find(index);
    Partial *partial = found == m_partials.end() ? nullptr : &found->second;

    // Comparing the optional with a string is false when type is none. A text delta onto a
    // thinking or tool partial fails.
    if (type == QLatin1String("text_delta")) {
        const QString piece = stringMember(delta, "text");
        // A text delta needs no block start.
        if (!partial)
            m_partials.emplace(index, TextPartial{piece});
        else if (auto *text = std::get_if<TextPartial>(partial))
            text->text += piece;
        else
            return Unexpected(AssistantFailure::invalidResponse());
        return shown(piece);
    }
    // Any other delta for an index with no stored partial is ignored, such as one whose start had
    // an unknown type.
    if (!partial)
        return std::nullopt;
    // A partial exists from here on, so a delta without a type string fails.
    if (!type)
        return Unexpected(AssistantFailure::invalidResponse());
    // Each partial takes only its own delta kinds. A redacted thinking block takes none, so any
    // delta for it reaches the failure at the end.
    if (auto *thinking = std::get_if<ThinkingPartial>(partial)) {
        if (*type == QLatin1String("thinking_delta")) {
            // Counted per delta, even when its text is empty; this is what thinkingDeltas reports.
            ++m_thinkingDeltas;
            thinking->thinking += stringMember(delta, "thinking");
            return std::nullopt;
        }
        if (*type == QLatin1String("signature_delta")) {
            thinking->signature += stringMember(delta, "signature");
            return std::nullopt;
        }
    } else if (auto *tool = std::get_if<ToolUsePartial>(partial)) {
        if (*type == QLatin1String("input_json_delta")) {
            // The fragments are only valid JSON together, so they are joined here and parsed once,
            // in finish.
            tool->input += stringMember(delta, "partial_json");
            return std::nullopt;
        }
    }
    return Unexpected(AssistantFailure::invalidResponse());
}

void AnthropicStreamAccumulator::readUsage(const QJsonObject &usage)
{
    std::optional<std::int64_t> input;
    // The three input counts are summed, and one present member is enough. Example: input_tokens
    // 10 and cache_read_input_tokens 90, with no creation count, give 100.
    for (const char *name : {"input_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"}) {
        if (const auto count = integralMember(usage, name))
            input = saturatingSum(input.value_or(0), *count);
    }
    // A usage object with only output_tokens leaves the input total from an earlier event in
    // place.
    if (input)
        m_inputTokens = *input;
    if (const auto output = integralMember(usage, "output_tokens"))
        m_outputTokens = *output;
}

Expected<AssistantTurn, AssistantFailure> AnthropicStreamAccumulator::finish() const
{
    // Without message_stop the stream ended early, and nothing built so far is returned.
    if (!m_isComplete)
        return Unexpected(AssistantFailure::interruptedStream());
    const bool cutOff = isCutOff(m_stopReason);

    AssistantTurn turn;
    turn.stopReason = m_stopReason;
    turn.usage = {m_inputTokens, m_outputTokens};
    // An ordered map, so blocks come out by ascending index.
    for (const auto &[index, partial] : m_partials) {
        if (const auto *text = std::get_if<TextPartial>(&partial)) {
            turn.blocks.push_back(AssistantBlock::text(text->text));
        } else if (const auto *thinking = std::get_if<ThinkingPartial>(&partial)) {
            // Without its signature a cut-off thought cannot be sent back.
            if (!(cutOff && thinking->signature.isEmpty()))
                turn.blocks.push_back(AssistantBlock::thinking(thinking->thinking, thinking->signature));
        } else if (const auto *redacted = std::get_if<RedactedThinkingPartial>(&partial)) {
            // Redacted thinking with no data is dropped only when the turn was cut off.
            if (!(cutOff && redacted->data.isEmpty()))
                turn.blocks.push_back(AssistantBlock::redactedThinking(redacted->data));
        } else if (const auto *tool = std::get_if<ToolUsePartial>(&partial)) {
            // A tool call that got no input deltas gets the empty object "{}", which parses and is
            // kept.
            const QString input = tool->input.trimmed().isEmpty() ? QStringLiteral("{}") : tool->input;
            const auto parsed = readProviderJson(input.toUtf8());
            // Unparsable or non-object input fails a finished turn. In a cut-off turn only that
            // call is left out.
            if (parsed && parsed->isObject())
                turn.blocks.push_back(AssistantBlock::toolUse(tool->id, tool->name, input));
            else if (!cutOff)
                return Unexpected(AssistantFailure::invalidResponse());
        }
    }
    return turn;
}

} // namespace ovix
