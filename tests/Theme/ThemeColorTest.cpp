/*
 * Checks ThemeColor's parsing of #rrggbb text, its lower-case hex output and JSON round trip,
 * linear mixing, WCAG relative luminance and contrast ratio, the black-or-white readable pick, and
 * ensuringContrast's stepwise pull toward white or black. Most tests are table-driven. Each case
 * holds an input and the value it must give, and the loop streams the input into the failure
 * message so a failing row can be found.
 */
#include "Theme/ThemeColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ovix::ThemeColor;

namespace {

// 30 is 0x1e, so hex() prints this colour as #1e1e1e. The parse, luminance, contrast and
// ensuringContrast tests all share it.
const ThemeColor kDarkGrey{30, 30, 30};

// An expected value of nullopt means fromHex must reject the text.
struct HexCase
{
    const char16_t *text;
    std::optional<ThemeColor> expected;
};

TEST(ThemeColorTest, ParsesColourTexts)
{
    // The rules these rows pin down are as follows. Spaces, tabs and Unicode space separators are
    // trimmed at both ends, but \n and \r are not. At most one '#' may lead, with no sign or inner
    // space. Exactly six ASCII hex digits of either case must follow.
    const HexCase cases[] = {
        {u"#1e1e1e", kDarkGrey},
        {u"#1E1E1E", kDarkGrey},
        {u" \t#1E1e1E\t ", kDarkGrey},
        {u"1e1e1e", kDarkGrey},
        {u"\u00a0\u2003#1e1e1e\u3000", kDarkGrey}, // Unicode space separators trim too
        {u"#ff9f0a", ThemeColor(255, 159, 10)},
        {u"#000000", ThemeColor::black},
        {u"FFFFFF", ThemeColor::white},
        {u"#1e1e1", std::nullopt},    // five digits
        {u"#1e1e1e1", std::nullopt},  // seven digits
        {u"##1e1e1e", std::nullopt},  // two leading #
        {u"#1e1e1e\n", std::nullopt}, // line breaks are not trimmed
        {u"\r#1e1e1e", std::nullopt},
        {u"#1e1e1g", std::nullopt}, // a letter beyond f
        {u"+1e1e1e", std::nullopt}, // no sign
        {u"#+1e1e1", std::nullopt},
        {u"#1e 1e1", std::nullopt},
        {u"# 1e1e1e", std::nullopt},
        {u"1e1e1e#", std::nullopt},
        {u"#\uff11e1e1e", std::nullopt}, // a full-width digit is not a hex digit
        {u"", std::nullopt},
        {u"#", std::nullopt},
    };
    for (const HexCase &c : cases) {
        // The char16_t literal goes through fromUtf16 so that non-ASCII spaces and the full-width
        // digit reach the parser as single UTF-16 units.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ThemeColor::fromHex(text), c.expected) << text.toStdString();
    }
}

TEST(ThemeColorTest, PrintsLowerCaseHexAndRoundTrips)
{
    EXPECT_EQ(kDarkGrey.hex(), QStringLiteral("#1e1e1e"));
    EXPECT_EQ(ThemeColor(255, 159, 10).hex(), QStringLiteral("#ff9f0a"));
    EXPECT_EQ(ThemeColor(0xab, 0xcd, 0xef).hex(), QStringLiteral("#abcdef"));
    EXPECT_EQ(ThemeColor(1, 2, 3).hex(), QStringLiteral("#010203"));
    // v takes the 16 values 0, 17, …, 255, and 255 is reached exactly because 15 × 17 = 255. For
    // example, v = 34 gives the colour (34, 221, 17).
    for (int v = 0; v < 256; v += 17) {
        const ThemeColor color(std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2));
        // Each colour must come back equal through both the hex text and the JSON value.
        EXPECT_EQ(ThemeColor::fromHex(color.hex()), color);
        const auto decoded = ThemeColor::fromJson(color.toJson());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, color);
    }
    // A JSON number is a TypeMismatch. A string that fails to parse is instead DataCorrupted, with
    // the rejected text quoted in the description.
    const auto number = ThemeColor::fromJson(QJsonValue(30));
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().kind, ovix::DecodeErrorKind::TypeMismatch);
    const auto text = ThemeColor::fromJson(QJsonValue(QStringLiteral("#1e1e1")));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, ovix::DecodeErrorKind::DataCorrupted);
    EXPECT_EQ(text.error().description, QStringLiteral("Not a #rrggbb color: #1e1e1"));
}

// One row of the mix table: from, to, fraction, and the expected per-channel result.
struct MixCase
{
    ThemeColor from;
    ThemeColor to;
    double fraction;
    ThemeColor expected;
};

TEST(ThemeColorTest, MixesWithClampedFractionAndHalvesAwayFromZero)
{
    const ThemeColor a(10, 200, 30);
    const ThemeColor b(250, 0, 31);
    // Fractions are clamped to [0, 1], and NaN gives the from colour. Each channel is from + (to −
    // from) × fraction, rounded half away from zero. Example: a to b at 0.5 gives red 10 + 240 ×
    // 0.5 = 130 and green 200 − 100 = 100, while blue 30 + 0.5 = 30.5 becomes 31. The last row
    // works out as 30 + 225 × 0.35 = 108.75 → 109, 30 + 129 × 0.35 = 75.15 → 75, and 30 − 20 ×
    // 0.35 = 23.
    const MixCase cases[] = {
        {a, b, -1.0, a},
        {a, b, 0.0, a},
        {a, b, 1.0, b},
        {a, b, 2.0, b},
        {a, b, std::nan(""), a},
        {ThemeColor::black, ThemeColor::white, 0.5, {128, 128, 128}}, // 127.5 rounds up
        {ThemeColor::white, ThemeColor::black, 0.5, {128, 128, 128}}, // 127.5 rounds up too
        {a, b, 0.5, {130, 100, 31}},                                  // 30.5 -> 31
        {{30, 30, 30}, {220, 220, 220}, 0.05, {40, 40, 40}},          // 39.5 -> 40
        {{30, 30, 30}, {255, 159, 10}, 0.35, {109, 75, 23}},
    };
    // The message names both ends in hex and the fraction.
    for (const MixCase &c : cases)
        EXPECT_EQ(c.from.mixed(c.to, c.fraction), c.expected)
            << c.from.hex().toStdString() << " -> " << c.to.hex().toStdString() << " at "
            << c.fraction;
}

TEST(ThemeColorTest, LuminanceAndContrastFollowWcag)
{
    // Each channel c/255 is linearised and then weighted 0.2126 R + 0.7152 G + 0.0722 B, so
    // all-zero gives 0 and all-255 gives 1 up to rounding.
    EXPECT_DOUBLE_EQ(ThemeColor::black.relativeLuminance(), 0.0);
    EXPECT_NEAR(ThemeColor::white.relativeLuminance(), 1.0, 1e-12);
    // Channel 10 lies under the 0.03928 threshold, 11 above it.
    EXPECT_DOUBLE_EQ(ThemeColor(10, 10, 10).relativeLuminance(), 10.0 / 255.0 / 12.92);
    // Above the threshold the channel is linearised as ((c/255 + 0.055)/1.055)^2.4.
    EXPECT_NEAR(ThemeColor(11, 11, 11).relativeLuminance(),
                std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-15);
    // 30/255 ≈ 0.1176 linearises to about 0.01298, and equal channels keep that value because the
    // weights sum to 1.
    EXPECT_NEAR(kDarkGrey.relativeLuminance(), 0.01298, 1e-5);
    // A pure primary returns exactly its own weight.
    EXPECT_NEAR(ThemeColor(255, 0, 0).relativeLuminance(), 0.2126, 1e-12);
    EXPECT_NEAR(ThemeColor(0, 255, 0).relativeLuminance(), 0.7152, 1e-12);
    EXPECT_NEAR(ThemeColor(0, 0, 255).relativeLuminance(), 0.0722, 1e-12);

    EXPECT_NEAR(ThemeColor::white.contrast(ThemeColor::black), 21.0, 1e-12);
    EXPECT_NEAR(ThemeColor::black.contrast(ThemeColor::white), 21.0, 1e-12);
    // A colour against itself gives the minimum ratio of 1.
    EXPECT_DOUBLE_EQ(kDarkGrey.contrast(kDarkGrey), 1.0);
    const ThemeColor grey(220, 220, 220);
    EXPECT_DOUBLE_EQ(grey.contrast(kDarkGrey), kDarkGrey.contrast(grey));
}

TEST(ThemeColorTest, ReadableOnPicksTheStrongerOfBlackAndWhite)
{
    // The fallback accent is light enough that black text on it wins.
    EXPECT_EQ(ThemeColor(255, 159, 10).readableOn(), ThemeColor::black);
    EXPECT_EQ(kDarkGrey.readableOn(), ThemeColor::white);
    EXPECT_EQ(ThemeColor::white.readableOn(), ThemeColor::black);
    EXPECT_EQ(ThemeColor::black.readableOn(), ThemeColor::white);
    // Around luminance 0.179 the two contrasts cross: (117,117,117) is just
    // below it, (118,118,118) just above.
    EXPECT_EQ(ThemeColor(117, 117, 117).readableOn(), ThemeColor::white);
    // The crossing comes from solving (L + 0.05)/0.05 = 1.05/(L + 0.05), which gives (L + 0.05)² =
    // 0.0525 and so L ≈ 0.179.
    EXPECT_EQ(ThemeColor(118, 118, 118).readableOn(), ThemeColor::black);
}

TEST(ThemeColorTest, EnsuringContrastTakesTheFirstStepThatReachesTheRatio)
{
    // This red is the fallback theme's normal[1] (#c23621). The surfaces are the fallback's
    // background, chrome, surface and surfaceSelected.
    const ThemeColor red(194, 54, 33);
    const std::vector<ThemeColor> surfaces = {
        {30, 30, 30}, {40, 40, 40}, {45, 45, 45}, {57, 57, 57}};
    // The ratio must hold against every surface, so the lightest one, (57,57,57), decides the
    // step.
    const ThemeColor corrected = red.ensuringContrast(4.5, surfaces);
    EXPECT_EQ(corrected, ThemeColor(221, 142, 131));
    // The search mixes toward white in steps of 1/50, and 22/50 is the first that is enough. Red
    // becomes 194 + 61 × 0.44 = 220.84 → 221, green 54 + 201 × 0.44 = 142.44 → 142, and blue 33 +
    // 222 × 0.44 = 130.68 → 131.
    EXPECT_EQ(corrected, red.mixed(ThemeColor::white, 22 / 50.0));
    const ThemeColor oneStepShort = red.mixed(ThemeColor::white, 21 / 50.0);
    for (const ThemeColor &s : surfaces)
        EXPECT_GE(corrected.contrast(s), 4.5);
    // One step earlier still falls short against the lightest surface, which proves the search
    // stops at the first step that passes.
    EXPECT_LT(oneStepShort.contrast(surfaces.back()), 4.5);

    // Already enough: unchanged, even when the ratio is met exactly.
    const ThemeColor grey(220, 220, 220);
    // A colour that already meets the ratio against every surface comes back unchanged.
    EXPECT_EQ(grey.ensuringContrast(4.5, surfaces), grey);
    // A ratio met exactly counts as met, so the comparison is ≥ and not >.
    EXPECT_EQ(grey.ensuringContrast(grey.contrast(kDarkGrey), {kDarkGrey}), grey);

    // On light surfaces the correction goes toward black.
    const ThemeColor light(200, 200, 200);
    // Against a near-white surface the mix goes toward black, so luminance falls.
    const ThemeColor darker = light.ensuringContrast(4.5, {ThemeColor(250, 250, 250)});
    EXPECT_LT(darker.relativeLuminance(), light.relativeLuminance());
    EXPECT_GE(darker.contrast(ThemeColor(250, 250, 250)), 4.5);
}

TEST(ThemeColorTest, EnsuringContrastEdges)
{
    // An empty surface list leaves every colour unchanged, whatever ratio is asked.
    const ThemeColor colors[] = {kDarkGrey, ThemeColor(128, 128, 128), ThemeColor::white};
    for (const ThemeColor &color : colors) {
        for (double ratio : {1.0, 4.5, 21.0})
            EXPECT_EQ(color.ensuringContrast(ratio, {}), color);
    }
    // Unreachable ratios end in the pure target: white on dark lists, black
    // on mid and light ones, white when the two tie.
    EXPECT_EQ(kDarkGrey.ensuringContrast(21.0, {kDarkGrey}), ThemeColor::white);
    // Mid grey against itself cannot reach 21, so the walk ends at pure black.
    EXPECT_EQ(ThemeColor(128, 128, 128).ensuringContrast(21.0, {ThemeColor(128, 128, 128)}),
              ThemeColor::black);
    // Black and white surfaces tie, and 22 exceeds the maximum ratio of 21, so the walk ends at
    // white.
    EXPECT_EQ(kDarkGrey.ensuringContrast(22.0, {ThemeColor::black, ThemeColor::white}),
              ThemeColor::white);
}

} // namespace
