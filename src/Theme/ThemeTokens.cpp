#include "Theme/ThemeTokens.h"

namespace ovix {

ThemeTokens::ThemeTokens(const Theme &theme)
{
    const ThemeColor bg = theme.background;
    const ThemeColor fg = theme.foreground;
    const ThemeColor ac = theme.accent;
    constexpr double kText = minimumTextContrast;

    isDark = theme.isDark();
    background = bg;
    chrome = bg.mixed(fg, 0.05);
    surface = bg.mixed(fg, 0.08);
    surfaceSelected = bg.mixed(fg, 0.14);
    separator = bg.mixed(fg, 0.22);
    selection = bg.mixed(ac, 0.35);

    const std::array<ThemeColor, 4> surfaces = {background, chrome, surface, surfaceSelected};
    const std::array<ThemeColor, 5> behindText = textBackgrounds();
    textPrimary = fg.ensuringContrast(kText, behindText);
    // Secondary text starts 30% of the way from the foreground back toward the
    // background; only then is it corrected.
    textSecondary = fg.mixed(bg, 0.30).ensuringContrast(kText, surfaces);
    accent = ac.ensuringContrast(kText, surfaces);
    accentFill = ac;
    onAccent = ac.readableOn();
    success = theme.normal[2].ensuringContrast(kText, surfaces);
    warning = theme.normal[3].ensuringContrast(kText, surfaces);
    danger = theme.normal[1].ensuringContrast(kText, surfaces);
    selectionText = textPrimary;
    // The caret is a shape, not text: the lower non-text ratio against the
    // terminal background alone is enough.
    caret = ac.ensuringContrast(3.0, {bg});
}

const ThemeTokens &ThemeTokens::fallback()
{
    static const ThemeTokens tokens(Theme::fallback());
    return tokens;
}

std::array<ThemeColor, 5> ThemeTokens::textBackgrounds() const
{
    return {background, chrome, surface, surfaceSelected, selection};
}

} // namespace ovix
