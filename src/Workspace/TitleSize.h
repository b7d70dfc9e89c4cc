#pragma once

#include "Support/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

class UserDefaults;

// The size of tab and window titles. Coded as its raw value ("small", ...).
// A plain value, usable from any thread.
enum class TitleSize : std::uint8_t { small, medium, large };

inline constexpr TitleSize kDefaultTitleSize = TitleSize::medium;
// The size of the tab chips' titles, chosen in the General settings.
inline constexpr const char *kTabTitleSizeKey = "tabTitleSize";

QString rawValue(TitleSize size);
inline QString id(TitleSize size) { return rawValue(size); }
// The size's name in the pickers ("Pequeno", ...).
QString title(TitleSize size);
// Points.
double tabFontSize(TitleSize size);
double windowFontSize(TitleSize size);

// The stored tab title size, read afresh: the default when absent or unknown
// (an unknown value is left in place).
TitleSize currentTabTitleSize(const UserDefaults &defaults);

template <>
inline std::span<const TitleSize> allCases<TitleSize>()
{
    static constexpr std::array kAll{TitleSize::small, TitleSize::medium, TitleSize::large};
    return kAll;
}

inline size_t qHash(TitleSize size, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(size), seed);
}

} // namespace ovix
