// Every theme file the application ships must load and keep its text
// readable; a bad file would otherwise be skipped silently at run time.
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

using ovix::Theme;
using ovix::ThemeColor;
using ovix::ThemeTokens;
namespace ThemeCatalog = ovix::ThemeCatalog;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QStringList jsonFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

TEST(ShippedThemesTest, EveryFileIsCompiledInAndDecodes)
{
    ThemeCatalog::ensureResources();
    const QString sourceFolder = QStringLiteral(OVIX_THEMES_SOURCE_DIR);
    const QStringList sources = jsonFiles(sourceFolder);
    ASSERT_FALSE(sources.isEmpty());
    EXPECT_EQ(jsonFiles(QStringLiteral(":/Themes")), sources);

    QSet<QString> ids;
    for (const QString &fileName : sources) {
        SCOPED_TRACE(fileName.toStdString());
        const QByteArray bytes = readFile(sourceFolder + u'/' + fileName);
        const auto decoded = Theme::fromFileText(bytes);
        ASSERT_TRUE(decoded) << decoded.error().message().toStdString();
        const Theme &theme = *decoded;
        EXPECT_EQ(fileName, theme.id + QStringLiteral(".json"));
        EXPECT_FALSE(ids.contains(theme.id));
        ids.insert(theme.id);
        EXPECT_FALSE(theme.name.trimmed().isEmpty());
        // Written the way the application writes themes, so files stay uniform.
        EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(theme.toFileText()));
        EXPECT_EQ(readFile(QStringLiteral(":/Themes/") + fileName), bytes);
    }
    EXPECT_EQ(ThemeCatalog::builtIn().size(), sources.size());
}

TEST(ShippedThemesTest, DefaultsAreShipped)
{
    const QList<Theme> &themes = ThemeCatalog::builtIn();
    const std::optional<Theme> dark = ThemeCatalog::theme(ThemeCatalog::defaultDarkID.toString(), themes);
    const std::optional<Theme> light = ThemeCatalog::theme(ThemeCatalog::defaultLightID.toString(), themes);
    ASSERT_TRUE(dark);
    ASSERT_TRUE(light);
    // The file and the built-in copy agree, so the dark default looks the same
    // whether or not the files load.
    EXPECT_EQ(*dark, Theme::fallback());
    EXPECT_FALSE(light->isDark());
}

TEST(ShippedThemesTest, EveryThemeKeepsItsTextReadable)
{
    const double kText = ThemeTokens::minimumTextContrast;
    for (const Theme &theme : ThemeCatalog::builtIn()) {
        SCOPED_TRACE(theme.id.toStdString());
        const ThemeTokens tokens(theme);
        const std::array<ThemeColor, 4> surfaces = {tokens.background, tokens.chrome,
                                                    tokens.surface, tokens.surfaceSelected};
        const struct
        {
            const char *role;
            ThemeColor color;
        } textRoles[] = {
            {"textPrimary", tokens.textPrimary}, {"textSecondary", tokens.textSecondary},
            {"accent", tokens.accent},           {"success", tokens.success},
            {"warning", tokens.warning},         {"danger", tokens.danger},
        };
        for (const auto &text : textRoles) {
            for (const ThemeColor &surface : surfaces)
                EXPECT_GE(text.color.contrast(surface), kText)
                    << text.role << " on " << surface.hex().toStdString();
        }
        EXPECT_GE(tokens.selectionText.contrast(tokens.selection), kText);
        EXPECT_GE(tokens.onAccent.contrast(tokens.accentFill), kText);
        EXPECT_GE(tokens.caret.contrast(tokens.background), 3.0);

        // A shipped theme's own text colour must need no correction, and its
        // appearance must match its background.
        EXPECT_EQ(tokens.textPrimary, theme.foreground);
        EXPECT_EQ(theme.isDark(), theme.background.readableOn() == ThemeColor::white);
    }
}

} // namespace

namespace {

// Program output in any of the sixteen colours stays legible on the theme's
// background (3:1, as for large text and interface parts). Black on a dark
// theme and white on a light one are exempt: they are meant to vanish.
TEST(ShippedThemesTest, EveryAnsiColourStandsOutFromTheBackground)
{
    constexpr double kMinimum = 3.0;
    for (const Theme &theme : ThemeCatalog::builtIn()) {
        SCOPED_TRACE(theme.id.toStdString());
        const auto ansi = theme.ansi();
        for (int index = 0; index < 16; ++index) {
            const bool exempt = theme.isDark() ? index == 0 : (index == 7 || index == 15);
            if (exempt)
                continue;
            const ThemeColor color = ansi[std::size_t(index)];
            EXPECT_GE(color.contrast(theme.background), kMinimum)
                << "ANSI " << index << " " << color.hex().toStdString() << " on "
                << theme.background.hex().toStdString();
        }
    }
}

} // namespace

namespace {

// Full-screen programs draw bright colours on the palette's blue as well as
// on the background (mc: yellow names and hot keys on blue panels), so on a
// light theme the bright colours stand out 3:1 from both. Bright white is
// exempt from the background: on a light theme it is meant to vanish.
TEST(ShippedThemesTest, LightThemesBrightColoursReadOnBackgroundAndBlue)
{
    constexpr double kMinimum = 3.0;
    int lightThemes = 0;
    for (const Theme &theme : ThemeCatalog::builtIn()) {
        if (theme.isDark())
            continue;
        ++lightThemes;
        SCOPED_TRACE(theme.id.toStdString());
        const auto ansi = theme.ansi();
        const struct
        {
            const char *name;
            ThemeColor color;
        } grounds[] = {{"background", theme.background}, {"blue", ansi[4]}};
        for (int index = 8; index < 16; ++index) {
            for (const auto &ground : grounds) {
                if (index == 15 && ground.color == theme.background)
                    continue;
                const ThemeColor color = ansi[std::size_t(index)];
                EXPECT_GE(color.contrast(ground.color), kMinimum)
                    << "ANSI " << index << " " << color.hex().toStdString() << " on " << ground.name << " "
                    << ground.color.hex().toStdString();
            }
        }
    }
    EXPECT_EQ(lightThemes, 6);
}

} // namespace
