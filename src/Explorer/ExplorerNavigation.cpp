/*
 * Derives standardised absolute paths, parents, ancestor chains and last components by string work
 * alone; only sameFolder reads the disk, through realpath. Each public function standardises its
 * input first, so the private helpers can count on an absolute path with no trailing slash.
 * resolvedLinks strips trailing components until realpath accepts a prefix, then appends them to
 * the real prefix.
 */
#include "Explorer/ExplorerNavigation.h"

#include "Support/RawText.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace ovix::ExplorerNavigation {

namespace {

// The parent of a standardised path other than "/".
QString parentOfStandardised(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/usr" the slash is at 0 and the parent is "/"; for "/usr/lib" it is at 4 and left keeps
    // "/usr".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The path with the links of its longest existing prefix resolved. Each
// prefix is tried with realpath, longest first; "/" always resolves.
QString resolvedLinks(const QString &path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString prefix = absolute;
    QString rest;
    while (true) {
        char buffer[PATH_MAX];
        // Example: for "/tmp/a/b" where only "/tmp" exists, realpath fails twice, rest grows to
        // "b" then "a/b", and the result is the real "/tmp" with "/a/b" appended.
        if (::realpath(rawtext::encode(prefix).constData(), buffer)) {
            const QString real = rawtext::decode(buffer);
            return rest.isEmpty() ? real : standardised(real + u'/' + rest);
        }
        const qsizetype slash = prefix.lastIndexOf(u'/');
        if (slash < 0)
            return standardised(absolute);
        const QString component = prefix.mid(slash + 1);
        rest = rest.isEmpty() ? component : component + u'/' + rest;
        prefix = slash == 0 ? QStringLiteral("/") : prefix.left(slash);
        // Stripping from "/" gives an empty component and "/" again; this return keeps that case
        // from looping forever.
        if (prefix == u'/' && component.isEmpty())
            return standardised(absolute);
    }
}

} // namespace

QString standardised(const QString &path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString clean = QDir::cleanPath(absolute);
    // cleanPath keeps ".." above the root; a path cannot climb past it.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

std::optional<QString> parent(const QString &path)
{
    const QString clean = standardised(path);
    if (clean == u'/')
        return std::nullopt;
    return parentOfStandardised(clean);
}

QStringList ancestors(const QString &path)
{
    QStringList chain;
    QString current = standardised(path);
    while (current != u'/') {
        current = parentOfStandardised(current);
        chain.append(current);
    }
    return chain;
}

QString displayName(const QString &path)
{
    const QString clean = standardised(path);
    if (clean == u'/')
        return clean;
    return clean.mid(clean.lastIndexOf(u'/') + 1);
}

bool sameFolder(const QString &left, const QString &right)
{
    // An empty path is settled here: made absolute, it would become the current folder and match
    // that folder.
    if (left.isEmpty() || right.isEmpty())
        return left.isEmpty() && right.isEmpty();
    return resolvedLinks(left) == resolvedLinks(right);
}

} // namespace ovix::ExplorerNavigation
