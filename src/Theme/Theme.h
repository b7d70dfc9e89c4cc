#pragma once

#include "Support/DecodeError.h"
#include "Support/RawValue.h"
#include "Support/Result.h"
#include "Theme/ThemeColor.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ovix {

// One terminal colour theme, as read from a theme file.
struct Theme
{
    enum class Appearance : std::uint8_t { dark, light };

    // Exactly eight colours, so a theme cannot hold any other count.
    using Palette = std::array<ThemeColor, 8>;

    QString id;
    QString name;
    Appearance appearance;
    ThemeColor accent;
    ThemeColor background;
    ThemeColor foreground;
    Palette normal; // ANSI colours 0-7: black, red, green, yellow, blue, magenta, cyan, white
    Palette bright; // ANSI colours 8-15, same order
    std::optional<QString> source;

    Theme(QString id, QString name, Appearance appearance, ThemeColor accent,
          ThemeColor background, ThemeColor foreground, Palette normal, Palette bright,
          std::optional<QString> source = std::nullopt);

    bool isDark() const { return appearance == Appearance::dark; }
    // `normal` followed by `bright`: index n is ANSI colour n.
    std::array<ThemeColor, 16> ansi() const;

    // The built-in dark theme, used when no theme file can be read.
    static const Theme &fallback();

    // Strict decoding: required keys required, unknown keys ignored. The two
    // palettes are checked first, so a wrong colour count is what a file
    // reports even when other keys are wrong too.
    static Expected<Theme, DecodeError> fromJson(const QJsonValue &value);
    // A whole theme file.
    static Expected<Theme, DecodeError> fromFileText(const QByteArray &text);

    QJsonObject toJson() const;
    // The theme file: pretty-printed with keys in field order (not sorted, as
    // other records are), colours in lower case, "source" only when present.
    QByteArray toFileText() const;

    friend bool operator==(const Theme &, const Theme &) = default;
};

// "dark" / "light".
QString rawValue(Theme::Appearance appearance);

template <>
inline std::span<const Theme::Appearance> allCases<Theme::Appearance>()
{
    static constexpr std::array kAll{Theme::Appearance::dark, Theme::Appearance::light};
    return kAll;
}

size_t qHash(const Theme &theme, size_t seed = 0) noexcept;

} // namespace ovix
