/*
 * Tests check that a ThemeMenuButton mirrors a ThemeStore: its icon, help text, tooltip,
 * accessible name, menu texts, and the symbol stored in each menu item's data. ThemeScene builds a
 * store over four themes, a preferences file in a temporary directory and a desktop-dark flag the
 * test flips, then attaches a button to it. The steps act on the store or the button and check the
 * button after each one. ThemeMenuFace is also tested alone for choices that name no theme, and
 * the settings item is tested for its dependence on an opener callback.
 */
#include "UI/Workspace/ThemeMenuButton.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace ovix;

namespace {

using Symbol = WorkspaceSymbol;

Theme namedTheme(const QString &id, const QString &name, bool dark)
{
    // Only id, name and appearance change from Theme::fallback, plus background and foreground for
    // light themes.
    Theme theme = Theme::fallback();
    theme.id = id;
    theme.name = name;
    theme.appearance = dark ? Theme::Appearance::dark : Theme::Appearance::light;
    if (!dark) {
        theme.background = ThemeColor(250, 250, 250);
        theme.foreground = ThemeColor(30, 30, 30);
    }
    return theme;
}

// A store over its own preferences file and a desktop appearance the test
// sets, with a button on it.
struct ThemeScene {
    // Members are built in order, so the directory exists before defaults puts its file there, and
    // defaults exists before the store is given it.
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/preferences.json")};
    // The store reads this flag through the lambda below, so tests flip it and then notify the
    // store.
    bool desktopDark = false;
    ThemeStore store{{namedTheme(QStringLiteral("ovix-dark"), QStringLiteral("OVIX Escuro"), true),
                      namedTheme(QStringLiteral("ovix-light"), QStringLiteral("OVIX Claro"), false),
                      namedTheme(QStringLiteral("night"), QStringLiteral("Noite"), true),
                      namedTheme(QStringLiteral("paper"), QStringLiteral("Papel"), false)},
                     defaults,
                     [this] { return desktopDark; },
                     [](std::optional<bool>) {}};
    // The button is built after the store it is given.
    ThemeMenuButton button{store};

    // Items by position, as the texts checked below show: 0 automatic, 1 light, 2 dark, 3
    // separator, 4 settings.
    QAction *item(int index) const { return button.themeMenu()->actions().at(index); }
};

QStringList themeMenuTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

TEST(ThemeMenuButton, FollowsEveryChangeOfTheStore)
{
    ThemeScene s;
    s.button.show();
    struct Step {
        const char *what;
        std::function<void(ThemeScene &)> act;
        Symbol icon;
        QString help;
        QString light;
        QString dark;
        // The checkmark replaces the symbol of the current choice's item, and the other items keep
        // their own symbols.
        Symbol marks[3];
    };
    const QString automaticLight = QStringLiteral("Tema automático (OVIX Claro) · clique para fixar o tema escuro");
    const QString automaticDark = QStringLiteral("Tema automático (OVIX Escuro) · clique para fixar o tema claro");
    // The steps run in order on one scene, each starting from where the previous one left off. On
    // a dark desktop in automatic mode, a click fixes the light choice, and a later click swaps
    // the fixed choice. Fixing paper still shows OVIX Claro as the light name. An unknown id
    // leaves every checked value as it was. Returning to automatic names the current dark choice,
    // Noite.
    const Step steps[] = {
        {"automatic, light desktop", [](ThemeScene &) {}, Symbol::circleLeftHalfFilled, automaticLight,
         QStringLiteral("OVIX Claro"), QStringLiteral("OVIX Escuro"), {Symbol::checkmark, Symbol::sun, Symbol::moon}},
        {"the desktop turns dark",
         [](ThemeScene &t) {
             t.desktopDark = true;
             // The flag alone changes nothing until systemAppearanceChanged is called.
             t.store.systemAppearanceChanged();
         },
         Symbol::circleLeftHalfFilled, automaticDark, QStringLiteral("OVIX Claro"), QStringLiteral("OVIX Escuro"),
         {Symbol::checkmark, Symbol::sun, Symbol::moon}},
        {"a click fixes the light choice", [](ThemeScene &t) { t.button.click(); }, Symbol::sun,
         QStringLiteral("Usar o tema escuro (OVIX Escuro)"), QStringLiteral("OVIX Claro"),
         QStringLiteral("OVIX Escuro"), {Symbol::circleLeftHalfFilled, Symbol::checkmark, Symbol::moon}},
        {"the dark item", [](ThemeScene &t) { t.item(2)->trigger(); }, Symbol::moon,
         QStringLiteral("Usar o tema claro (OVIX Claro)"), QStringLiteral("OVIX Claro"), QStringLiteral("OVIX Escuro"),
         {Symbol::circleLeftHalfFilled, Symbol::sun, Symbol::checkmark}},
        {"a fixed light theme other than the light choice",
         [](ThemeScene &t) { t.store.useFixed(QStringLiteral("paper")); }, Symbol::sun,
         QStringLiteral("Usar o tema escuro (OVIX Escuro)"), QStringLiteral("OVIX Claro"),
         QStringLiteral("OVIX Escuro"), {Symbol::circleLeftHalfFilled, Symbol::checkmark, Symbol::moon}},
        {"another dark choice", [](ThemeScene &t) { t.store.setDark(QStringLiteral("night")); }, Symbol::sun,
         QStringLiteral("Usar o tema escuro (Noite)"), QStringLiteral("OVIX Claro"), QStringLiteral("Noite"),
         {Symbol::circleLeftHalfFilled, Symbol::checkmark, Symbol::moon}},
        {"a click fixes it", [](ThemeScene &t) { t.button.click(); }, Symbol::moon,
         QStringLiteral("Usar o tema claro (OVIX Claro)"), QStringLiteral("OVIX Claro"), QStringLiteral("Noite"),
         {Symbol::circleLeftHalfFilled, Symbol::sun, Symbol::checkmark}},
        {"an id that names no theme changes nothing",
         [](ThemeScene &t) { t.store.useFixed(QStringLiteral("removed")); }, Symbol::moon,
         QStringLiteral("Usar o tema claro (OVIX Claro)"), QStringLiteral("OVIX Claro"), QStringLiteral("Noite"),
         {Symbol::circleLeftHalfFilled, Symbol::sun, Symbol::checkmark}},
        {"the light item", [](ThemeScene &t) { t.item(1)->trigger(); }, Symbol::sun,
         QStringLiteral("Usar o tema escuro (Noite)"), QStringLiteral("OVIX Claro"), QStringLiteral("Noite"),
         {Symbol::circleLeftHalfFilled, Symbol::checkmark, Symbol::moon}},
        {"the automatic item, desktop still dark", [](ThemeScene &t) { t.item(0)->trigger(); },
         Symbol::circleLeftHalfFilled, QStringLiteral("Tema automático (Noite) · clique para fixar o tema claro"),
         QStringLiteral("OVIX Claro"), QStringLiteral("Noite"), {Symbol::checkmark, Symbol::sun, Symbol::moon}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act(s);
        EXPECT_EQ(s.button.themeIcon(), step.icon);
        EXPECT_EQ(s.button.themeHelp(), step.help);
        EXPECT_EQ(s.button.toolTip(), step.help);
        EXPECT_EQ(s.button.accessibleName(), step.help);
        EXPECT_EQ(themeMenuTexts(*s.button.themeMenu()),
                  (QStringList{QStringLiteral("Automático (claro/escuro do sistema)"),
                               QStringLiteral("Claro · ") + step.light, QStringLiteral("Escuro · ") + step.dark,
                               QStringLiteral("-"), QStringLiteral("Ajustes de temas…")}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Symbol(s.item(i)->data().toInt()), step.marks[i]) << "item " << i;
    }
    // The last step leaves automatic mode on a dark desktop, so the current theme is the dark
    // choice.
    EXPECT_EQ(s.store.current().id, QStringLiteral("night"));
}

// The store validates its ids, so a choice naming no theme only reaches the
// control through a catalog that lost it; the texts leave the name empty.
TEST(ThemeMenuButton, AChoiceNamingNoThemeLeavesTheNameEmpty)
{
    const Theme light = namedTheme(QStringLiteral("paper"), QStringLiteral("Papel"), false);
    const Theme dark = namedTheme(QStringLiteral("night"), QStringLiteral("Noite"), true);
    // Each case hands its names straight to ThemeMenuFace::make, with an empty name standing for a
    // choice that names no theme.
    struct Case {
        ThemeStore::Mode mode;
        const Theme &current;
        QString lightName;
        QString darkName;
        QString help;
    } cases[] = {
        {ThemeStore::Mode::fixed, dark, QString(), QStringLiteral("Noite"), QStringLiteral("Usar o tema claro ()")},
        {ThemeStore::Mode::fixed, light, QStringLiteral("Papel"), QString(), QStringLiteral("Usar o tema escuro ()")},
        {ThemeStore::Mode::automatic, light, QString(), QString(),
         QStringLiteral("Tema automático (Papel) · clique para fixar o tema escuro")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.help.toStdString());
        // An empty name leaves the help's parentheses and the item text's tail empty. In automatic
        // mode the help names the current theme instead, so it stays filled.
        const ThemeMenuFace face = ThemeMenuFace::make(c.mode, c.current, c.lightName, c.darkName);
        EXPECT_EQ(face.help, c.help);
        EXPECT_EQ(face.items[1].text, QStringLiteral("Claro · ") + c.lightName);
        EXPECT_EQ(face.items[2].text, QStringLiteral("Escuro · ") + c.darkName);
    }
}

TEST(ThemeMenuButton, TheSettingsItemNeedsAWayToOpenTheSettings)
{
    ThemeScene s;
    QAction *settings = s.button.settingsAction();
    // The settings action is the fifth menu item.
    EXPECT_EQ(settings, s.item(4));
    // The item stays disabled until an opener is set, and an empty function disables it again.
    EXPECT_FALSE(settings->isEnabled());
    int opened = 0;
    s.button.setOpenThemeSettings([&opened] { ++opened; });
    EXPECT_TRUE(settings->isEnabled());
    settings->trigger();
    EXPECT_EQ(opened, 1);
    // Opening the settings leaves the store's mode automatic.
    EXPECT_EQ(s.store.mode(), ThemeStore::Mode::automatic) << "the theme stays";
    s.button.setOpenThemeSettings({});
    EXPECT_FALSE(settings->isEnabled());
}

} // namespace
