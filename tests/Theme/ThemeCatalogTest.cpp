/*
 * Tests how ThemeCatalog loads themes from the "Themes" subfolder of a root: the sort order,
 * skipping files that do not decode, falling back to the built-in theme, lookup by id, and the
 * cached built-in list. Each test builds a temporary folder with ThemeFolder. It writes complete
 * themes made by themeNamed, or hand-edited JSON made by edited, then compares the ids collected
 * by idsOf with an expected list.
 */
#include "Theme/ThemeCatalog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using ovix::Theme;
namespace ThemeCatalog = ovix::ThemeCatalog;

namespace {

Theme themeNamed(const QString &id, const QString &name,
                 Theme::Appearance appearance = Theme::Appearance::dark)
{
    // Starting from the fallback keeps every other field complete and decodable, so only id, name
    // and appearance vary between test themes.
    Theme theme = Theme::fallback();
    theme.id = id;
    theme.name = name;
    theme.appearance = appearance;
    return theme;
}

// A folder laid out like the application's resources: "<root>/Themes/*.json".
class ThemeFolder
{
public:
    // The QTemporaryDir deletes itself with the object, so each test's files disappear at scope
    // end; load only looks inside this Themes subfolder.
    ThemeFolder() { QDir(m_root.path()).mkdir(QStringLiteral("Themes")); }

    QString root() const { return m_root.path(); }

    void write(const QString &fileName, const QByteArray &bytes) const
    {
        QFile file(m_root.filePath(QStringLiteral("Themes/") + fileName));
        // In a void helper ASSERT_TRUE returns from the helper only; the test keeps running
        // without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void write(const Theme &theme) const { write(theme.id + QStringLiteral(".json"), theme.toFileText()); }

private:
    QTemporaryDir m_root;
};

QStringList idsOf(const QList<Theme> &themes)
{
    QStringList ids;
    for (const Theme &theme : themes)
        ids.append(theme.id);
    return ids;
}

// Expecting `from` to be present makes an edit that matches nothing fail loudly instead of leaving
// the JSON unchanged; replace edits every occurrence.
QByteArray edited(const QByteArray &json, const QByteArray &from, const QByteArray &to)
{
    QByteArray copy = json;
    EXPECT_TRUE(copy.contains(from));
    return copy.replace(from, to);
}

TEST(ThemeCatalogTest, OrdersDefaultsFirstThenNamesNumericallyIgnoringCase)
{
    ThemeFolder folder;
    folder.write(themeNamed("zeta", "Zeta"));
    folder.write(themeNamed("tema-10", "Tema 10"));
    folder.write(themeNamed("beta", "beta"));
    folder.write(themeNamed("ovix-light", "Zzz Claro", Theme::Appearance::light));
    folder.write(themeNamed("tema-2", "Tema 2"));
    folder.write(themeNamed("alfa", "Alfa"));
    folder.write(themeNamed("ovix-dark", "Zzzz Escuro"));
    folder.write(themeNamed("tema-1", "tema 1"));
    folder.write(themeNamed("aaa", "Aaa"));

    // The default ids come first despite their "Zzz" names. Names then sort by numeric value and
    // ignore case, so "Tema 2" precedes "Tema 10" and lower-case "beta" falls between "Alfa" and
    // "tema 1".
    const QStringList expected = {"ovix-dark", "ovix-light", "aaa", "alfa", "beta",
                                  "tema-1", "tema-2", "tema-10", "zeta"};
    // Restoring the saved default afterwards keeps the last locale in the loop from leaking into
    // later tests.
    const QLocale saved;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(idsOf(ThemeCatalog::load(folder.root())), expected) << locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST(ThemeCatalogTest, SkipsFilesThatDoNotDecode)
{
    ThemeFolder folder;
    const QByteArray good = themeNamed("bom", "Bom").toFileText();
    folder.write("bom.json", good);
    // An unknown "autor" key still loads, so unknown keys are tolerated.
    folder.write("extra.json", edited(themeNamed("extra", "Extra").toFileText(), "\"id\":",
                                      "\"autor\": \"alguém\",\n  \"id\":"));
    // These files must be skipped: a shortened palette, a capitalised appearance, a five-digit
    // colour, truncated JSON, and an empty file. Files ending in .txt or upper-case .JSON are not
    // read, and neither are subfolders.
    folder.write("sete.json", edited(good, "\"#cbcccd\"]", "]"));
    folder.write("maiuscula.json", edited(good, "\"dark\"", "\"Dark\""));
    folder.write("cinco.json", edited(good, "\"#ff9f0a\"", "\"#ff9f0\""));
    folder.write("quebrado.json", good.left(good.size() / 2));
    folder.write("vazio.json", QByteArray());
    folder.write("texto.txt", themeNamed("texto", "Texto").toFileText());
    folder.write("maior.JSON", themeNamed("maior", "Maior").toFileText());
    QDir(folder.root()).mkpath(QStringLiteral("Themes/dentro"));
    folder.write("dentro/fundo.json", themeNamed("fundo", "Fundo").toFileText());

    EXPECT_EQ(idsOf(ThemeCatalog::load(folder.root())), QStringList({"bom", "extra"}));
}

TEST(ThemeCatalogTest, FallsBackWhenNothingLoads)
{
    // The fallback alone is returned when every file fails, when Themes is empty or missing, and
    // when the root is absent on disk or in resources.
    const QList<Theme> fallbackOnly{Theme::fallback()};

    ThemeFolder broken;
    broken.write("um.json", "{}");
    broken.write("dois.json", "[1, 2]");
    EXPECT_EQ(ThemeCatalog::load(broken.root()), fallbackOnly);

    ThemeFolder empty;
    EXPECT_EQ(ThemeCatalog::load(empty.root()), fallbackOnly);

    QTemporaryDir noThemesFolder;
    EXPECT_EQ(ThemeCatalog::load(noThemesFolder.path()), fallbackOnly);
    EXPECT_EQ(ThemeCatalog::load(noThemesFolder.filePath("inexistente")), fallbackOnly);
    EXPECT_EQ(ThemeCatalog::load(QStringLiteral(":/inexistente")), fallbackOnly);
}

TEST(ThemeCatalogTest, KeepsDuplicateIdsAndFindsTheFirst)
{
    ThemeFolder folder;
    folder.write("b.json", themeNamed("mesmo", "Segundo").toFileText());
    // Both themes share an id, so sorting by name puts "Primeiro" first whatever the file order,
    // and lookup returns that first match.
    folder.write("a.json", themeNamed("mesmo", "Primeiro").toFileText());
    folder.write("c.json", themeNamed("outro", "Outro").toFileText());

    const QList<Theme> themes = ThemeCatalog::load(folder.root());
    ASSERT_EQ(themes.size(), 3);
    const std::optional<Theme> found = ThemeCatalog::theme("mesmo", themes);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("Primeiro"));
    EXPECT_EQ(ThemeCatalog::theme("outro", themes)->name, QStringLiteral("Outro"));
    EXPECT_EQ(ThemeCatalog::theme("Mesmo", themes), std::nullopt); // ids match exactly
    EXPECT_EQ(ThemeCatalog::theme("", themes), std::nullopt);
    EXPECT_EQ(ThemeCatalog::theme("mesmo", {}), std::nullopt);
}

TEST(ThemeCatalogTest, BuiltInIsLoadedOnceFromTheResources)
{
    const QList<Theme> &builtIn = ThemeCatalog::builtIn();
    // The same address on both calls shows builtIn returns one cached list rather than reloading.
    EXPECT_EQ(&builtIn, &ThemeCatalog::builtIn());
    EXPECT_EQ(builtIn, ThemeCatalog::load(ThemeCatalog::builtInRoot.toString()));
    ASSERT_GE(builtIn.size(), 2);
    EXPECT_EQ(builtIn[0].id, ThemeCatalog::defaultDarkID);
    EXPECT_EQ(builtIn[1].id, ThemeCatalog::defaultLightID);
}

} // namespace
