/*
 * Wraps the POSIX calls `open`/`fdopendir`/`readdir`, `lstat` and `stat` on byte paths. Each errno
 * failure becomes a `ChainedError` whose text names the step and the decoded path above the
 * system's reason.
 */
#include "Explorer/ExplorerFileManager.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

// The step in our words over the system's reason, like the file manager's
// own messages.
ChainedError failure(int errnum, const QString &step, const QByteArray &path)
{
    // The errno cause stays chained under the worded message.
    const ChainedError cause = ChainedError::posix(errnum);
    return ChainedError::other(0, QStringLiteral("%1 “%2”: %3").arg(step, QFile::decodeName(path), cause.description()),
                               cause);
}

} // namespace

Expected<std::vector<QByteArray>, ChainedError> ExplorerFileManager::contents(const QByteArray &folder) const
{
    // O_NONBLOCK keeps a FIFO put in the folder's place from holding the
    // open; O_DIRECTORY then refuses it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Unexpected(failure(errno, QStringLiteral("Não foi possível abrir a pasta"), folder));
    // On success `fdopendir` takes over `fd`, so `closedir` closes it; on failure it must be
    // closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return Unexpected(failure(error, QStringLiteral("Não foi possível abrir a pasta"), folder));
    }
    std::vector<QByteArray> names;
    while (true) {
        // `readdir` returns null both at the end and on error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent *item = ::readdir(dir);
        if (!item)
            break;
        const char *name = item->d_name;
        // Skips exactly "." and ".."; names such as ".hidden" or "..x" are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
    }
    // errno is saved before `closedir` can overwrite it.
    const int error = errno;
    ::closedir(dir);
    // A read error drops the names gathered so far.
    if (error != 0)
        return Unexpected(failure(error, QStringLiteral("Não foi possível ler a pasta"), folder));
    return names;
}

Expected<ExplorerFileManager::Attributes, ChainedError> ExplorerFileManager::attributes(const QByteArray &item) const
{
    struct stat status {};
    if (::lstat(item.constData(), &status) != 0)
        return Unexpected(failure(errno, QStringLiteral("Não foi possível ler os atributos de"), item));
    // `lstat` leaves links unresolved, so a link to a folder reports as a link, not a directory.
    return Attributes{S_ISDIR(status.st_mode), S_ISLNK(status.st_mode)};
}

bool ExplorerFileManager::isFolderFollowingLinks(const QByteArray &item) const
{
    struct stat status {};
    // Any `stat` failure, such as a dangling link, counts as not a folder.
    return ::stat(item.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

const ExplorerFileManager &ExplorerFileManager::standard()
{
    // A function-local static is built once, with thread-safe initialization.
    static const ExplorerFileManager manager;
    return manager;
}

} // namespace ovix
