/*
 * Derives the block overlay's colours from the theme tokens. Each tinted band (header, error,
 * focused) gets the strongest alpha, at or below its starting value, at which primary text still
 * meets kTargetContrast on the band composited over the background. Those three composited
 * surfaces and the bare background then bound the chip text colours through ensuringContrast. The
 * remaining colours are fixed token and alpha pairs.
 */
#include "Blocks/BlockPalette.h"

#include <algorithm>

namespace ovix {

namespace {

// Each retry lowers the alpha by this much, so a start of 0.05 tries 0.05, 0.045 and so on down to
// about 0.005 before giving up.
constexpr double kAlphaStep = 0.005;
// Below this a band is invisible anyway, so it is dropped altogether.
constexpr double kInvisibleAlpha = 0.004;

// The strongest alpha, from `start` down in small steps, at which the
// primary text still reaches the target contrast on the band; 0 when none.
double strongest(const ThemeTokens &tokens, const ThemeColor &band, double start)
{
    double alpha = start;
    while (alpha > kInvisibleAlpha) {
        const ThemeColor surface = BlockPalette::composited(band, alpha, tokens.background);
        if (tokens.textPrimary.contrast(surface) >= BlockPalette::kTargetContrast)
            return alpha;
        alpha -= kAlphaStep;
    }
    // A band whose text cannot reach the contrast at any visible alpha gets alpha 0 and is not
    // seen at all.
    return 0.0;
}

} // namespace

ThemeColor BlockPalette::composited(const ThemeColor &band, double alpha, const ThemeColor &background)
{
    // The alpha is clamped so that an out-of-range value still yields a colour between background
    // and band.
    return background.mixed(band, std::clamp(alpha, 0.0, 1.0));
}

BlockPalette::BlockPalette(const ThemeTokens &tokens)
{
    const double headerAlpha = strongest(tokens, tokens.textPrimary, tokens.isDark ? 0.05 : 0.045);
    const double errorAlpha = strongest(tokens, tokens.danger, 0.08);
    const double focusedAlpha = strongest(tokens, tokens.accent, 0.09);

    // Chip texts may sit on any of these four surfaces, the bare background or one of the three
    // composited bands, so each chip colour must keep the contrast on all of them.
    const ThemeColor surfaces[] = {
        tokens.background,
        composited(tokens.textPrimary, headerAlpha, tokens.background),
        composited(tokens.danger, errorAlpha, tokens.background),
        composited(tokens.accent, focusedAlpha, tokens.background),
    };

    separator = {tokens.separator, 0.6};
    headerBand = {tokens.textPrimary, headerAlpha};
    errorBand = {tokens.danger, errorAlpha};
    focusedBand = {tokens.accent, focusedAlpha};
    gutterFinished = {tokens.separator, 0.4};
    gutterFailed = {tokens.danger, 1.0};
    gutterRunning = {tokens.accent, 1.0};
    gutterFocused = {tokens.accent, 1.0};
    chipText = {tokens.textSecondary.ensuringContrast(kTargetContrast, surfaces), 1.0};
    chipError = {tokens.danger.ensuringContrast(kTargetContrast, surfaces), 1.0};
    cover = {tokens.background, 1.0};
    // The cover is opaque background, so its text only needs contrast against the background
    // itself.
    coverText = {tokens.textSecondary.ensuringContrast(kTargetContrast, {tokens.background}), 1.0};
}

} // namespace ovix
