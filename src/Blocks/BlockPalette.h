#pragma once

#include "Theme/ThemeColor.h"
#include "Theme/ThemeTokens.h"

namespace ovix {

// A colour drawn over the terminal with an opacity.
struct BlockColor {
    ThemeColor color;
    double alpha = 1.0; // 0...1

    // The same colour at `factor` times its opacity (hovered blocks fade their texts).
    BlockColor faded(double factor) const { return {color, alpha * factor}; }

    friend bool operator==(const BlockColor &, const BlockColor &) = default;
};

// The colours of the block overlay, derived from the theme's interface roles
// so that the terminal's own text stays readable under every band and the
// chip texts stay readable on every band.
struct BlockPalette {
    BlockColor separator;
    BlockColor headerBand;
    BlockColor errorBand;
    BlockColor focusedBand;
    BlockColor gutterFinished;
    BlockColor gutterFailed;
    BlockColor gutterRunning;
    BlockColor gutterFocused;
    BlockColor chipText;
    BlockColor chipError;
    BlockColor cover;
    BlockColor coverText;

    // The contrast the terminal's primary text keeps on a band, and chip texts
    // keep on the background and every band.
    static constexpr double kTargetContrast = 4.5;

    explicit BlockPalette(const ThemeTokens &tokens);

    // A band drawn at `alpha` over the background, as the eye sees it.
    static ThemeColor composited(const ThemeColor &band, double alpha, const ThemeColor &background);

    friend bool operator==(const BlockPalette &, const BlockPalette &) = default;
};

} // namespace ovix
