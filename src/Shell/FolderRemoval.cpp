/*
 * Deletes a folder tree entirely through directory descriptors. The public entry points open the
 * target with O_NOFOLLOW relative to its parent and can check its device and inode; removeContents
 * then walks the tree depth-first, listing each level with entryNames before unlinking anything in
 * it. Subfolders are opened relative to their parent's descriptor, so a component swapped for a
 * link is never followed, and each descriptor is held by a UniqueFd that closes it on scope exit.
 * The first error stops the walk and comes back as a FileError with its errno and system text;
 * entries that vanish mid-walk are skipped.
 */
#include "Shell/FolderRemoval.h"

#include "Support/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

// Session folders are shallow; the cap keeps a hostile tree from using up
// descriptors or stack.
constexpr int kMaximumDepth = 64;

// Every FileError this file returns is built here from an errno.
FileError systemError(int error)
{
    return {error, systemErrorText(error)};
}

int openFolder(int parentFd, const char *name)
{
    int fd;
    // Retried on EINTR so a signal is not reported as a failure; O_NOFOLLOW makes a link named
    // `name` fail instead of being opened, and O_DIRECTORY rejects anything that is not a folder.
    do {
        fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Empties the folder open as `folderFd` but leaves the folder itself for the caller to unlink.
// Depth is 0 for the folder being removed, so the call for a folder nested 65 levels below it
// returns ELOOP before listing it, and the whole walk stops.
std::optional<FileError> removeContents(int folderFd, int depth)
{
    if (depth > kMaximumDepth)
        return systemError(ELOOP);
    // Names first, deletions after, so removing entries never disturbs the
    // directory stream being read.
    int error = 0;
    const auto names = entryNames(folderFd, &error);
    if (!names)
        return systemError(error);
    for (const QByteArray &name : *names) {
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a folder takes the plain
        // unlink branch; ENOENT means the entry went away after listing.
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return systemError(errno);
        }
        if (S_ISDIR(status.st_mode)) {
            // If the entry was replaced by a link after fstatat, O_NOFOLLOW makes this open fail
            // and the walk stops with that errno. Contents go first, then the now-empty folder;
            // ENOENT on either unlink is tolerated.
            const UniqueFd child(openFolder(folderFd, name.constData()));
            if (child.get() < 0)
                return systemError(errno);
            if (auto failure = removeContents(child.get(), depth + 1))
                return failure;
            if (::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return systemError(errno);
        } else if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) {
            return systemError(errno);
        }
    }
    return std::nullopt;
}

} // namespace

// A UniqueFd built from a failed open holds a negative value and closes nothing.
UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<std::vector<QByteArray>> entryNames(int folderFd, int *error)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used to leave `folderFd` open for the caller.
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        *error = errno;
        return std::nullopt;
    }
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        *error = errno;
        ::close(copy);
        return std::nullopt;
    }
    // A duplicate shares the read position; start from the top every time.
    ::rewinddir(dir);
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on error, so errno is cleared before each call and
    // read after the loop to tell the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        *error = readError;
        return std::nullopt;
    }
    return names;
}

std::optional<FileError> removeFolderTree(int parentFd, const QByteArray &name,
                                          std::optional<FolderIdentity> expected)
{
    // An empty name, a dot entry or one with a slash does not name a single child of `parentFd`,
    // so it is refused before anything is opened.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return systemError(EINVAL);
    const UniqueFd folder(openFolder(parentFd, name.constData()));
    if (folder.get() < 0)
        return systemError(errno);
    // The identity is read from the opened descriptor, so the folder compared is the one whose
    // contents are then removed.
    if (expected) {
        struct stat status {};
        if (::fstat(folder.get(), &status) != 0)
            return systemError(errno);
        if (quint64(status.st_dev) != expected->device || quint64(status.st_ino) != expected->inode)
            return systemError(ESTALE);
    }
    if (auto failure = removeContents(folder.get(), 0))
        return failure;
    // Unlike inner entries, ENOENT from this final unlink is reported.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
        return systemError(errno);
    return std::nullopt;
}

std::optional<FileError> removeFolderTree(const QString &path)
{
    if (path.isEmpty())
        return systemError(EINVAL);
    // cleanPath drops a trailing slash, so "/tmp/a/" gives parent "/tmp" and name "a"; a bare "a"
    // gives "." as parent.
    const QFileInfo info(QDir::cleanPath(path));
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray parent = QFile::encodeName(info.path());
    // The parent is opened without O_NOFOLLOW, so links on the way to it are followed; only the
    // last component is guarded.
    const UniqueFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0)
        return systemError(errno);
    return removeFolderTree(parentFd.get(), name);
}

} // namespace ovix
