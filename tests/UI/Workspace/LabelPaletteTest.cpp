/*
 * Tests for LabelPalette, which mixes a label colour's swatch into theme surfaces for tab chips,
 * the window title capsule and the toolbar, and for TabChipColors, which picks a chip's fill,
 * text, icon and outline from the palette. Expected values are hand-computed channel mixes rounded
 * at halves, and loops over every label colour in a dark and a light theme check contrast floors.
 */
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/TabChip.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// Only darkness, chrome and the selected surface are overridden, the three inputs the mixes below
// read.
ThemeTokens paletteTokens(bool isDark, ThemeColor chrome, ThemeColor surfaceSelected)
{
    ThemeTokens tokens = ThemeTokens::fallback();
    tokens.isDark = isDark;
    tokens.chrome = chrome;
    tokens.surfaceSelected = surfaceSelected;
    return tokens;
}

const ThemeTokens kDark = paletteTokens(true, {30, 30, 30}, {60, 60, 60});
const ThemeTokens kLight = paletteTokens(false, {240, 240, 240}, {200, 200, 200});
// This variant differs from the light tokens only in chrome, 230 instead of 240, so the red mix
// lands exactly on a half.
const ThemeTokens kLightGrey = paletteTokens(false, {230, 230, 230}, {200, 200, 200});

TEST(LabelPalette, MixesEachChannelWithHalvesAwayFromZero)
{
    struct Case {
        const char *what;
        ThemeTokens tokens;
        LabelColor color;
        bool selected;
        ThemeColor expected;
    };
    // A traced example for the first case: 30 + 0.16 × (10 − 30) = 26.8 → 27, 30 + 0.16 × 102 =
    // 46.32 → 46, and 30 + 0.16 × 225 = 66. The light theme keeps chrome as the base even when
    // selected and only raises the share from 11 % to 22 %.
    const Case cases[] = {
        // blue dark swatch (10, 132, 255)
        {"dark, not selected: chrome, 16 %", kDark, LabelColor::blue, false, {27, 46, 66}},
        {"dark, selected: selected surface, 30 %; 118.5 goes up", kDark, LabelColor::blue, true, {45, 82, 119}},
        // blue light swatch (0, 122, 255)
        {"light, not selected: chrome, 11 %", kLight, LabelColor::blue, false, {214, 227, 242}},
        {"light, selected: chrome too, 22 %", kLight, LabelColor::blue, true, {187, 214, 243}},
        // red light swatch (255, 59, 48): 235.5 goes up
        {"light, selected, a half", kLightGrey, LabelColor::red, true, {236, 192, 190}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LabelPalette{c.tokens}.chipFill(c.color, c.selected), c.expected) << c.what;

    // The window name's capsule: 34 % in a dark theme; the blue channel's
    // 106.5 rounds up to 107.
    EXPECT_EQ(LabelPalette{kDark}.titleChipFill(LabelColor::blue), ThemeColor(23, 65, 107));
    // Without a label colour the toolbar is plain chrome; with blue in the dark theme it takes the
    // unselected chip fill (27, 46, 66).
    EXPECT_EQ(LabelPalette{kLight}.toolbar(std::nullopt), kLight.chrome);
    EXPECT_EQ(LabelPalette{kDark}.toolbar(LabelColor::blue), ThemeColor(27, 46, 66));
}

TEST(LabelPalette, MarksAndTextsReachTheirContrast)
{
    for (const ThemeTokens &tokens : {kDark, kLight}) {
        const LabelPalette palette{tokens};
        for (LabelColor color : allCases<LabelColor>()) {
            const ThemeColor fill = palette.titleChipFill(color);
            // Title text needs a ratio of at least 4.5 against its capsule, and marks need at
            // least 3.0 against both chrome and the selected surface.
            EXPECT_GE(palette.titleChipText(color).contrast(fill), 4.5) << rawValue(color).toStdString();
            EXPECT_GE(palette.mark(color).contrast(tokens.chrome), 3.0) << rawValue(color).toStdString();
            EXPECT_GE(palette.mark(color).contrast(tokens.surfaceSelected), 3.0) << rawValue(color).toStdString();
        }
    }
    // A light yellow swatch on its pale fill cannot stay as it is.
    EXPECT_NE(LabelPalette{kLight}.mark(LabelColor::yellow), swatch(LabelColor::yellow, false));
}

TEST(TabChipColors, FollowColourSelectionAndOutline)
{
    const ThemeTokens &t = kDark;
    struct Case {
        const char *what;
        std::optional<LabelColor> color;
        bool selected;
        bool outlines;
        TabChipColors expected;
    };
    // For an uncoloured chip, the outline is set only when it is selected and the outlines flag is
    // on; an unselected chip has no fill even with the flag on.
    const Case plain[] = {
        {"uncoloured, not selected", std::nullopt, false, true, {std::nullopt, t.textSecondary, t.textPrimary, std::nullopt}},
        {"uncoloured, selected, no coloured tab", std::nullopt, true, false,
         {t.surfaceSelected, t.accent, t.textPrimary, std::nullopt}},
        {"uncoloured, selected, a coloured tab", std::nullopt, true, true,
         {t.surfaceSelected, t.accent, t.textPrimary, t.textSecondary}},
    };
    for (const Case &c : plain)
        EXPECT_EQ(TabChipColors::make(t, c.color, c.selected, c.outlines), c.expected) << c.what;

    for (const ThemeTokens &tokens : {kDark, kLight}) {
        for (LabelColor color : allCases<LabelColor>()) {
            for (bool selected : {false, true}) {
                // The outlines flag is false throughout this loop, yet selected coloured chips
                // still get an outline equal to their icon colour.
                const TabChipColors colors = TabChipColors::make(tokens, color, selected, false);
                const std::string what = rawValue(color).toStdString() + (selected ? " selected" : "");
                ASSERT_TRUE(colors.fill) << what;
                EXPECT_EQ(*colors.fill, LabelPalette{tokens}.chipFill(color, selected)) << what;
                EXPECT_GE(colors.text.contrast(*colors.fill), 4.5) << what;
                EXPECT_GE(colors.icon.contrast(*colors.fill), 3.0) << what;
                EXPECT_EQ(colors.outline, selected ? std::optional(colors.icon) : std::nullopt) << what;
            }
        }
    }
    // The light yellow swatch is moved until it shows on its chip.
    const TabChipColors yellow = TabChipColors::make(kLight, LabelColor::yellow, false, false);
    // The chip's icon is adjusted the same way as the palette mark, away from the raw light yellow
    // swatch.
    EXPECT_NE(yellow.icon, swatch(LabelColor::yellow, false));
}

} // namespace
