/*
 * Maps theme tokens onto QPalette roles and hands the result to a window and its menus.
 * themePalette starts from a default QPalette and sets each role it uses from a token or a mix of
 * two. applyThemePalette builds the palette once and sets it on the window and then on every QMenu
 * below it.
 */
#include "UI/ThemePalette.h"

#include "UI/ThemeScope.h"

#include <QMenu>
#include <QWidget>

namespace ovix {

QPalette themePalette(const ThemeTokens &tokens)
{
    const QColor window = toQColor(tokens.chrome);
    const QColor base = toQColor(tokens.background);
    const QColor text = toQColor(tokens.textPrimary);
    const QColor secondary = toQColor(tokens.textSecondary);
    const QColor button = toQColor(tokens.surface);
    // Secondary text mixed with the background by a factor of 0.35; it is used only in the
    // Disabled group for the three text roles.
    const QColor disabled = toQColor(tokens.textSecondary.mixed(tokens.background, 0.35));

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, toQColor(tokens.surface));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, toQColor(tokens.danger));
    p.setColor(QPalette::Highlight, toQColor(tokens.selection));
    p.setColor(QPalette::HighlightedText, toQColor(tokens.selectionText));
    p.setColor(QPalette::Link, toQColor(tokens.accent));
    p.setColor(QPalette::LinkVisited, toQColor(tokens.accent));
    // Bevels and frames, from the surface toward the text and the background.
    p.setColor(QPalette::Light, toQColor(tokens.surfaceSelected));
    // Midlight lies halfway between surface and selected surface, and Dark halfway between
    // background and separator.
    p.setColor(QPalette::Midlight, toQColor(tokens.surface.mixed(tokens.surfaceSelected, 0.5)));
    p.setColor(QPalette::Mid, toQColor(tokens.separator));
    p.setColor(QPalette::Dark, toQColor(tokens.background.mixed(tokens.separator, 0.5)));
    // Shadow stays black whatever the theme.
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void applyThemePalette(QWidget *window, const ThemeTokens &tokens)
{
    const QPalette palette = themePalette(tokens);
    window->setPalette(palette);
    // Only menus already in the window's object tree are reached; a menu created later needs
    // another call.
    for (QMenu *menu : window->findChildren<QMenu *>())
        menu->setPalette(palette);
}

} // namespace ovix
