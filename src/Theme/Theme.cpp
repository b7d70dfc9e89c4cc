/*
 * Builds Theme values and what surrounds them: the ANSI view joining the two palettes, the
 * built-in fallback theme parsed from colour texts, the text form of an appearance, and a Qt hash
 * over every field that operator== compares.
 */
#include "Theme/Theme.h"

#include <QHashFunctions>

#include <algorithm>
#include <utility>

namespace ovix {

namespace {

// Parses one compiled-in colour text. Debug builds stop on text that fromHex rejects, and other
// builds get black instead.
ThemeColor colorFromText(const char *text)
{
    const std::optional<ThemeColor> color = ThemeColor::fromHex(QString::fromLatin1(text));
    Q_ASSERT(color);
    return color.value_or(ThemeColor::black);
}

Theme::Palette paletteFromTexts(const std::array<const char *, 8> &texts)
{
    Theme::Palette palette;
    // Converts element by element, so palette slot n takes texts[n].
    std::transform(texts.begin(), texts.end(), palette.begin(), colorFromText);
    return palette;
}

} // namespace

Theme::Theme(QString id, QString name, Appearance appearance, ThemeColor accent,
             ThemeColor background, ThemeColor foreground, Palette normal, Palette bright,
             std::optional<QString> source)
    : id(std::move(id))
    , name(std::move(name))
    , appearance(appearance)
    , accent(accent)
    , background(background)
    , foreground(foreground)
    , normal(normal)
    , bright(bright)
    , source(std::move(source))
{
}

std::array<ThemeColor, 16> Theme::ansi() const
{
    // Slots 0 to 7 take normal and 8 to 15 take bright, so ansi()[9] is bright[1].
    std::array<ThemeColor, 16> colors;
    std::copy(normal.begin(), normal.end(), colors.begin());
    std::copy(bright.begin(), bright.end(), colors.begin() + 8);
    return colors;
}

const Theme &Theme::fallback()
{
    // Parsed from its texts by the same parser as the theme files, so the two
    // can never disagree on what a colour text means.
    static const Theme theme(
        QStringLiteral("ovix-dark"), QStringLiteral("OVIX Escuro"), Appearance::dark,
        colorFromText("#ff9f0a"), colorFromText("#1e1e1e"), colorFromText("#dcdcdc"),
        paletteFromTexts({"#000000", "#c23621", "#25bc24", "#adad27", "#664fe6", "#d338d3",
                          "#33bbc8", "#cbcccd"}),
        paletteFromTexts({"#818383", "#fc391f", "#31e722", "#eaec23", "#6947ff", "#f935f8",
                          "#14f0f0", "#e9ebeb"}),
        QStringLiteral("OVIX"));
    // A function-local static is built once on first call, and every caller gets a reference to
    // the same object.
    return theme;
}

QString rawValue(Theme::Appearance appearance)
{
    switch (appearance) {
    case Theme::Appearance::dark:
        return QStringLiteral("dark");
    case Theme::Appearance::light:
        return QStringLiteral("light");
    }
    // Reached only for a value outside the two enumerators, and it yields an empty string.
    return {};
}

size_t qHash(const Theme &theme, size_t seed) noexcept
{
    seed = qHashMulti(seed, theme.id, theme.name, rawValue(theme.appearance),
                      theme.accent, theme.background, theme.foreground);
    seed = qHashRange(theme.normal.begin(), theme.normal.end(), seed);
    seed = qHashRange(theme.bright.begin(), theme.bright.end(), seed);
    // A presence flag goes in before the text, so an absent source and an empty one feed different
    // inputs to the hash.
    return theme.source ? qHashMulti(seed, true, *theme.source) : qHashMulti(seed, false);
}

} // namespace ovix
