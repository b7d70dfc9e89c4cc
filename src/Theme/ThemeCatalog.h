#pragma once

#include "Theme/Theme.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace ovix {

// The themes shipped with the application, in display order.
namespace ThemeCatalog {

inline constexpr QStringView defaultLightID = u"ovix-light";
inline constexpr QStringView defaultDarkID = u"ovix-dark";

// Where the application's theme files are compiled in: ":/Themes/<id>.json".
inline constexpr QStringView builtInRoot = u":/";

// Registers the compiled-in theme files with Qt's resource system. The
// library is static, so its resources are not registered until something
// asks; builtIn() calls this itself. Safe to call any number of times.
void ensureResources();

// Every "*.json" file directly inside "<root>/Themes" that decodes as a theme;
// root may be a folder or a resource path such as ":/". Files that fail to
// read or decode are skipped silently. Never empty: with no theme at all the
// result is [Theme::fallback()]. Ordered "ovix-dark" first, "ovix-light"
// second, then by name, ignoring case and comparing digit runs by value.
QList<Theme> load(const QString &root);

// load(builtInRoot), read once on first use (thread-safe) and never again.
const QList<Theme> &builtIn();

// The first theme of `themes` whose id equals `id` exactly.
std::optional<Theme> theme(const QString &id, const QList<Theme> &themes);

} // namespace ThemeCatalog

} // namespace ovix
