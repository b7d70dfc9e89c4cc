#include "Platform/DataFolderLock.h"

#include "Support/PrivateFiles.h"
#include "Support/SystemErrorText.h"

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

DataFolderLock::Refusal unusableDataFolder(int error, QString description)
{
    return {DataFolderLock::Refusal::Kind::Unusable, error, std::move(description), {}};
}

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QByteArray readLockNote(int fd)
{
    if (fd < 0)
        return {};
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

DataFolderLock::DataFolderLock(int folderFd, int fileFd) : m_folderFd(folderFd), m_fileFd(fileFd) {}

DataFolderLock::DataFolderLock(DataFolderLock &&other) noexcept
    : m_folderFd(std::exchange(other.m_folderFd, -1))
    , m_fileFd(std::exchange(other.m_fileFd, -1))
{
}

DataFolderLock &DataFolderLock::operator=(DataFolderLock &&other) noexcept
{
    if (this != &other) {
        closeDescriptor(m_folderFd);
        closeDescriptor(m_fileFd);
        m_folderFd = std::exchange(other.m_folderFd, -1);
        m_fileFd = std::exchange(other.m_fileFd, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    closeDescriptor(m_folderFd);
    closeDescriptor(m_fileFd);
}

QString DataFolderLock::lockPath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/ovix.lock");
}

Expected<DataFolderLock, DataFolderLock::Refusal> DataFolderLock::acquire(const QString &dataFolder,
                                                                          const QString &runtimeFolder)
{
    if (!QFileInfo::exists(dataFolder)) {
        if (const auto failure = createPrivateFolder(dataFolder))
            return Unexpected(unusableDataFolder(failure->error, QStringLiteral("não foi possível criar a pasta de dados %1: %2")
                                                                     .arg(dataFolder, systemErrorText(failure->error))));
    }
    if (!QFileInfo(dataFolder).isDir())
        return Unexpected(unusableDataFolder(ENOTDIR, QStringLiteral("%1 não é uma pasta").arg(dataFolder)));

    const auto held = [&dataFolder](int fileFd) {
        return Refusal{Refusal::Kind::Held, 0,
                       QStringLiteral("a pasta de dados %1 está em uso por outro OVIX").arg(dataFolder),
                       QFile::decodeName(readLockNote(fileFd))};
    };
    const QByteArray path = QFile::encodeName(lockPath(dataFolder));
    int failure = 0;

    // The folder itself: a read-only descriptor takes the lock on any local
    // file system, full or read-only; where one cannot (NFS), the file's
    // lock below decides alone.
    int folderFd = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        failure = errno;
    } else if (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno;
        closeDescriptor(folderFd);
        if (failure == EWOULDBLOCK) {
            int fileFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            Refusal refusal = held(fileFd);
            closeDescriptor(fileFd);
            return Unexpected(std::move(refusal));
        }
    }

    // The file, which an OVIX of an earlier build locks alone, and which
    // carries the note. Read-only when it cannot be written (mode 0444,
    // another owner, a read-only file system); left out when it cannot be
    // made (a full or read-only file system) or is a link.
    bool writable = true;
    int fileFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fileFd < 0) {
        writable = false;
        fileFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fileFd < 0) {
        failure = folderFd < 0 ? errno : failure;
    } else if (::flock(fileFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            Refusal refusal = held(fileFd);
            closeDescriptor(fileFd);
            closeDescriptor(folderFd);
            return Unexpected(std::move(refusal));
        }
        closeDescriptor(fileFd);
        failure = folderFd < 0 ? error : failure;
    }
    if (folderFd < 0 && fileFd < 0)
        return Unexpected(unusableDataFolder(failure, QStringLiteral("não foi possível bloquear a pasta de dados %1: %2")
                                                          .arg(dataFolder, systemErrorText(failure))));
    // A note that cannot be written whole (a full disk) is left empty:
    // readers take that for a holder still starting.
    if (fileFd >= 0 && writable && !writeLockNote(fileFd, QFile::encodeName(runtimeFolder)))
        (void)::ftruncate(fileFd, 0);
    return DataFolderLock(folderFd, fileFd);
}

} // namespace ovix
