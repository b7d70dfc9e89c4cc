/*
 * Finds the desktop's personal folders, caches them for the user's home, tells whether a path lies
 * in one of them, and classifies EPERM failures as privacy refusals. protectedRoot turns each
 * stored name, relative or absolute, back into a folder against the home it is given.
 */
#include "Explorer/ExplorerPolicy.h"

#include "Explorer/ExplorerNavigation.h"

#include <QDir>
#include <QStandardPaths>

#include <array>
#include <cerrno>

namespace ovix::ExplorerPolicy {

QStringList personalFolders(const QString &home)
{
    static constexpr std::array kLocations{
        QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,   QStandardPaths::MusicLocation,
    };
    const QString cleanHome = ExplorerNavigation::standardised(home);
    QStringList names;
    for (const auto location : kLocations) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (folder.isEmpty())
            continue;
        const QString clean = ExplorerNavigation::standardised(folder);
        // A desktop without the folder points it at home, which stays open.
        if (clean == cleanHome)
            continue;
        // The trailing slash keeps "/home/userX" from counting as inside "/home/user"; home "/"
        // already ends in one. Example: home "/home/u" turns "/home/u/Documents" into "Documents",
        // while "/data/Pics" stays absolute.
        const QString prefix = cleanHome == u'/' ? cleanHome : cleanHome + u'/';
        const QString name = clean.startsWith(prefix) ? clean.mid(prefix.size()) : clean;
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

const QStringList &protectedNames()
{
    // A function-local static is built once, on the first call; later changes to the user's
    // settings go unseen.
    static const QStringList names = personalFolders(QDir::homePath());
    return names;
}

std::optional<QString> protectedRoot(const QString &path, const QString &home, const QStringList &names)
{
    const QString cleanHome = ExplorerNavigation::standardised(home);
    const QString cleanPath = ExplorerNavigation::standardised(path);
    for (const QString &name : names) {
        const QString candidate = QDir::isAbsolutePath(name)
            ? ExplorerNavigation::standardised(name)
            : ExplorerNavigation::standardised(cleanHome + u'/' + name);
        if (candidate == cleanHome)
            continue;
        // at() is reached only when the path is longer than the candidate, so the index is valid;
        // "/home/u/DesktopOld" has "O" there and does not match.
        if (cleanPath == candidate
            || (cleanPath.startsWith(candidate) && cleanPath.at(candidate.size()) == u'/'))
            return candidate;
    }
    return std::nullopt;
}

bool isPrivacyDenial(const ChainedError &error)
{
    const ChainedError *posix = error.firstPosix();
    return posix && posix->code() == EPERM;
}

} // namespace ovix::ExplorerPolicy
