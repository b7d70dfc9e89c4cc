#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// The model our own service runs. The raw value is the identifier the
// service is sent and what the preferences store; menus list the cases in
// declaration order. A plain value, usable from any thread.
enum class OVIXAIModel : std::uint8_t { haiku, sonnet, opus };

inline constexpr OVIXAIModel kDefaultOVIXAIModel = OVIXAIModel::haiku;

QString rawValue(OVIXAIModel model);
inline QString id(OVIXAIModel model) { return rawValue(model); }
// The model's name in menus and on the provider line ("Haiku 5.5", ...).
QString title(OVIXAIModel model);

template <>
inline std::span<const OVIXAIModel> allCases<OVIXAIModel>()
{
    static constexpr std::array kAll{OVIXAIModel::haiku, OVIXAIModel::sonnet, OVIXAIModel::opus};
    return kAll;
}

inline size_t qHash(OVIXAIModel model, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(model), seed);
}

} // namespace ovix
