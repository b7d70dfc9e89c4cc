/*
 * Decides whether a tab's ssh target goes through the clipboard bridge and prepares the bridge's
 * environment. clipboardBridgeChoice requires the target to be in normalised form and the bridge
 * program to be an executable file, then reads the host list (the multi-host file first, the
 * single-host file as fallback, otherwise a default list of one name) and looks the target up.
 * readHostFile and aliases turn an unreadable file into a warning carrying the path and the
 * system's reason instead of an error. launchServices hands both static functions to the launch as
 * function pointers.
 */
#include "Shell/RemoteLauncher.h"

#include "Models/SSHTarget.h"
#include "Shell/FolderRemoval.h"
#include "Support/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

// A host list is a few lines; a file this large is not one, and reading it
// whole (or a link to a device) must not stall the launch.
constexpr qsizetype kMaximumHostFileBytes = 1024 * 1024;

struct UnreadableHostList {
    QString path;   // with the home folder shown as "~"
    QString reason; // the system's text
};

// The home prefix becomes "~" only at a path boundary: with home "/home/a", "/home/a/x" gives
// "~/x" but "/home/ab" is unchanged; an empty home or "/" is never abbreviated.
QString abbreviated(const QString &path, const QString &home)
{
    if (!home.isEmpty() && home != u"/" && (path == home || path.startsWith(home + u'/')))
        return u'~' + path.mid(home.size());
    return path;
}

// Reads the whole file; O_NONBLOCK so that a FIFO put in its place gives
// what is there instead of waiting for a writer.
Expected<QByteArray, int> readHostFile(const QString &path)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return Unexpected(errno);
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        // EINTR retries, EAGAIN (an empty FIFO) ends the read like end of file, and the size is
        // checked after each append, so a file past 1 MiB is refused with EFBIG after reading at
        // most one buffer beyond it.
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Unexpected(errno);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaximumHostFileBytes)
            return Unexpected(EFBIG);
    }
    return bytes;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Each line that is not blank and does not start with "#" after trimming is one alias, as written.
Expected<QStringList, UnreadableHostList> aliases(const QString &path, const QString &home)
{
    const auto bytes = readHostFile(path);
    if (!bytes) {
        return Unexpected(
            UnreadableHostList{abbreviated(path, home), systemErrorText(bytes.error())});
    }
    const QString text = QString::fromUtf8(*bytes);
    QStringList result;
    qsizetype start = 0;
    // The loop runs to i == size so a last line without a trailing break is still taken.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        // Breaks split lines and CR LF yields an empty line between them,
        // which is dropped like any blank line. Only blanks (not breaks,
        // which cannot occur here) are trimmed.
        const QString line = text.mid(start, i - start).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            result.append(line);
        start = i + 1;
    }
    return result;
}

} // namespace

ClipboardBridgeChoice RemoteLauncher::clipboardBridgeChoice(const QString &target, const QString &home)
{
    const std::optional<QString> normalized = SSHTarget::normalized(target);
    // A target that SSHTarget rejects or would change is not looked up, and the bridge stays off
    // without a warning.
    if (!normalized || *normalized != target)
        return {};
    const QString program = QDir(home).filePath(QStringLiteral(".local/bin/ssh-clip"));
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable())
        return {};

    const QDir hostFolder(QDir(home).filePath(QStringLiteral(".config/cc-clip")));
    const QString hostsFile = hostFolder.filePath(QStringLiteral("ssh-hosts"));
    const QString hostFile = hostFolder.filePath(QStringLiteral("ssh-host"));
    // With neither host file present the list is the single name "server".
    Expected<QStringList, UnreadableHostList> listed = QStringList{QStringLiteral("server")};
    if (QFileInfo::exists(hostsFile)) {
        listed = aliases(hostsFile, home);
    } else if (QFileInfo::exists(hostFile)) {
        listed = aliases(hostFile, home);
        // Only the first line of the single-host file counts, even when it lists more.
        if (listed && listed->size() > 1)
            listed = QStringList{listed->first()};
    }
    if (!listed) {
        return {std::nullopt, QStringLiteral("Ponte de clipboard (ssh-clip) desligada: não consegui ler %1 (%2).")
                                  .arg(listed.error().path, listed.error().reason)};
    }
    // Exact, case-sensitive comparison against the listed aliases.
    if (listed->contains(target))
        return {program, std::nullopt};
    return {};
}

Environment RemoteLauncher::bridgeEnvironment(const Environment &environment, const QString &home,
                                              const QString &controlPath)
{
    Environment result = environment;
    result.insert(QStringLiteral("HOME"), home);
    result.insert(QStringLiteral("CC_CLIP_CONTROL_SOCKET"), controlPath);
    // The incoming PATH, or a fixed system default when unset, is split with empty parts dropped;
    // each folder is prepended only when absent, ~/.local/bin last so it ends up first. With PATH
    // "/usr/bin" and home "/home/a", the result is "/home/a/.local/bin", then the fixed folder,
    // then "/usr/bin".
    QStringList parts = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"))
                            .split(u':', Qt::SkipEmptyParts);
    const QString homebrew = QStringLiteral("/home/linuxbrew/.linuxbrew/bin");
    const QString localBin = home + QStringLiteral("/.local/bin");
    if (!parts.contains(homebrew))
        parts.prepend(homebrew);
    if (!parts.contains(localBin))
        parts.prepend(localBin);
    result.insert(QStringLiteral("PATH"), parts.join(u':'));
    return result;
}

LaunchServices RemoteLauncher::launchServices()
{
    LaunchServices services;
    services.clipboardBridgeChoice = &RemoteLauncher::clipboardBridgeChoice;
    services.bridgeEnvironment = &RemoteLauncher::bridgeEnvironment;
    return services;
}

} // namespace ovix
