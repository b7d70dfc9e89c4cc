/*
 * Checks ThemeTokens, the sixteen named colour roles derived from a Theme. kRoles maps each role
 * name to a pointer-to-member, so expectRoles can compare every role with a name-keyed table and
 * report the name and hex of any mismatch. One test pins the fallback theme's worked values. The
 * other feeds in a deliberately faint light theme and checks that text roles are darkened while
 * the fills keep the theme's colours.
 */
#include "Theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using ovix::Theme;
using ovix::ThemeColor;
using ovix::ThemeTokens;

namespace {

struct Role
{
    const char *name;
    // A pointer-to-member, read as tokens.*field.
    ThemeColor ThemeTokens::*field;
};

const Role kRoles[] = {
    {"background", &ThemeTokens::background},
    {"chrome", &ThemeTokens::chrome},
    {"surface", &ThemeTokens::surface},
    {"surfaceSelected", &ThemeTokens::surfaceSelected},
    {"separator", &ThemeTokens::separator},
    {"textPrimary", &ThemeTokens::textPrimary},
    {"textSecondary", &ThemeTokens::textSecondary},
    {"accent", &ThemeTokens::accent},
    {"accentFill", &ThemeTokens::accentFill},
    {"onAccent", &ThemeTokens::onAccent},
    {"success", &ThemeTokens::success},
    {"warning", &ThemeTokens::warning},
    {"danger", &ThemeTokens::danger},
    {"selection", &ThemeTokens::selection},
    {"selectionText", &ThemeTokens::selectionText},
    {"caret", &ThemeTokens::caret},
};

// expected must name every role in kRoles. A missing name fails the ASSERT and ends this call,
// while extra names are never checked.
void expectRoles(const ThemeTokens &tokens, const std::map<std::string, ThemeColor> &expected)
{
    for (const Role &role : kRoles) {
        const auto found = expected.find(role.name);
        ASSERT_NE(found, expected.end()) << role.name;
        EXPECT_EQ(tokens.*role.field, found->second)
            << role.name << ": " << (tokens.*role.field).hex().toStdString();
    }
}

TEST(ThemeTokensTest, FallbackTokensMatchTheirWorkedValues)
{
    const ThemeTokens &tokens = ThemeTokens::fallback();
    // One shared instance, equal to tokens freshly built from the fallback theme.
    EXPECT_EQ(&tokens, &ThemeTokens::fallback());
    EXPECT_EQ(tokens, ThemeTokens(Theme::fallback()));
    EXPECT_TRUE(tokens.isDark);
    expectRoles(tokens, {
                            {"background", {30, 30, 30}},
                            {"chrome", {40, 40, 40}},
                            {"surface", {45, 45, 45}},
                            {"surfaceSelected", {57, 57, 57}},
                            {"separator", {72, 72, 72}},
                            {"textPrimary", {220, 220, 220}},
                            {"textSecondary", {163, 163, 163}},
                            {"accent", {255, 159, 10}},
                            {"accentFill", {255, 159, 10}},
                            {"onAccent", {0, 0, 0}},
                            {"success", {37, 188, 36}},
                            {"warning", {173, 173, 39}},
                            {"danger", {221, 142, 131}},
                            {"selection", {109, 75, 23}},
                            {"selectionText", {220, 220, 220}},
                            {"caret", {255, 159, 10}},
                        });
    // The order is background, chrome, surface, surfaceSelected, selection, and std::array
    // equality checks it.
    const std::array<ThemeColor, 5> backgrounds = {
        ThemeColor(30, 30, 30), ThemeColor(40, 40, 40), ThemeColor(45, 45, 45),
        ThemeColor(57, 57, 57), ThemeColor(109, 75, 23)};
    EXPECT_EQ(tokens.textBackgrounds(), backgrounds);
}

// A light theme whose own colours are all too faint: every text role must be
// pulled toward black, and the fills must stay as the theme gave them.
TEST(ThemeTokensTest, FaintLightThemeIsCorrectedTowardBlack)
{
    const ThemeColor grey(200, 200, 200);
    // The foreground 170 grey on white and the accent on white are too faint for text.
    const Theme faint(QStringLiteral("faint"), QStringLiteral("Faint"), Theme::Appearance::light,
                      ThemeColor(250, 210, 80), ThemeColor(255, 255, 255),
                      ThemeColor(170, 170, 170),
                      {grey, ThemeColor(240, 150, 150), ThemeColor(150, 240, 150),
                       ThemeColor(240, 240, 150), grey, grey, grey, grey},
                      {grey, grey, grey, grey, grey, grey, grey, grey});
    const ThemeTokens tokens(faint);
    EXPECT_FALSE(tokens.isDark);
    expectRoles(tokens, {
                            {"background", {255, 255, 255}},
                            {"chrome", {251, 251, 251}},
                            {"surface", {248, 248, 248}},
                            {"surfaceSelected", {243, 243, 243}},
                            {"separator", {236, 236, 236}},
                            {"textPrimary", {109, 109, 109}},
                            {"textSecondary", {110, 110, 110}},
                            {"accent", {130, 109, 42}},
                            {"accentFill", {250, 210, 80}},
                            {"onAccent", {0, 0, 0}},
                            {"success", {75, 120, 75}},
                            {"warning", {110, 110, 69}},
                            {"danger", {149, 93, 93}},
                            {"selection", {253, 239, 194}},
                            {"selectionText", {109, 109, 109}},
                            {"caret", {170, 143, 54}},
                        });
    // Primary text reaches the minimum ratio against each background that text can sit on.
    for (const ThemeColor &behind : tokens.textBackgrounds())
        EXPECT_GE(tokens.textPrimary.contrast(behind), ThemeTokens::minimumTextContrast);
    // The caret needs at least 3:1 against the background.
    EXPECT_GE(tokens.caret.contrast(tokens.background), 3.0);
}

} // namespace
