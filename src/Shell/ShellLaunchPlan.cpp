/*
 * Turns a profile into a ShellLaunchPlan without starting any process. `launch` picks one of four
 * paths: SSH when the trimmed target is non-empty, a plain login shell for any program not named
 * zsh or bash, an unintegrated bash when the inherited environment asks for POSIX mode, or an
 * integrated zsh or bash. Every path starts from commonEnvironment, and the child's environment is
 * that map flattened into "NAME=value" lines. The SSH and integrated paths create a private
 * folder, claim it for this process's pid and record it as bootstrapDirectory.
 * `unintegratedLaunch` is the fallback that writes nothing and only adopts a leftover folder it
 * can verify.
 */
#include "Shell/ShellLaunchPlan.h"

#include "Models/SSHTarget.h"
#include "Shell/SessionFolders.h"
#include "Shell/ShellBootstrap.h"
#include "Shell/ShellScripts.h"
#include "Shell/TerminalSessionError.h"
#include "Support/Log.h"
#include "Support/SystemErrorText.h"
#include "Support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

using Result = Expected<ShellLaunchPlan, LaunchError>;

QString userHome()
{
    // The password database entry wins; QDir::homePath is used only when getpwuid finds no entry
    // or the entry has no home folder.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QDir::homePath();
}

QStringList environmentList(const Environment &environment)
{
    // QMap iterates in key order, so the list is sorted by name with each name once:
    // {"TERM":"x","HOME":"/h"} gives ["HOME=/h", "TERM=x"].
    QStringList list;
    list.reserve(environment.size());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        list << it.key() + QLatin1Char('=') + it.value();
    return list;
}

FileError systemError(int error)
{
    return FileError{error, systemErrorText(error)};
}

bool asksForPosixMode(const Environment &inherited)
{
    // Presence alone counts, so an empty POSIXLY_CORRECT still asks for POSIX mode.
    if (inherited.contains(QStringLiteral("POSIXLY_CORRECT")) || inherited.contains(QStringLiteral("POSIX_PEDANTIC")))
        return true;
    // SHELLOPTS "braceexpand:posix" splits into two names and matches; an absent SHELLOPTS splits
    // into one empty name and does not.
    return inherited.value(QStringLiteral("SHELLOPTS")).split(QLatin1Char(':')).contains(QStringLiteral("posix"));
}

// The session folder of an integrated shell. An existing folder is accepted
// only when it really is a folder of ours (not a link, not someone else's),
// and it is made private again before anything is written into it.
std::optional<FileError> prepareSessionFolder(const QString &folder)
{
    if (auto error = createPrivateFolder(folder))
        return error;
    const QByteArray path = QFile::encodeName(folder);
    // lstat rather than stat, so a symbolic link at this path is seen as a link instead of being
    // followed to its target.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return systemError(errno);
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        return systemError(ENOTDIR);
    if (info.st_uid != ::getuid())
        return systemError(EPERM);
    // The mask keeps the setuid, setgid and sticky bits too, so 0755 or 01700 are both reset to
    // 0700; exactly 0700 skips the chmod.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return systemError(errno);
    return std::nullopt;
}

std::optional<FileError> writeText(const QString &folder, const QString &name, const QString &text)
{
    return writePrivateFile(folder + QLatin1Char('/') + name, text.toUtf8());
}

QString sessionFolder(const QString &support, const QString &nonce)
{
    // Only joins the two names; callers check the nonce with isValidNonceName before the path
    // touches the disk.
    return SessionFolders::shellRoot(support) + QLatin1Char('/') + nonce;
}

bool isValidNonceName(const QString &nonce)
{
    // A nonce is one name inside "Shell", never a path of its own.
    return !nonce.isEmpty() && !nonce.contains(QLatin1Char('/')) && nonce != QLatin1String(".")
        && nonce != QLatin1String("..");
}

// Test mode refuses before the target is checked or anything is created, so tests never open a
// remote connection.
Result sshLaunch(const QString &target, TestMode testMode, const Environment &environment,
                 const LaunchServices &services)
{
    if (testMode == TestMode::On)
        return Unexpected(LaunchError::of(LaunchError::Kind::RemoteDisabledInTests));
    if (!SSHTarget::normalized(target))
        return Unexpected(LaunchError::of(LaunchError::Kind::InvalidSSHTarget));

    const QString root = services.socketRoot.value_or(SessionFolders::socketRoot());
    // A fresh random name per launch under the socket root: "ovix-" plus the first 16 characters
    // of a new UUID's text.
    const QString folder = root + QStringLiteral("/ovix-") + uuidText(QUuid::createUuid()).left(16);
    const QString socketPath = folder + QStringLiteral("/ssh");
    // HOME is taken from the child's environment first, so an inherited HOME overrides the
    // password database.
    const QString home = environment.value(QStringLiteral("HOME"), userHome());

    // A default choice has neither program nor warning, so without a chooser the plain ssh branch
    // runs.
    ClipboardBridgeChoice bridge;
    if (services.clipboardBridgeChoice)
        bridge = services.clipboardBridgeChoice(target, home);

    ShellLaunchPlan plan;
    // The bridge program receives only the target; the bridge's warning becomes the notice only
    // when plain ssh runs instead.
    if (bridge.program) {
        plan.executable = *bridge.program;
        plan.arguments = {target};
    } else {
        plan.executable = QStringLiteral("/usr/bin/ssh");
        // -tt forces a remote terminal, the control socket lives inside the private folder, the
        // master ends with the session, four unanswered keep-alives 15 seconds apart (about 60
        // seconds) end the connection, and "--" stops a target beginning with '-' from being read
        // as an option.
        plan.arguments = {QStringLiteral("-tt"),
                          QStringLiteral("-o"), QStringLiteral("ControlMaster=auto"),
                          QStringLiteral("-o"), QStringLiteral("ControlPersist=no"),
                          QStringLiteral("-o"), QStringLiteral("ControlPath=") + socketPath,
                          QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
                          QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=4"),
                          QStringLiteral("--"), target};
        plan.notice = bridge.warning;
    }

    // Exactly one level, never an existing entry: the folder in a shared
    // /tmp must be the one this launch made.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return Unexpected(LaunchError::fromFile(systemError(errno)));
    if (auto claimed = SessionFolders::claim(folder, qint32(::getpid())); !claimed)
        return Unexpected(LaunchError::fromFile(claimed.error()));

    Environment childEnvironment = environment;
    // The environment is replaced only when a bridge program was chosen and an environment
    // callback exists; otherwise the common environment goes through unchanged.
    if (bridge.program && services.bridgeEnvironment)
        childEnvironment = services.bridgeEnvironment(environment, home, socketPath);
    plan.environment = environmentList(childEnvironment);
    plan.bootstrapDirectory = folder;
    plan.sshControlPath = socketPath;
    return plan;
}

enum class ShellKind { Zsh, Bash };

Result integratedLaunch(const QString &shell, ShellKind kind, const QString &nonce, TestMode testMode,
                        const QString &support, const Environment &inherited, Environment environment)
{
    const QString folder = sessionFolder(support, nonce);
    // A nonce that is empty, contains '/' or is "." or ".." fails with EINVAL before any folder is
    // prepared.
    if (!isValidNonceName(nonce))
        return Unexpected(LaunchError::fromFile(systemError(EINVAL)));
    if (auto error = prepareSessionFolder(folder))
        return Unexpected(LaunchError::fromFile(*error));
    if (auto claimed = SessionFolders::claim(folder, qint32(::getpid())); !claimed)
        return Unexpected(LaunchError::fromFile(claimed.error()));

    const QString script = kind == ShellKind::Zsh
        ? ShellIntegration::zshScript(nonce, ShellLocation::Local)
        : BashIntegration::script(nonce, ShellLocation::Local);
    QList<std::pair<QString, QString>> files{
        {QStringLiteral("integration.sh"), ShellIntegration::scratchLine(folder) + QLatin1Char('\n') + script}};
    const QString sourceLine = ShellBootstrap::sourceLine(folder + QStringLiteral("/integration.sh"));

    ShellLaunchPlan plan;
    plan.executable = shell;
    // Test mode points history at /dev/null so test commands never reach a history file.
    if (testMode == TestMode::On)
        environment.insert(QStringLiteral("HISTFILE"), QStringLiteral("/dev/null"));

    if (kind == ShellKind::Zsh && testMode == TestMode::Off) {
        // Read from the inherited environment, because ZDOTDIR in the child's environment is
        // replaced with the session folder just below.
        QString userFolder = inherited.value(QStringLiteral("ZDOTDIR"));
        if (userFolder.isEmpty())
            userFolder = inherited.value(QStringLiteral("HOME"));
        if (userFolder.isEmpty())
            userFolder = userHome();
        // The user's own folder is passed on so that the bootstrap start-up files can run the
        // user's files of the same name.
        environment.insert(QStringLiteral("OVIX_USER_ZDOTDIR"), userFolder);
        environment.insert(QStringLiteral("OVIX_BOOTSTRAP_DIR"), folder);
        environment.insert(QStringLiteral("ZDOTDIR"), folder);
        for (const char *name : {".zshenv", ".zprofile", ".zshrc"})
            files.append({QString::fromLatin1(name), ShellBootstrap::zshStartupFile(QString::fromLatin1(name), sourceLine)});
        plan.arguments = {QStringLiteral("-l"), QStringLiteral("-i")};
    } else if (kind == ShellKind::Zsh) {
        environment.insert(QStringLiteral("ZDOTDIR"), folder);
        files.append({QStringLiteral(".zshenv"), QString()});
        files.append({QStringLiteral(".zshrc"), sourceLine + QLatin1Char('\n')});
        plan.arguments = {QStringLiteral("-d"), QStringLiteral("-i")};
    } else if (testMode == TestMode::Off) {
        const QString loginPath = folder + QStringLiteral("/bash-login");
        files.append({QStringLiteral("bash-login"), ShellBootstrap::bashLogin(inherited, sourceLine)});
        environment.insert(QStringLiteral("OVIX_BASH_BOOTSTRAP"), loginPath);
        // The value is literally "${OVIX_BASH_BOOTSTRAP}"; bash expands ENV when it reads it, so
        // it resolves to loginPath through the variable set just above.
        environment.insert(QStringLiteral("ENV"), QStringLiteral("${OVIX_BASH_BOOTSTRAP}"));
        // --posix makes the interactive shell read ENV, which is how bash-login gets to run.
        plan.arguments = {QStringLiteral("--login"), QStringLiteral("--posix"), QStringLiteral("-i")};
    } else {
        const QString rcPath = folder + QStringLiteral("/bashrc");
        files.append({QStringLiteral("bashrc"), sourceLine + QLatin1Char('\n')});
        // Test-mode bash skips the login files and reads only the rc file, which just sources the
        // integration script.
        plan.arguments = {QStringLiteral("--noprofile"), QStringLiteral("--rcfile"), rcPath, QStringLiteral("-i")};
    }

    // Files are written in list order and the first failure ends the launch; files already written
    // remain in the folder.
    for (const auto &[name, text] : files) {
        if (auto error = writeText(folder, name, text))
            return Unexpected(LaunchError::fromFile(*error));
    }
    plan.environment = environmentList(environment);
    plan.bootstrapDirectory = folder;
    return plan;
}

} // namespace

LaunchError LaunchError::of(Kind kind)
{
    // The texts are the session's own errors.
    if (const std::optional<TerminalSessionError> error = terminalSessionError(kind))
        return {kind, errorDescription(*error)};
    return {Kind::FileSystem, QString()};
}

LaunchError LaunchError::fromFile(const FileError &error)
{
    return {Kind::FileSystem, error.description, error.error};
}

QString ShellIntegration::appVersion()
{
#ifdef OVIX_VERSION
    const QString version = QStringLiteral(OVIX_VERSION);
    // A build that defines the version as an empty string also falls back to "dev".
    if (!version.isEmpty())
        return version;
#endif
    return QStringLiteral("dev");
}

Environment ShellIntegration::processEnvironment()
{
    Environment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

Environment ShellIntegration::commonEnvironment(const Environment &inherited, const QString &appVersion)
{
    Environment environment = inherited;
    // The terminal's identity always overrides inherited values, while the variables below are set
    // only when absent, so an inherited empty LANG is kept.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("OVIX"));
    environment.insert(QStringLiteral("TERM_PROGRAM_VERSION"), appVersion);
    if (!environment.contains(QStringLiteral("CLAUDE_CODE_FORCE_SYNC_OUTPUT")))
        environment.insert(QStringLiteral("CLAUDE_CODE_FORCE_SYNC_OUTPUT"), QStringLiteral("1"));
    // C.UTF-8 is always present on Debian; a named locale often is not, and
    // without a UTF-8 locale zsh miscounts non-ASCII characters.
    if (!environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

Expected<ShellLaunchPlan, LaunchError> ShellIntegration::launch(const Profile &profile, const QString &nonce,
                                                                TestMode testMode, const QString &support,
                                                                const Environment &inherited,
                                                                const QString &appVersion,
                                                                const LaunchServices &services)
{
    const Environment environment = commonEnvironment(inherited, appVersion);
    // A target of only blanks counts as no target, and the local shell runs.
    const QString target = profile.sshTarget.trimmed();
    if (!target.isEmpty())
        return sshLaunch(target, testMode, environment, services);

    const QFileInfo shellInfo(profile.shell);
    // The profile's shell must be an existing executable file; an empty path or a folder is
    // rejected as InvalidShell.
    if (profile.shell.isEmpty() || !shellInfo.isFile() || !shellInfo.isExecutable())
        return Unexpected(LaunchError::of(LaunchError::Kind::InvalidShell));
    // The canonical path resolves links, so a link named "sh" that points to bash is treated as
    // bash.
    const QString name = QFileInfo(shellInfo.canonicalFilePath()).fileName();

    if (name != QLatin1String("zsh") && name != QLatin1String("bash")) {
        ShellLaunchPlan plan;
        plan.executable = profile.shell;
        // Any other shell is started as a plain login shell with no folder and no unavailability
        // reason.
        plan.arguments = {QStringLiteral("-l")};
        plan.environment = environmentList(environment);
        return plan;
    }
    // Only outside test mode, since test-mode bash never reads ENV and never enters POSIX mode.
    if (testMode == TestMode::Off && name == QLatin1String("bash") && asksForPosixMode(inherited)) {
        ShellLaunchPlan plan;
        plan.executable = profile.shell;
        plan.arguments = {QStringLiteral("--login"), QStringLiteral("-i")};
        plan.environment = environmentList(environment);
        plan.integrationUnavailableReason = QString::fromUtf8(kPosixBashReason);
        return plan;
    }
    qCDebug(lcLaunch) << "integrated" << name << "launch, test mode" << (testMode == TestMode::On);
    return integratedLaunch(profile.shell, name == QLatin1String("zsh") ? ShellKind::Zsh : ShellKind::Bash, nonce,
                            testMode, support, inherited, environment);
}

ShellLaunchPlan ShellIntegration::unintegratedLaunch(const Profile &profile, const QString &nonce, TestMode testMode,
                                                    const QString &support, const Environment &inherited,
                                                    const QString &appVersion)
{
    Environment environment = commonEnvironment(inherited, appVersion);
    // A missing shell has an empty canonical path, so its name matches neither bash nor zsh and it
    // gets the generic arguments.
    const QString name = QFileInfo(QFileInfo(profile.shell).canonicalFilePath()).fileName();
    ShellLaunchPlan plan;
    plan.executable = profile.shell;
    if (testMode == TestMode::On) {
        environment.insert(QStringLiteral("HISTFILE"), QStringLiteral("/dev/null"));
        // Test mode skips every start-up file, so only the shell's defaults apply.
        if (name == QLatin1String("bash"))
            plan.arguments = {QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-i")};
        else if (name == QLatin1String("zsh"))
            plan.arguments = {QStringLiteral("-d"), QStringLiteral("-f"), QStringLiteral("-i")};
        else
            plan.arguments = {QStringLiteral("-i")};
    } else if (name == QLatin1String("bash")) {
        plan.arguments = {QStringLiteral("--login"), QStringLiteral("-i")};
    } else {
        plan.arguments = {QStringLiteral("-l"), QStringLiteral("-i")};
    }
    plan.environment = environmentList(environment);
    plan.integrationUnavailableReason = QString::fromUtf8(kNoSessionFolderReason);

    // The leftover folder is adopted only when lstat shows a real folder, not a link, owned by
    // this user; an invalid nonce leaves the plan without a folder.
    if (isValidNonceName(nonce)) {
        const QString folder = sessionFolder(support, nonce);
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::getuid())
            plan.bootstrapDirectory = folder;
    }
    return plan;
}

} // namespace ovix
