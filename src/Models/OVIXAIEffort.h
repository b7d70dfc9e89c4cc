#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// How much reasoning our own service spends on an answer. The raw value is
// what the service is sent and what the preferences store; menus list the
// cases in declaration order. A plain value, usable from any thread.
enum class OVIXAIEffort : std::uint8_t { low, medium, high, xhigh, max };

inline constexpr OVIXAIEffort kDefaultOVIXAIEffort = OVIXAIEffort::high;

QString rawValue(OVIXAIEffort effort);
inline QString id(OVIXAIEffort effort) { return rawValue(effort); }
// The effort's name in menus, in lower case ("baixo", ...).
QString title(OVIXAIEffort effort);

template <>
inline std::span<const OVIXAIEffort> allCases<OVIXAIEffort>()
{
    static constexpr std::array kAll{OVIXAIEffort::low, OVIXAIEffort::medium, OVIXAIEffort::high,
                                     OVIXAIEffort::xhigh, OVIXAIEffort::max};
    return kAll;
}

inline size_t qHash(OVIXAIEffort effort, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(effort), seed);
}

} // namespace ovix
