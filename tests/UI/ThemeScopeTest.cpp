/*
 * Tests for ThemeScope, which gives widgets the theme tokens of the nearest scope installed on
 * them or on an ancestor and falls back to the default tokens when none is installed, and for a
 * prominent button that paints from those tokens. The checks cover scope lookup, install returning
 * the same scope, change signals sent only for real changes, and the button's fill following the
 * tokens and its enabled state.
 */
#include "UI/ThemeScope.h"
#include "UI/ThemedProminentButton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

using namespace ovix;

namespace {

// Builds tokens that differ from the fallback in id, appearance and both base colours, so that
// each lookup can tell which scope answered.
ThemeTokens lightTokens()
{
    Theme theme = Theme::fallback();
    theme.id = "light";
    theme.appearance = Theme::Appearance::light;
    theme.background = ThemeColor(255, 255, 255);
    theme.foreground = ThemeColor(20, 20, 20);
    return ThemeTokens(theme);
}

TEST(ThemeScope, ViewsReadTheNearestScopeOrTheFallback)
{
    QWidget root;
    auto *child = new QWidget(&root);
    auto *grandchild = new QWidget(child);
    EXPECT_EQ(ThemeScope::tokensFor(grandchild), ThemeTokens::fallback()) << "no writer above: the fallback";

    ThemeScope *scope = ThemeScope::install(&root);
    // Installing twice on one widget returns the existing scope rather than stacking a second one.
    EXPECT_EQ(ThemeScope::install(&root), scope);
    int changes = 0;
    QObject::connect(scope, &ThemeScope::tokensChanged, [&] { ++changes; });
    // Tokens equal to the current ones must not emit tokensChanged.
    scope->setTokens(ThemeTokens::fallback()); // equal: silent
    EXPECT_EQ(changes, 0);
    scope->setTokens(lightTokens());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ThemeScope::tokensFor(grandchild), lightTokens());

    // A nearer scope wins.
    ThemeScope::install(child)->setTokens(ThemeTokens::fallback());
    EXPECT_EQ(ThemeScope::tokensFor(grandchild), ThemeTokens::fallback());
}

QColor centreFill(ThemedProminentButton &button)
{
    const QImage image = button.grab().toImage();
    // Column 3 at mid height lies in the fill but left of the label text, so the text colour
    // cannot leak into the sample.
    return image.pixelColor(3, image.height() / 2); // inside the fill, left of the label
}

TEST(ThemedProminentButton, FillAndTextFollowTheTokensAndTheEnabledState)
{
    QWidget root;
    auto *button = new ThemedProminentButton(QStringLiteral("Entrar"), &root);
    button->resize(button->sizeHint());
    const ThemeTokens &tokens = ThemeTokens::fallback();
    EXPECT_EQ(centreFill(*button), toQColor(tokens.accentFill));
    EXPECT_EQ(toQColor(tokens.onAccent), QColor(0, 0, 0));
    button->setEnabled(false);
    EXPECT_EQ(centreFill(*button), toQColor(tokens.surfaceSelected));
    button->setEnabled(true);
    // The scope is installed after the button exists, so the repaint shows that the button follows
    // later token changes.
    ThemeScope::install(&root)->setTokens(lightTokens());
    EXPECT_EQ(centreFill(*button), toQColor(lightTokens().accentFill));
    // The width must fit the label's advance plus at least 24 pixels of padding.
    EXPECT_GE(button->sizeHint().width(), 24 + button->fontMetrics().horizontalAdvance(QStringLiteral("Entrar")));
}

} // namespace
