#include "UI/Workspace/LabelPalette.h"

namespace ovix {

namespace {

std::uint8_t mixPaletteChannel(std::uint8_t base, std::uint8_t target, int percent)
{
    // The result lies between base and target, so it is never negative and
    // adding half a unit before the integer division rounds halves up, which
    // is away from zero.
    const int hundredths = int(base) * 100 + (int(target) - int(base)) * percent;
    return std::uint8_t((hundredths + 50) / 100);
}

} // namespace

ThemeColor LabelPalette::mix(const ThemeColor &base, const ThemeColor &target, int percent)
{
    return ThemeColor(mixPaletteChannel(base.red, target.red, percent),
                      mixPaletteChannel(base.green, target.green, percent),
                      mixPaletteChannel(base.blue, target.blue, percent));
}

ThemeColor LabelPalette::swatch(LabelColor color) const
{
    return ovix::swatch(color, tokens.isDark);
}

ThemeColor LabelPalette::chipFill(LabelColor color, bool selected) const
{
    // A light theme mixes a selected chip into chrome too: its selected
    // surface is too close to white for the colour to show.
    if (tokens.isDark)
        return selected ? mix(tokens.surfaceSelected, swatch(color), 30) : mix(tokens.chrome, swatch(color), 16);
    return mix(tokens.chrome, swatch(color), selected ? 22 : 11);
}

ThemeColor LabelPalette::titleChipFill(LabelColor color) const
{
    return mix(tokens.chrome, swatch(color), tokens.isDark ? 34 : 28);
}

ThemeColor LabelPalette::titleChipText(LabelColor color) const
{
    return swatch(color).ensuringContrast(4.5, {titleChipFill(color)});
}

ThemeColor LabelPalette::mark(LabelColor color) const
{
    return swatch(color).ensuringContrast(3, {tokens.chrome, tokens.surfaceSelected});
}

ThemeColor LabelPalette::toolbar(const std::optional<LabelColor> &color) const
{
    if (!color)
        return tokens.chrome;
    return mix(tokens.chrome, swatch(*color), tokens.isDark ? 16 : 12);
}

} // namespace ovix
