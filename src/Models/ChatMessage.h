#pragma once

#include "Models/AssistantBlock.h"
#include "Models/ImageAttachment.h"
#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ovix {

// One message of a tab's conversation. Messages are not stored; equality
// compares all nine fields, images and blocks element by element, and an
// absent optional text equals only an absent one.
struct ChatMessage {
    enum class Role : std::uint8_t { user, assistant };

    enum class Kind : std::uint8_t {
        text,         // what the user wrote or the assistant answered; the only kind the view lists
        toolResults,  // results of tool calls going back to the model
        continuation, // added by the engine so that the model goes on
    };

    QUuid id;
    Role role = Role::user;
    QString text; // for a user message, what the user typed
    std::vector<ImageAttachment> images;
    QString contextSummary; // the sent context's summary; empty when none went
    std::optional<QString> contextText = std::nullopt; // the context as one text, for Anthropic-shaped providers
    std::vector<AssistantBlock> blocks;
    Kind kind = Kind::text;
    std::optional<QString> modeNotice = std::nullopt; // the per-turn notice on agent mode and answer style

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};

QString rawValue(ChatMessage::Role role);

template <>
inline std::span<const ChatMessage::Role> allCases<ChatMessage::Role>()
{
    static constexpr std::array kAll{ChatMessage::Role::user, ChatMessage::Role::assistant};
    return kAll;
}

inline size_t qHash(ChatMessage::Role role, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(role), seed);
}

inline size_t qHash(ChatMessage::Kind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace ovix
