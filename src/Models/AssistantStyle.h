#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// How the assistant writes its answers, for every provider. The raw value
// is what the preferences store; menus list the cases in declaration order.
// A plain value, usable from any thread.
enum class AssistantStyle : std::uint8_t { concise, standard, detailed };

inline constexpr AssistantStyle kDefaultAssistantStyle = AssistantStyle::standard;

QString rawValue(AssistantStyle style);
inline QString id(AssistantStyle style) { return rawValue(style); }
// The style's name in menus and on the provider line ("Conciso", ...).
QString title(AssistantStyle style);
// The sentences that tell the model the style; the notice of every user
// turn carries them.
QString instruction(AssistantStyle style);

template <>
inline std::span<const AssistantStyle> allCases<AssistantStyle>()
{
    static constexpr std::array kAll{AssistantStyle::concise, AssistantStyle::standard, AssistantStyle::detailed};
    return kAll;
}

inline size_t qHash(AssistantStyle style, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(style), seed);
}

} // namespace ovix
