#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace ovix {

// An sRGB colour of three 8-bit channels, written "#rrggbb", with the colour
// arithmetic every themed view uses. A plain value, usable from any thread.
struct ThemeColor
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    constexpr ThemeColor() = default;
    constexpr ThemeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : red(r), green(g), blue(b)
    {
    }

    static const ThemeColor black;
    static const ThemeColor white;

    // Reads "#rrggbb" or "rrggbb" (either case), ignoring horizontal white
    // space at both ends; none when the text is anything else.
    static std::optional<ThemeColor> fromHex(QStringView text);
    // "#rrggbb" in lower case.
    QString hex() const;

    // The colour `fraction` (clamped to 0...1) of the way toward `other`,
    // each channel rounded half away from zero.
    ThemeColor mixed(const ThemeColor &other, double fraction) const;
    // WCAG 2.0 relative luminance, 0...1.
    double relativeLuminance() const;
    // WCAG contrast ratio, 1...21.
    double contrast(const ThemeColor &other) const;
    // White or black, whichever contrasts more with this colour (white on a tie).
    ThemeColor readableOn() const;
    // This colour, or the first of its 1/50 steps toward white or black, whose
    // lowest contrast with every colour of `against` reaches `ratio`.
    ThemeColor ensuringContrast(double ratio, std::span<const ThemeColor> against) const;
    ThemeColor ensuringContrast(double ratio, std::initializer_list<ThemeColor> against) const;

    // In JSON a colour is its hex string. A string that is no colour text is
    // corrupt data described as "Not a #rrggbb color: <text>".
    QJsonValue toJson() const;
    static Expected<ThemeColor, DecodeError> fromJson(const QJsonValue &value);

    friend constexpr bool operator==(const ThemeColor &, const ThemeColor &) = default;
};

inline constexpr ThemeColor ThemeColor::black{0, 0, 0};
inline constexpr ThemeColor ThemeColor::white{255, 255, 255};

size_t qHash(const ThemeColor &color, size_t seed = 0) noexcept;

} // namespace ovix
