/*
 * Converts assistant content blocks between their variant form and two JSON shapes: the stored
 * coded form (toJson and fromJson) and the outgoing request form (wireObject). toJson and
 * wireObject dispatch with std::visit over a local visitor struct. fromJson compares the "type"
 * tag against the tag constants. The tool input is the one member handled differently in each
 * direction: toJson parses the stored text and nests it, wireObject hands the text to a RawJSON
 * placeholder, and fromJson reserialises whatever value it finds into compact text. runCommand
 * parses a tool-use input again to pull out a command string.
 */
#include "Models/AssistantBlock.h"

#include "Support/Json.h"

namespace ovix {

namespace {

// Keys of the coded form.
constexpr QStringView kType = u"type";
// Key and tag constants are kept apart even where their text matches, as "text" does for kText and
// kTagText, because one names a member and the other is a value of "type".
constexpr QStringView kText = u"text";
constexpr QStringView kThinking = u"thinking";
constexpr QStringView kSignature = u"signature";
constexpr QStringView kData = u"data";
constexpr QStringView kId = u"id";
constexpr QStringView kName = u"name";
constexpr QStringView kInput = u"input";
constexpr QStringView kContent = u"content";
constexpr QStringView kToolUseId = u"tool_use_id";
constexpr QStringView kIsError = u"is_error";

// Tags of the "type" member.
constexpr QStringView kTagText = u"text";
constexpr QStringView kTagThinking = u"thinking";
constexpr QStringView kTagRedactedThinking = u"redacted_thinking";
constexpr QStringView kTagToolUse = u"tool_use";
constexpr QStringView kTagToolResult = u"tool_result";

// Copies a key or tag view into an owning QString so it can serve as a JSON key or value.
QString str(QStringView text)
{
    return text.toString();
}

// Each caller tests the result for success first, so value() is only reached when a value is
// present.
template <class T>
T take(Expected<T, DecodeError> &result)
{
    return std::move(result).value();
}

} // namespace

// Only the tool-use case can fail; every other case maps its fields one to one under its tag.
Expected<QJsonObject, DecodeError> AssistantBlock::toJson() const
{
    struct Encoder {
        Expected<QJsonObject, DecodeError> operator()(const Text &b) const
        {
            return QJsonObject{{str(kType), str(kTagText)}, {str(kText), b.text}};
        }
        Expected<QJsonObject, DecodeError> operator()(const Thinking &b) const
        {
            return QJsonObject{{str(kType), str(kTagThinking)},
                               {str(kThinking), b.thinking},
                               {str(kSignature), b.signature}};
        }
        Expected<QJsonObject, DecodeError> operator()(const RedactedThinking &b) const
        {
            return QJsonObject{{str(kType), str(kTagRedactedThinking)}, {str(kData), b.data}};
        }
        Expected<QJsonObject, DecodeError> operator()(const ToolUse &b) const
        {
            // The stored input text is parsed instead of being inserted as a string, so the coded
            // form holds a nested JSON value. A parse error keeps its own path with "input" added.
            auto input = parseJson(b.inputJSON.toUtf8());
            if (!input)
                return Unexpected(std::move(input).error().under(str(kInput)));
            return QJsonObject{{str(kType), str(kTagToolUse)},
                               {str(kId), b.id},
                               {str(kName), b.name},
                               {str(kInput), withCanonicalNumbers(*input)}};
        }
        Expected<QJsonObject, DecodeError> operator()(const ToolResult &b) const
        {
            return QJsonObject{{str(kType), str(kTagToolResult)},
                               {str(kToolUseId), b.toolUseID},
                               {str(kContent), b.content},
                               {str(kIsError), b.isError}};
        }
    };
    // std::visit calls the overload matching the held case, so the visitor needs an overload for
    // each of the five payload cases or it does not compile.
    return std::visit(Encoder{}, m_payload);
}

// Uses the same member layout as toJson but never parses the tool input, so it cannot fail. Each
// tool-use block registers its input text in raw.
QJsonObject AssistantBlock::wireObject(RawJSON &raw) const
{
    struct Writer {
        RawJSON &raw;
        QJsonObject operator()(const Text &b) const
        {
            return QJsonObject{{str(kType), str(kTagText)}, {str(kText), b.text}};
        }
        QJsonObject operator()(const Thinking &b) const
        {
            return QJsonObject{{str(kType), str(kTagThinking)},
                               {str(kThinking), b.thinking},
                               {str(kSignature), b.signature}};
        }
        QJsonObject operator()(const RedactedThinking &b) const
        {
            return QJsonObject{{str(kType), str(kTagRedactedThinking)}, {str(kData), b.data}};
        }
        QJsonObject operator()(const ToolUse &b) const
        {
            return QJsonObject{{str(kType), str(kTagToolUse)},
                               {str(kId), b.id},
                               {str(kName), b.name},
                               {str(kInput), raw.placeholder(b.inputJSON)}};
        }
        QJsonObject operator()(const ToolResult &b) const
        {
            return QJsonObject{{str(kType), str(kTagToolResult)},
                               {str(kToolUseId), b.toolUseID},
                               {str(kContent), b.content},
                               {str(kIsError), b.isError}};
        }
    };
    return std::visit(Writer{raw}, m_payload);
}

// Reads the tag first and then only the members of that case. Extra keys are ignored, and the
// first missing or mistyped member ends decoding with its error.
Expected<AssistantBlock, DecodeError> AssistantBlock::fromJson(const QJsonValue &value)
{
    auto objectResult = decodeObject(value);
    if (!objectResult)
        return Unexpected(std::move(objectResult).error());
    const QJsonObject object = take(objectResult);

    auto type = requireString(object, kType);
    if (!type)
        return Unexpected(std::move(type).error());

    if (*type == kTagText) {
        auto text = requireString(object, kText);
        if (!text)
            return Unexpected(std::move(text).error());
        return AssistantBlock::text(take(text));
    }
    if (*type == kTagThinking) {
        auto thinking = requireString(object, kThinking);
        if (!thinking)
            return Unexpected(std::move(thinking).error());
        auto signature = requireString(object, kSignature);
        if (!signature)
            return Unexpected(std::move(signature).error());
        return AssistantBlock::thinking(take(thinking), take(signature));
    }
    if (*type == kTagRedactedThinking) {
        auto data = requireString(object, kData);
        if (!data)
            return Unexpected(std::move(data).error());
        return AssistantBlock::redactedThinking(take(data));
    }
    if (*type == kTagToolUse) {
        // Any JSON value is an input, null included.
        auto input = requireValue(object, kInput);
        if (!input)
            return Unexpected(std::move(input).error());
        auto id = requireString(object, kId);
        if (!id)
            return Unexpected(std::move(id).error());
        auto name = requireString(object, kName);
        if (!name)
            return Unexpected(std::move(name).error());
        // The header states that keys come out sorted, so an input written as {"b":1, "a":2} is
        // stored as {"a":2,"b":1}.
        auto inputText = compactJson(*input);
        if (!inputText) {
            const EncodeError &error = inputText.error();
            // An encode failure becomes a data-corrupted decode error that keeps its description
            // and path, nested under "input".
            return Unexpected(DecodeError::dataCorrupted(error.description, error.path).under(str(kInput)));
        }
        return AssistantBlock::toolUse(take(id), take(name), std::move(inputText).value());
    }
    if (*type == kTagToolResult) {
        auto toolUseID = requireString(object, kToolUseId);
        if (!toolUseID)
            return Unexpected(std::move(toolUseID).error());
        auto content = requireString(object, kContent);
        if (!content)
            return Unexpected(std::move(content).error());
        // An absent is_error becomes false, so a block read without it equals one built with
        // isError false.
        auto isError = optionalBool(object, kIsError);
        if (!isError)
            return Unexpected(std::move(isError).error());
        return AssistantBlock::toolResult(take(toolUseID), take(content), isError->value_or(false));
    }
    // Any unrecognised tag fails with the tag text in the message and a path that points at
    // "type".
    return Unexpected(DecodeError::dataCorrupted(QStringLiteral("Unknown block type ") + *type, {str(kType)}));
}

// Returns none at each step that does not fit: the block is not a tool use, the tool is not named
// run_command, the input text is not a JSON object, or "command" is missing or not a string. For
// example, an input of {"command":"ls -la"} gives "ls -la", while {"command":3} gives none.
std::optional<QString> AssistantBlock::runCommand() const
{
    const auto *use = as<ToolUse>();
    if (!use || use->name != QStringLiteral("run_command"))
        return std::nullopt;
    const auto input = parseJsonObject(use->inputJSON.toUtf8());
    if (!input)
        return std::nullopt;
    const QJsonValue command = input->value(QStringLiteral("command"));
    if (!command.isString())
        return std::nullopt;
    return command.toString();
}

} // namespace ovix
