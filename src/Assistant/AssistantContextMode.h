#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// How much terminal context goes with each message; the raw value is what
// the preferences store.
enum class AssistantContextMode : std::uint8_t { none, lastCommand, lastFive, allVisible };

inline constexpr AssistantContextMode kDefaultAssistantContextMode = AssistantContextMode::lastFive;

QString rawValue(AssistantContextMode mode);
// The mode's name in the settings ("Nenhum", ...).
QString title(AssistantContextMode mode);
// Finished commands sent: without and with the draft's lastCommandAdded.
int commandCount(AssistantContextMode mode, bool lastCommandAdded);
// The visible screen goes without being added by the user.
bool sendsScreen(AssistantContextMode mode);

template <>
inline std::span<const AssistantContextMode> allCases<AssistantContextMode>()
{
    static constexpr std::array kAll{AssistantContextMode::none, AssistantContextMode::lastCommand,
                                     AssistantContextMode::lastFive, AssistantContextMode::allVisible};
    return kAll;
}

inline size_t qHash(AssistantContextMode mode, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(mode), seed);
}

} // namespace ovix
