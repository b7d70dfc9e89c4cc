/*
 * Checks that BlockPalette picks band, chip and cover colours from a theme's tokens so that text
 * stays readable. expectStrongest checks that each band's alpha is the strongest one that still
 * keeps primary text at 4.5:1 once the band is blended over the background. expectReadable bundles
 * that check with the chip, cover and colour-identity rules, and the tests run it over every
 * built-in theme and over hand-built tokens near the contrast limit. Smaller tests pin how
 * compositing rounds and clamps, and that equal tokens give equal palettes.
 */
#include "Blocks/BlockPalette.h"

#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <array>

using namespace ovix;

namespace {

// The resolution of the strongest-band check: a band one kStep stronger than the chosen alpha must
// fail the 4.5:1 rule.
constexpr double kStep = 0.005;

// Unwraps the parsed colour directly; every caller passes a literal #rrggbb string.
ThemeColor hex(const char *text) { return *ThemeColor::fromHex(QString::fromLatin1(text)); }

// The band is as strong as allowed: primary text reaches 4.5:1 on it, and one
// step stronger (up to the start) it would not. Alpha 0 means not even the
// faintest step kept the text readable.
void expectStrongest(const ThemeTokens &tokens, const BlockColor &band, double start)
{
    // Blends the band's colour at the given alpha over the background, then measures primary text
    // against that blended surface.
    const auto readable = [&](double alpha) {
        return tokens.textPrimary.contrast(BlockPalette::composited(band.color, alpha, tokens.background)) >= 4.5;
    };
    EXPECT_GE(band.alpha, 0.0);
    EXPECT_LE(band.alpha, start);
    // A zero alpha is only correct if even the faintest step, kStep, already breaks readability.
    if (band.alpha == 0.0) {
        EXPECT_FALSE(readable(kStep));
        return;
    }
    EXPECT_TRUE(readable(band.alpha));
    // At the start value there is no stronger allowed alpha to test, so only reduced bands are
    // probed. For example, with a start of 0.08 and an alpha of 0.06, readable(0.065) must be
    // false; the 1e-9 keeps a band sitting at its start from being probed.
    if (band.alpha < start - 1e-9) {
        EXPECT_FALSE(readable(band.alpha + kStep));
    }
}

// The four surfaces chip text can sit on: the bare background and the background under each of the
// three bands at their chosen alpha.
std::array<ThemeColor, 4> surfaces(const ThemeTokens &tokens, const BlockPalette &palette)
{
    return {tokens.background,
            BlockPalette::composited(palette.headerBand.color, palette.headerBand.alpha, tokens.background),
            BlockPalette::composited(palette.errorBand.color, palette.errorBand.alpha, tokens.background),
            BlockPalette::composited(palette.focusedBand.color, palette.focusedBand.alpha, tokens.background)};
}

// Starts from 21.0, the highest contrast ratio two colours can have (black on white), so any real
// surface can only lower it.
double worstContrast(const ThemeColor &text, const std::array<ThemeColor, 4> &on)
{
    double worst = 21.0;
    for (const ThemeColor &surface : on)
        worst = std::min(worst, text.contrast(surface));
    return worst;
}

// The rules every palette keeps, whatever the theme.
void expectReadable(const ThemeTokens &tokens, const BlockPalette &palette)
{
    // Each band has its own ceiling: the header starts at 0.05 on dark themes and 0.045 on light
    // ones, the error band at 0.08 and the focused band at 0.09.
    expectStrongest(tokens, palette.headerBand, tokens.isDark ? 0.05 : 0.045);
    expectStrongest(tokens, palette.errorBand, 0.08);
    expectStrongest(tokens, palette.focusedBand, 0.09);
    EXPECT_EQ(palette.headerBand.color, tokens.textPrimary);
    EXPECT_EQ(palette.errorBand.color, tokens.danger);
    EXPECT_EQ(palette.focusedBand.color, tokens.accent);

    // Chip text must read on whichever band the header row shows, so it is held to the worst of
    // all four surfaces.
    const auto onBands = surfaces(tokens, palette);
    EXPECT_GE(worstContrast(palette.chipText.color, onBands), 4.5);
    EXPECT_GE(worstContrast(palette.chipError.color, onBands), 4.5);
    // Cover text is checked against the background alone, because the cover is the opaque
    // background colour.
    EXPECT_GE(palette.coverText.color.contrast(tokens.background), 4.5);
    // A text that already reads well is left exactly as the theme has it.
    if (worstContrast(tokens.textSecondary, onBands) >= 4.5) {
        EXPECT_EQ(palette.chipText.color, tokens.textSecondary);
    }
    if (worstContrast(tokens.danger, onBands) >= 4.5) {
        EXPECT_EQ(palette.chipError.color, tokens.danger);
    }
    if (tokens.textSecondary.contrast(tokens.background) >= 4.5) {
        EXPECT_EQ(palette.coverText.color, tokens.textSecondary);
    }
    // The cover hides the output with the terminal's own background.
    EXPECT_EQ(palette.cover, (BlockColor{tokens.background, 1.0}));
}

// Counting dark and light themes makes the test fail if the catalogue stops covering either branch
// of the header start.
TEST(BlockPaletteTest, EveryShippedThemeKeepsTextReadable)
{
    int dark = 0;
    int light = 0;
    for (const Theme &theme : ThemeCatalog::builtIn()) {
        SCOPED_TRACE(theme.id.toStdString());
        const ThemeTokens tokens(theme);
        (tokens.isDark ? dark : light) += 1;
        expectReadable(tokens, BlockPalette(tokens));
    }
    // Both kinds of theme must have been seen.
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, 0);
}

TEST(BlockPaletteTest, CompositingRoundsHalvesAwayFromZeroAndClampsAlpha)
{
    const ThemeColor black = ThemeColor::black;
    const ThemeColor white = ThemeColor::white;
    EXPECT_EQ(BlockPalette::composited(white, 0.5, black), ThemeColor(128, 128, 128)); // 127.5 up
    EXPECT_EQ(BlockPalette::composited(black, 0.5, white), ThemeColor(128, 128, 128)); // 127.5 up
    EXPECT_EQ(BlockPalette::composited(white, 1.5, black), white);
    EXPECT_EQ(BlockPalette::composited(white, -1.0, black), black);
}

// The expected outcome for a band: start keeps the starting alpha, reduced lies strictly between 0
// and the start, and none is 0.
enum class Strength { start, reduced, none };

// One hand-built theme: its background and text colours as hex, and the expected strength of the
// header band and of the error and focused bands.
struct BandCase {
    const char *name;
    bool isDark;
    const char *background;
    const char *textPrimary;
    const char *textSecondary;
    Strength header;
    // The error and focused bands share one expectation.
    Strength bands; // error and focused
    double headerStart;
};

TEST(BlockPaletteTest, BandsAreAsStrongAsPrimaryTextAllows)
{
    // In the last case, primary text barely differs from the grey background, so no band alpha can
    // keep it at 4.5:1.
    const BandCase cases[] = {
        {"light theme starts lower", false, "#ffffff", "#000000", "#595959", Strength::start, Strength::start, 0.045},
        {"dark theme", true, "#000000", "#ffffff", "#a0a0a0", Strength::start, Strength::start, 0.05},
        // #767676 on white is 4.54:1: any darkening band costs readability.
        {"primary text near the limit", false, "#ffffff", "#767676", "#767676", Strength::reduced, Strength::reduced,
         0.045},
        {"primary text barely visible", true, "#808080", "#909090", "#999999", Strength::none, Strength::none, 0.05},
    };
    for (const BandCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the fallback tokens and overrides only the roles the palette reads; danger
        // and accent are the same in every case.
        ThemeTokens tokens = ThemeTokens::fallback();
        tokens.isDark = c.isDark;
        tokens.background = hex(c.background);
        tokens.textPrimary = hex(c.textPrimary);
        tokens.textSecondary = hex(c.textSecondary);
        tokens.danger = hex("#d02020");
        tokens.accent = hex("#2060d0");
        const BlockPalette palette(tokens);
        expectReadable(tokens, palette);

        // Maps a Strength to the range the alpha must fall in, given the band's start.
        const auto check = [](Strength strength, double alpha, double start) {
            switch (strength) {
            case Strength::start:
                EXPECT_DOUBLE_EQ(alpha, start);
                break;
            case Strength::reduced:
                EXPECT_GT(alpha, 0.0);
                EXPECT_LT(alpha, start - 1e-9);
                break;
            case Strength::none:
                EXPECT_EQ(alpha, 0.0);
                break;
            }
        };
        check(c.header, palette.headerBand.alpha, c.headerStart);
        // Reduced error and focused bands are left to expectReadable's strongest check rather than
        // to a range.
        if (c.bands != Strength::reduced) {
            check(c.bands, palette.errorBand.alpha, 0.08);
            check(c.bands, palette.focusedBand.alpha, 0.09);
        }
        // With every band at alpha 0, all four surfaces equal the background, so chip text must
        // match textSecondary raised to 4.5:1 on the background alone, and that raise must have
        // changed it.
        if (c.header == Strength::none && c.bands == Strength::none) {
            // Invisible bands leave only the background to read chip text on.
            EXPECT_EQ(palette.chipText.color, tokens.textSecondary.ensuringContrast(4.5, {tokens.background}));
            EXPECT_NE(palette.chipText.color, tokens.textSecondary);
        }
    }
}

// One secondary colour is accepted for the cover but replaced for chips, because chips are held to
// the header band as well.
TEST(BlockPaletteTest, ChipTextReadsOnTheBandsCoverTextOnTheBackground)
{
    // #767676 reaches 4.5:1 on white, but not on the grey header band.
    ThemeTokens tokens = ThemeTokens::fallback();
    tokens.isDark = false;
    tokens.background = ThemeColor::white;
    tokens.textPrimary = ThemeColor::black;
    tokens.textSecondary = hex("#767676");
    const BlockPalette palette(tokens);
    expectReadable(tokens, palette);
    EXPECT_EQ(palette.coverText.color, tokens.textSecondary);
    EXPECT_NE(palette.chipText.color, tokens.textSecondary);
}

// Palettes compare equal exactly when the roles they read are equal. Moving accent to the danger
// colour changes both the focused band and the running gutter, which follow accent.
TEST(BlockPaletteTest, EqualRolesGiveEqualPalettes)
{
    const ThemeTokens tokens = ThemeTokens::fallback();
    ThemeTokens same = tokens;
    EXPECT_EQ(BlockPalette(tokens), BlockPalette(same));

    ThemeTokens otherAccent = tokens;
    otherAccent.accent = tokens.danger;
    const BlockPalette changed(otherAccent);
    EXPECT_NE(changed, BlockPalette(tokens));
    EXPECT_EQ(changed.focusedBand.color, tokens.danger);
    EXPECT_EQ(changed.gutterRunning.color, tokens.danger);
}

} // namespace
