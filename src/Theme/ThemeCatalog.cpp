#include "Theme/ThemeCatalog.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerThemeResources()
{
    Q_INIT_RESOURCE(themes);
}

namespace ovix::ThemeCatalog {

namespace {

int rank(const Theme &theme)
{
    if (theme.id == defaultDarkID)
        return 0;
    if (theme.id == defaultLightID)
        return 1;
    return 2;
}

} // namespace

void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, registerThemeResources);
}

QList<Theme> load(const QString &root)
{
    // A missing folder lists nothing, which ends in the fallback below.
    const QDir folder(QDir(root).filePath(QStringLiteral("Themes")));
    const QStringList files =
        folder.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::CaseSensitive, QDir::Name);

    QList<Theme> themes;
    for (const QString &fileName : files) {
        QFile file(folder.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto decoded = Theme::fromFileText(file.readAll());
        if (decoded)
            themes.append(*decoded);
    }
    if (themes.isEmpty())
        return {Theme::fallback()};

    // The order a file manager shows: letters regardless of case, digit runs
    // by value, so "Tema 2" comes before "Tema 10". Qt's collator ignores
    // both settings in the C locale (plain code-unit order), so that locale
    // sorts as English would.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(themes.begin(), themes.end(), [&collator](const Theme &a, const Theme &b) {
        const int rankA = rank(a);
        const int rankB = rank(b);
        if (rankA != rankB)
            return rankA < rankB;
        return collator.compare(a.name, b.name) < 0;
    });
    return themes;
}

const QList<Theme> &builtIn()
{
    static const QList<Theme> themes = [] {
        ensureResources();
        return load(builtInRoot.toString());
    }();
    return themes;
}

std::optional<Theme> theme(const QString &id, const QList<Theme> &themes)
{
    const auto found = std::find_if(themes.begin(), themes.end(),
                                    [&id](const Theme &theme) { return theme.id == id; });
    if (found == themes.end())
        return std::nullopt;
    return *found;
}

} // namespace ovix::ThemeCatalog
