#include "Shell/SessionFolders.h"

#include "Shell/FolderRemoval.h"
#include "Support/Log.h"
#include "Support/SystemErrorText.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ovix {

namespace {

// macOS allows 104 bytes in a socket address (Linux 108); staying under the
// smaller limit keeps a path that would not fit from being judged at all.
constexpr qsizetype kMaximumSocketPathBytes = 103;
// A pid in decimal needs at most 11 characters; anything much longer is not
// an owner file of ours and is not read further.
constexpr qsizetype kMaximumOwnerFileBytes = 64;

struct Rules {
    QDateTime now;
    double minimumAge = 0;
    const SessionFolders::AliveTest &isAlive;
    const SessionFolders::SocketTest &isSocketLive;
};

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The owner file is read without following a link and only when it is a
// small regular file, so a planted link to a device or a FIFO cannot stall
// the start-up.
std::optional<qint32> owner(int folderFd)
{
    const UniqueFd fd(::openat(folderFd, SessionFolders::kOwnerFileName,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaximumOwnerFileBytes)
        return std::nullopt;
    char buffer[kMaximumOwnerFileBytes + 1];
    qsizetype length = 0;
    while (length < qsizetype(sizeof buffer)) {
        const ssize_t n = ::read(fd.get(), buffer + length, sizeof buffer - std::size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        length += n;
    }
    if (length > kMaximumOwnerFileBytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(buffer, length).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int pid = text.toInt(&ok, 10);
    // Zero and negative ids name process groups (or every process) for
    // kill(); they are never the pid of an application, so such a file
    // proves nothing and the folder is kept.
    if (!ok || pid <= 0)
        return std::nullopt;
    return qint32(pid);
}

bool hasLiveSocket(int folderFd, const QString &folderPath, const Rules &rules)
{
    int error = 0;
    const auto names = entryNames(folderFd, &error);
    if (!names)
        return false;
    for (const QByteArray &name : *names) {
        struct stat status {};
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        if (rules.isSocketLive(folderPath + u'/' + QFile::decodeName(name)))
            return true;
    }
    return false;
}

// Whole seconds from the folder's last change to `now`.
qint64 ageInSeconds(const struct stat &status, const QDateTime &now)
{
    const qint64 modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return (now.toMSecsSinceEpoch() - modifiedMs) / 1000;
}

void sweep(const QString &directory, const std::function<bool(QStringView)> &matching, const Rules &rules,
           SessionFolders::Report &report)
{
    const UniqueFd root(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = root.get() < 0 ? errno : 0;
    std::optional<std::vector<QByteArray>> names;
    if (root.get() >= 0)
        names = entryNames(root.get(), &error);
    if (!names) {
        if (error != ENOENT)
            qCCritical(lcCleanup, "não consegui listar %s: %s", qUtf8Printable(directory),
                       qUtf8Printable(systemErrorText(error)));
        return;
    }
    const uid_t user = ::getuid();
    for (const QByteArray &rawName : *names) {
        const QString name = QFile::decodeName(rawName);
        if (!matching(name))
            continue;
        struct stat status {};
        if (::fstatat(root.get(), rawName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode) || status.st_uid != user)
            continue;
        // Every later look goes through this descriptor, so the entry cannot
        // be swapped for a link between the checks and the deletion.
        const UniqueFd folder(::openat(root.get(), rawName.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (folder.get() < 0 || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != status.st_dev
            || opened.st_ino != status.st_ino)
            continue;
        const QString path = directory + u'/' + name;
        const std::optional<qint32> pid = owner(folder.get());
        if (!pid || rules.isAlive(*pid) || double(ageInSeconds(opened, rules.now)) < rules.minimumAge
            || hasLiveSocket(folder.get(), path, rules)) {
            report.kept.append(name);
            continue;
        }
        const auto failure = removeFolderTree(root.get(), rawName, FolderIdentity{quint64(opened.st_dev), quint64(opened.st_ino)});
        if (!failure) {
            report.removed.append(name);
        } else {
            report.failed.append(name);
            qCCritical(lcCleanup, "não consegui remover %s: %s", qUtf8Printable(path),
                       qUtf8Printable(failure->description));
        }
    }
}

} // namespace

QString SessionFolders::socketRoot()
{
    return QStringLiteral("/tmp");
}

QString SessionFolders::shellRoot(const QString &support)
{
    return support + QStringLiteral("/Shell");
}

Expected<void, FileError> SessionFolders::claim(const QString &folder, qint32 owner)
{
    if (auto failure = writePrivateFile(folder + u'/' + QLatin1String(kOwnerFileName), QByteArray::number(owner)))
        return Unexpected(std::move(*failure));
    return {};
}

SessionFolders::Report SessionFolders::sweepOrphans(const QString &support, const QString &socketRoot,
                                                    const QDateTime &now, double minimumAge,
                                                    const AliveTest &isAlive, const SocketTest &isSocketLive)
{
    const Rules rules{now, minimumAge, isAlive, isSocketLive};
    Report report;
    sweep(shellRoot(support), [](QStringView) { return true; }, rules, report);
    sweep(socketRoot, isSocketFolderName, rules, report);
    return report;
}

bool SessionFolders::isSocketFolderName(QStringView name)
{
    // An SSH tab's "ovix-XXXXXXXX-XXXX-XX", or the explorer's own master's
    // "ovix-exp-XXXXXXXX-XXX": both 21 characters.
    if (name.size() != 21 || !name.startsWith(u"ovix-"))
        return false;
    const bool explorer = name.startsWith(u"ovix-exp-");
    const QStringView rest = name.mid(explorer ? 9 : 5);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const bool dash = explorer ? i == 8 : (i == 8 || i == 13);
        if (dash ? rest[i] != u'-' : !isHexDigit(rest[i]))
            return false;
    }
    return true;
}

bool SessionFolders::processExists(qint32 pid)
{
    // kill() reads a non-positive id as a process group; such an id is never
    // asked about, and if it were, keeping the folder is the safe answer.
    if (pid <= 0)
        return true;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool SessionFolders::socketAccepts(const QString &path)
{
    // Non-blocking: a listener whose backlog is full would otherwise hold the
    // start-up in connect(); EAGAIN then counts as in use.
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return true;
    const QByteArray bytes = path.toUtf8();
    if (bytes.size() > kMaximumSocketPathBytes)
        return true;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    return !(errno == ECONNREFUSED || errno == ENOENT);
}

} // namespace ovix
