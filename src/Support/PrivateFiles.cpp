/*
 * Writes private files and folders through POSIX calls, and reports each failure as errno plus a
 * Portuguese step text with the system's message. A process-wide closed-folder record, guarded by
 * a mutex, makes createPrivateFolder and probeWrites refuse any path at or under the folder given
 * to closeToWrites. writePrivateFile writes to a temporary file beside the target, flushes it and
 * renames it over the target.
 */
#include "Support/PrivateFiles.h"

#include "Support/SystemErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

FileError failure(const char *step, const QString &path)
{
    // errno is read first, because building the message text could overwrite it; so each caller
    // calls this right after the failing system call, before any other call.
    const int error = errno;
    return {error, QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(step), path, systemErrorText(error))};
}

struct ClosedFolder {
    std::mutex mutex;
    QString folder; // absolute and clean; empty while nothing is closed
    // Returned as it stands by every refused call, so all writers report the same reason.
    FileError why;
};

ClosedFolder &closedFolder()
{
    static ClosedFolder closed;
    return closed;
}

std::optional<FileError> closedToWrites(const QString &clean)
{
    ClosedFolder &closed = closedFolder();
    const std::lock_guard<std::mutex> guard(closed.mutex);
    if (closed.folder.isEmpty())
        return std::nullopt;
    // A relative path is made absolute against the current folder so it compares with the stored
    // absolute folder. With "/data/OVIX" closed, "/data/OVIX/a" matches through the '/' test but
    // "/data/OVIX2" does not; a closed "/" needs its own case, since the character after "/" is
    // never another '/'. The at() call stays in range because startsWith plus inequality means the
    // path is longer.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(clean));
    if (absolute == closed.folder
        || (absolute.startsWith(closed.folder) && absolute.at(closed.folder.size()) == u'/')
        || closed.folder == QStringLiteral("/"))
        return closed.why;
    return std::nullopt;
}

} // namespace

void closeToWrites(const QString &folder, const FileError &why)
{
    ClosedFolder &closed = closedFolder();
    const std::lock_guard<std::mutex> guard(closed.mutex);
    // An empty folder is stored as empty, which closedToWrites reads as nothing closed.
    closed.folder = folder.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    closed.why = why;
}

std::optional<FileError> createPrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return FileError{EINVAL, QStringLiteral("pasta vazia")};
    if (auto closed = closedToWrites(clean))
        return closed;
    QStringList missing;
    QString at = clean;
    // Walks up to the first existing ancestor, collecting the missing ones outermost first: for
    // "/a/b/c" with only "/a" existing, missing is ["/a/b", "/a/b/c"]. The loop stops at the root,
    // whose parent is itself.
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : missing) {
        // EEXIST is accepted because the folder may have appeared between the check and mkdir.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return failure("não foi possível criar a pasta", folder);
    }
    // Catches a path that already existed as a file, or whose creation went wrong unnoticed.
    if (!QFileInfo(clean).isDir())
        return FileError{ENOTDIR, QStringLiteral("não é uma pasta: %1").arg(clean)};
    return std::nullopt;
}

std::optional<FileError> probeWrites(const QString &folder)
{
    if (auto closed = closedToWrites(QDir::cleanPath(folder)))
        return closed;
    QByteArray temporary = QFile::encodeName(folder) + "/.ovix-probe.XXXXXX";
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("não foi possível criar um arquivo em", folder);
    // A page: a full disk may still take an empty file.
    static const QByteArray page(4096, '\0');
    std::optional<FileError> refused;
    qsizetype written = 0;
    while (written < page.size()) {
        const ssize_t n = ::write(fd, page.constData() + written, std::size_t(page.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes is treated as a full disk, so the error still carries an errno
            // and a system text.
            if (n == 0)
                errno = ENOSPC;
            refused = failure("não foi possível gravar em", folder);
            break;
        }
        written += n;
    }
    ::close(fd);
    ::unlink(temporary.constData());
    return refused;
}

std::optional<FileError> writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits in the target's folder, so the rename stays on one filesystem.
    QByteArray temporary = target + ".XXXXXX";
    // mkostemp creates the file with mode 0600 before any byte is written.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("não foi possível criar", path);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const FileError error = failure("não foi possível gravar", path);
            ::close(fd);
            ::unlink(temporary.constData());
            return error;
        }
        data += n;
        left -= n;
    }
    // The data is flushed before the rename, so the new name never points at bytes still in memory
    // only.
    if (::fsync(fd) != 0) {
        const FileError error = failure("não foi possível gravar", path);
        ::close(fd);
        ::unlink(temporary.constData());
        return error;
    }
    ::close(fd);
    // Readers see either the old file or the new one, never a partial write.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const FileError error = failure("não foi possível substituir", path);
        ::unlink(temporary.constData());
        return error;
    }
    return std::nullopt;
}

} // namespace ovix
