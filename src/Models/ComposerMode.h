#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// Where a tab's input bar writes. A saved tab stores it as its raw value.
enum class ComposerMode : std::uint8_t {
    terminal,  // to the shell
    assistant, // to the assistant
};

QString rawValue(ComposerMode mode);

template <>
inline std::span<const ComposerMode> allCases<ComposerMode>()
{
    static constexpr std::array kAll{ComposerMode::terminal, ComposerMode::assistant};
    return kAll;
}

inline size_t qHash(ComposerMode mode, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(mode), seed);
}

} // namespace ovix
