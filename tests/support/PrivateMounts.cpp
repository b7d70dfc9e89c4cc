/*
 * Gives the test process its own mount namespace, makes tmpfs and read-only bind mounts in it, and
 * exhausts a file system's bytes or inodes. Each mounting call first goes through
 * enterPrivateMounts(), whose outcome is computed once and reused, so without root every mount
 * call fails the same way.
 */
#include "support/PrivateMounts.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ovix::test {

bool enterPrivateMounts()
{
    // A function-local static set by a lambda runs once per process; later calls get the first
    // outcome, false included.
    static const bool entered = [] {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return false;
        // Nothing mounted here travels back to the machine's namespace.
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

bool mountTmpfs(const QString &folder, qint64 bytes, qint64 inodes)
{
    if (!enterPrivateMounts())
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",nr_inodes=" + QByteArray::number(inodes)
        + ",mode=0700";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

bool bindReadOnly(const QString &source, const QString &target)
{
    if (!enterPrivateMounts())
        return false;
    const QByteArray to = QFile::encodeName(target);
    if (::mount(QFile::encodeName(source).constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // A bind takes the read-only flag only when mounted again.
    if (::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount2(to.constData(), MNT_DETACH);
        // The bind from the first mount is detached before reporting failure, so no writable bind
        // is left at target.
        return false;
    }
    return true;
}

bool unmount(const QString &folder)
{
    return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0;
}

void fillBytes(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const QByteArray block(65536, 'x');
    // Smaller writes at the end take the last partial block too.
    for (qsizetype size = block.size(); size > 0;) {
        // Each failure other than EINTR halves the size, 65536, 32768 and so on down to 1 and then
        // 0, which ends the loop; a successful write keeps the size.
        if (::write(fd, block.constData(), size_t(size)) < 0) {
            if (errno != EINTR)
                size /= 2;
        }
    }
    ::close(fd);
}

void fillInodes(const QString &folder)
{
    // Creates empty files inode-0, inode-1 and so on until creation fails; with O_EXCL a name that
    // already exists ends the loop too.
    for (int i = 0;; ++i) {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/inode-%1").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::close(fd);
    }
}

} // namespace ovix::test
