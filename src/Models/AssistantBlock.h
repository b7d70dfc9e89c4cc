#pragma once

#include "Models/RawJSON.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ovix {

// One content block of an assistant message. Equal when the case and every
// payload field are equal; tool inputs compare as text, so two inputs that
// differ only in spacing or key order differ.
class AssistantBlock
{
public:
    struct Text {
        QString text; // answer text as the model wrote it
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Thinking {
        QString thinking;  // the model's visible reasoning
        QString signature; // the provider's signature over it
        friend bool operator==(const Thinking &, const Thinking &) = default;
    };
    struct RedactedThinking {
        QString data; // reasoning the provider returns only in opaque form
        friend bool operator==(const RedactedThinking &, const RedactedThinking &) = default;
    };
    struct ToolUse {
        QString id;        // the provider's call identifier
        QString name;      // the tool's name
        QString inputJSON; // the tool input as JSON text, kept exactly as stored
        friend bool operator==(const ToolUse &, const ToolUse &) = default;
    };
    struct ToolResult {
        QString toolUseID; // the call this answers
        QString content;
        bool isError = false;
        friend bool operator==(const ToolResult &, const ToolResult &) = default;
    };
    using Payload = std::variant<Text, Thinking, RedactedThinking, ToolUse, ToolResult>;

    // From one of the case records above, or a payload.
    template <class Case>
        requires(std::is_constructible_v<Payload, Case &&>
                 && !std::is_same_v<std::remove_cvref_t<Case>, AssistantBlock>)
    AssistantBlock(Case &&payload)
        : m_payload(std::forward<Case>(payload))
    {
    }

    static AssistantBlock text(QString text) { return Text{std::move(text)}; }
    static AssistantBlock thinking(QString thinking, QString signature)
    {
        return Thinking{std::move(thinking), std::move(signature)};
    }
    static AssistantBlock redactedThinking(QString data) { return RedactedThinking{std::move(data)}; }
    static AssistantBlock toolUse(QString id, QString name, QString inputJSON)
    {
        return ToolUse{std::move(id), std::move(name), std::move(inputJSON)};
    }
    static AssistantBlock toolResult(QString toolUseID, QString content, bool isError)
    {
        return ToolResult{std::move(toolUseID), std::move(content), isError};
    }

    const Payload &payload() const { return m_payload; }
    // The payload when the block is of case C, else nullptr.
    template <class C>
    const C *as() const
    {
        return std::get_if<C>(&m_payload);
    }

    // The coded form: {"type": tag, ...members of the case}. A tool input is
    // written as a nested JSON value, so encoding fails when `inputJSON` is
    // not valid JSON.
    Expected<QJsonObject, DecodeError> toJson() const;
    // Reads the coded form. A tool input comes back as compact JSON text with
    // sorted keys, whatever spacing and key order it was written with.
    static Expected<AssistantBlock, DecodeError> fromJson(const QJsonValue &value);

    // The block as an Anthropic Messages content object. A tool input goes in
    // as a placeholder registered in `raw`, which puts the stored text back
    // after the body is serialised. Never fails.
    QJsonObject wireObject(RawJSON &raw) const;

    // The command of a run_command call (the name exactly so): the string
    // member "command" of the input object, untrimmed. None for any other
    // block, tool or input.
    std::optional<QString> runCommand() const;

    friend bool operator==(const AssistantBlock &, const AssistantBlock &) = default;

private:
    Payload m_payload;
};

} // namespace ovix
