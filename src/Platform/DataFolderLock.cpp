#include "Platform/DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

// A noted runtime folder is one path; anything longer is not ours.
constexpr qsizetype kMaxLockNoteBytes = 4096;

QString lockErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

DataFolderLock::Refusal unusableDataFolder(QString description)
{
    return {DataFolderLock::Refusal::Kind::Unusable, std::move(description), {}};
}

QByteArray readLockNote(int fd)
{
    QByteArray note(kMaxLockNoteBytes + 1, '\0');
    const ssize_t read = ::pread(fd, note.data(), note.size(), 0);
    if (read <= 0 || read > kMaxLockNoteBytes)
        return {};
    note.truncate(read);
    return note;
}

bool writeLockNote(int fd, const QByteArray &note)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype written = 0;
    while (written < note.size()) {
        const ssize_t n = ::pwrite(fd, note.constData() + written, size_t(note.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

DataFolderLock::DataFolderLock(int fd) : m_fd(fd) {}

DataFolderLock::DataFolderLock(DataFolderLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DataFolderLock &DataFolderLock::operator=(DataFolderLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString DataFolderLock::lockPath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/ovix.lock");
}

Expected<DataFolderLock, DataFolderLock::Refusal> DataFolderLock::acquire(const QString &dataFolder,
                                                                          const QString &runtimeFolder)
{
    if (!QFileInfo::exists(dataFolder) && !QDir().mkpath(dataFolder))
        return Unexpected(unusableDataFolder(QStringLiteral("não foi possível criar a pasta de dados %1").arg(dataFolder)));
    if (!QFileInfo(dataFolder).isDir())
        return Unexpected(unusableDataFolder(QStringLiteral("%1 não é uma pasta").arg(dataFolder)));

    const QByteArray path = QFile::encodeName(lockPath(dataFolder));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Unexpected(unusableDataFolder(QStringLiteral("não foi possível abrir o bloqueio da pasta de dados %1: %2")
                                       .arg(dataFolder, lockErrorText(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return Unexpected(unusableDataFolder(QStringLiteral("não foi possível bloquear a pasta de dados %1: %2")
                                           .arg(dataFolder, lockErrorText(error))));
        }
        const QByteArray note = readLockNote(fd);
        ::close(fd);
        return Unexpected(Refusal{Refusal::Kind::Held,
                                  QStringLiteral("a pasta de dados %1 está em uso por outro OVIX").arg(dataFolder),
                                  QFile::decodeName(note)});
    }
    DataFolderLock lock(fd);
    if (!writeLockNote(fd, QFile::encodeName(runtimeFolder)))
        return Unexpected(unusableDataFolder(QStringLiteral("não foi possível gravar o bloqueio da pasta de dados %1: %2")
                                       .arg(dataFolder, lockErrorText(errno))));
    return lock;
}

} // namespace ovix
