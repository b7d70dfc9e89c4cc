/*
 * Checks whether the user's personal folders can be read. personalFolders names the folders,
 * listOneLevel opens and reads each one through POSIX calls, and outcome classifies a failure by
 * the errno kept in its error chain. failure wraps that errno in a Portuguese text naming the step
 * and the folder, and keeps the errno as the underlying cause so outcome can still find it.
 */
#include "Permissions/FullDiskAccessProbe.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ovix::FullDiskAccessProbe {

namespace {

ChainedError failure(int errnum, const QString &step, const QString &folder)
{
    const ChainedError cause = ChainedError::posix(errnum);
    // The POSIX error is passed as the underlying cause; outcome reaches it by walking the chain.
    return ChainedError::other(0, QStringLiteral("%1 “%2”: %3").arg(step, folder, cause.description()), cause);
}

} // namespace

Outcome outcome(const ChainedError &error)
{
    for (const ChainedError *link = &error; link; link = link->underlying()) {
        if (link->domain() != ChainedError::Domain::posix)
            continue;
        switch (link->code()) {
        case EPERM:
        case EACCES:
            return Outcome::refused;
        case ENOENT:
        case ENOTDIR:
            return Outcome::missing;
        default:
            break;
        }
    }
    return Outcome::other;
}

Expected<void, ChainedError> listOneLevel(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_NONBLOCK keeps a FIFO in the folder's place from holding the open;
    // O_DIRECTORY then refuses it.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Unexpected(failure(errno, QStringLiteral("Não foi possível abrir a pasta"), folder));
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        // errno is saved before close, because close can change it.
        const int error = errno;
        ::close(fd);
        return Unexpected(failure(error, QStringLiteral("Não foi possível abrir a pasta"), folder));
    }
    int error = 0;
    for (;;) {
        // readdir returns null both at the end of the listing and on an error. Clearing errno
        // first tells the two apart: zero afterwards means the listing finished.
        errno = 0;
        if (!::readdir(dir)) {
            error = errno;
            break;
        }
    }
    ::closedir(dir);
    if (error != 0)
        return Unexpected(failure(error, QStringLiteral("Não foi possível ler a pasta"), folder));
    return {};
}

QStringList personalFolders()
{
    QStringList folders;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            folders << folder;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        folders << QDir::cleanPath(home);
    // A desktop that keeps its Desktop in home itself names home twice.
    folders.removeDuplicates();
    return folders;
}

} // namespace ovix::FullDiskAccessProbe
