#pragma once

#include "Support/RawValue.h"
#include "Theme/ThemeColor.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ovix {

// The colours a tab or a window can be labelled with, in menu order. Coded
// in JSON as its raw value ("red", ...). A plain value, usable from any thread.
enum class LabelColor : std::uint8_t { red, orange, yellow, green, cyan, blue, purple, pink, gray };

QString rawValue(LabelColor color);
inline QString id(LabelColor color) { return rawValue(color); }
// The colour's name in the menus ("Vermelho", ...).
QString name(LabelColor color);
// The label's colour on a dark or a light appearance.
ThemeColor swatch(LabelColor color, bool isDark);

template <>
inline std::span<const LabelColor> allCases<LabelColor>()
{
    static constexpr std::array kAll{LabelColor::red,  LabelColor::orange, LabelColor::yellow,
                                     LabelColor::green, LabelColor::cyan,  LabelColor::blue,
                                     LabelColor::purple, LabelColor::pink, LabelColor::gray};
    return kAll;
}

inline size_t qHash(LabelColor color, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(color), seed);
}

} // namespace ovix
