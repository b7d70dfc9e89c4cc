#pragma once

#include "Theme/Theme.h"
#include "Theme/ThemeColor.h"

#include <array>

namespace ovix {

// The 17 colour roles of the interface, derived from a theme by a fixed recipe
// that keeps every text role readable on every background it is drawn on.
struct ThemeTokens
{
    bool isDark;
    ThemeColor background;      // terminal default background
    ThemeColor chrome;          // background tint, first step toward the foreground
    ThemeColor surface;         // second step
    ThemeColor surfaceSelected; // third step; fill of a disabled prominent button
    ThemeColor separator;       // fourth step, dividing lines
    ThemeColor textPrimary;     // main text; terminal default text; input-bar text
    ThemeColor textSecondary;   // secondary text; suggestions; disabled button label
    ThemeColor accent;          // accent as text or line; input-bar caret
    ThemeColor accentFill;      // accent as fill; prominent button
    ThemeColor onAccent;        // text on accentFill
    ThemeColor success;
    ThemeColor warning;
    ThemeColor danger;
    ThemeColor selection;     // background of selected text
    ThemeColor selectionText; // selected text
    ThemeColor caret;         // terminal caret

    // The contrast ratio every text role reaches.
    static constexpr double minimumTextContrast = 4.5;

    explicit ThemeTokens(const Theme &theme);

    // The tokens of Theme::fallback().
    static const ThemeTokens &fallback();

    // The colours text is drawn on: background, chrome, surface,
    // surfaceSelected, selection.
    std::array<ThemeColor, 5> textBackgrounds() const;

    friend bool operator==(const ThemeTokens &, const ThemeTokens &) = default;
};

} // namespace ovix
