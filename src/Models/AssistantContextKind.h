#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// One kind of terminal context a message may carry. The declaration order is
// the order of the chips, of a build's items and of its summary.
enum class AssistantContextKind : std::uint8_t { commands, screen, selection, directory, host };

QString rawValue(AssistantContextKind kind);

template <>
inline std::span<const AssistantContextKind> allCases<AssistantContextKind>()
{
    static constexpr std::array kAll{AssistantContextKind::commands, AssistantContextKind::screen,
                                     AssistantContextKind::selection, AssistantContextKind::directory,
                                     AssistantContextKind::host};
    return kAll;
}

inline size_t qHash(AssistantContextKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace ovix
