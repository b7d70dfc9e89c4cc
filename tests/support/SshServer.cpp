#include "support/SshServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ovix::test {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kPortAttempts = 3;
constexpr int kHoldAttempts = 5;
constexpr char kCreatedMark[] = "user.ovix-test-harness";

bool sameFile(int fd, const QByteArray &path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Whether unshare can give a process mounts of its own (root on Linux).
bool mountNamespaceAvailable()
{
    static const bool available = [] {
        QProcess probe;
        probe.start(QString::fromLatin1(SshServer::kUnshare), {QStringLiteral("--mount"), QStringLiteral("/bin/true")});
        return probe.waitForFinished(kStartTimeoutMs) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0;
    }();
    return available;
}

std::optional<QString> generateKey(const QString &path)
{
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-C"), QStringLiteral("ovix-test"), QStringLiteral("-f"), path});
    if (!keygen.waitForFinished(20000) || keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0)
        return QStringLiteral("ssh-keygen falhou para %1: %2").arg(path, QString::fromLocal8Bit(keygen.readAllStandardError()));
    return std::nullopt;
}

QByteArray publicKey(const QString &keyPath)
{
    QFile file(keyPath + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // "type base64 comment": known_hosts wants the first two fields.
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// sshd's per-connection processes start a session of their own, so stopping
// the listener does not end them; they are found by parent id.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so read after ')'.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children.append(pid);
    }
    return children;
}

} // namespace

Expected<std::unique_ptr<PrivilegeSeparationFolder>, QString> PrivilegeSeparationFolder::hold(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto failure = [&](const char *step) {
        return Unexpected(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(step), path,
                                                          QString::fromLocal8Bit(strerror(errno))));
    };
    // The last holder of another process may remove the folder between our
    // look and our lock: a lock on a folder no longer at the path is retried.
    for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
        const bool created = ::mkdir(name.constData(), 0755) == 0;
        if (!created && errno != EEXIST)
            return failure("não consegui criar");
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            continue;
        if (fd < 0)
            return failure("não consegui abrir");
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            return failure("não consegui travar");
        }
        if (!sameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        if (created)
            ::fsetxattr(fd, kCreatedMark, "1", 1, 0);
        return std::unique_ptr<PrivilegeSeparationFolder>(new PrivilegeSeparationFolder(path, fd, created));
    }
    return Unexpected(QStringLiteral("%1 sumiu a cada tentativa").arg(path));
}

PrivilegeSeparationFolder::~PrivilegeSeparationFolder()
{
    // Turning the shared lock exclusive succeeds only for the last holder.
    const QByteArray name = QFile::encodeName(m_path);
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && sameFile(m_fd, name)) {
        char mark = 0;
        if (m_created || ::fgetxattr(m_fd, kCreatedMark, &mark, 1) == 1)
            ::rmdir(name.constData());
    }
    ::close(m_fd);
}

std::optional<QString> SshServer::unavailableReason()
{
    if (!QFileInfo(QString::fromLatin1(kDaemon)).isExecutable())
        return QStringLiteral("%1 não está instalado; os testes com servidor SSH real não rodam aqui.")
            .arg(QString::fromLatin1(kDaemon));
    return std::nullopt;
}

std::optional<QString> SshServer::hostNameUnavailableReason()
{
    QProcess probe;
    probe.start(QString::fromLatin1(kUnshare), {QStringLiteral("--uts"), QStringLiteral("/bin/true")});
    if (!probe.waitForFinished(kStartTimeoutMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("unshare --uts não roda aqui: %1").arg(QString::fromLocal8Bit(probe.readAllStandardError()));
    return std::nullopt;
}

Expected<std::unique_ptr<SshServer>, QString> SshServer::start(const Options &options)
{
    if (auto why = unavailableReason())
        return Unexpected(*why);
    std::unique_ptr<SshServer> server(new SshServer);
    if (auto failure = server->launch(options))
        return Unexpected(*failure);
    return server;
}

SshServer::~SshServer()
{
    stop();
    m_privilegeSeparation.reset();
}

QString SshServer::clientKey() const
{
    return m_folder.filePath(QStringLiteral("client_key"));
}

QString SshServer::strangerKey() const
{
    return m_folder.filePath(QStringLiteral("stranger_key"));
}

QString SshServer::knownHosts() const
{
    return m_folder.filePath(QStringLiteral("known_hosts"));
}

QString SshServer::wrongKnownHosts() const
{
    return m_folder.filePath(QStringLiteral("wrong_known_hosts"));
}

QString SshServer::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("sshd.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QStringList SshServer::clientArguments(const ClientOptions &options) const
{
    return {QStringLiteral("-F"), QStringLiteral("/dev/null"),
            QStringLiteral("-p"), QString::number(options.port != 0 ? options.port : m_port),
            QStringLiteral("-i"), options.key,
            QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + options.knownHosts,
            QStringLiteral("-o"), QStringLiteral("GlobalKnownHostsFile=/dev/null"),
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=") + options.strictHostKeyChecking,
            // It also bounds the wait for the server's greeting, which a
            // loaded machine can hold back for seconds.
            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=30")};
}

QStringList SshServer::clientArguments() const
{
    return clientArguments({clientKey(), knownHosts()});
}

quint16 SshServer::unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

SshServer::Run SshServer::runClient(const QStringList &arguments, int timeoutMs)
{
    QProcess client;
    client.setStandardInputFile(QProcess::nullDevice());
    client.start(QString::fromLatin1(kClient), arguments);
    Run run;
    if (!client.waitForFinished(timeoutMs)) {
        client.kill();
        client.waitForFinished(kStopTimeoutMs);
    } else if (client.exitStatus() == QProcess::NormalExit) {
        run.exitCode = client.exitCode();
    }
    run.standardOutput = QString::fromLocal8Bit(client.readAllStandardOutput());
    run.standardError = QString::fromLocal8Bit(client.readAllStandardError());
    return run;
}

std::optional<QString> SshServer::launch(const Options &options)
{
    if (!m_folder.isValid())
        return QStringLiteral("pasta temporária: %1").arg(m_folder.errorString());
    // sshd refuses to start without its privilege-separation folder.
    auto privilegeSeparation = PrivilegeSeparationFolder::hold();
    if (!privilegeSeparation)
        return privilegeSeparation.error();
    m_privilegeSeparation = std::move(*privilegeSeparation);
    QString home;
    if (const passwd *entry = ::getpwuid(::getuid())) {
        m_user = QString::fromLocal8Bit(entry->pw_name);
        home = QString::fromLocal8Bit(entry->pw_dir);
    } else {
        return QStringLiteral("usuário atual desconhecido");
    }
    // Logins get an empty home of their own where the machine allows it: the
    // account's real start-up files (a developer's .bashrc running pyenv
    // under a machine-wide lock, say) would make every login and subsystem
    // on the server as slow or as odd as they are.
    const QString freshHome = m_folder.filePath(QStringLiteral("home"));
    const bool ownHome = home != QStringLiteral("/") && QFileInfo(home).isDir() && mountNamespaceAvailable()
        && QDir().mkpath(freshHome)
        && QFile::setPermissions(freshHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString hostKey = m_folder.filePath(QStringLiteral("host_key"));
    const QString otherHostKey = m_folder.filePath(QStringLiteral("other_host_key"));
    for (const QString &key : {hostKey, otherHostKey, clientKey(), strangerKey()}) {
        if (auto failure = generateKey(key))
            return failure;
    }
    if (!writeFile(m_folder.filePath(QStringLiteral("authorized_keys")), publicKey(clientKey()) + '\n'))
        return QStringLiteral("não consegui gravar authorized_keys");

    const QString config = m_folder.filePath(QStringLiteral("sshd_config"));
    QString lastLog;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        m_port = unusedPort();
        const QByteArray hostPrefix = QStringLiteral("[127.0.0.1]:%1 ").arg(m_port).toUtf8();
        if (!writeFile(knownHosts(), hostPrefix + publicKey(hostKey) + '\n')
            || !writeFile(wrongKnownHosts(), hostPrefix + publicKey(otherHostKey) + '\n'))
            return QStringLiteral("não consegui gravar known_hosts");
        const QString sessionTemp = m_folder.filePath(QStringLiteral("tmp"));
        if (!QDir().mkpath(sessionTemp))
            return QStringLiteral("não consegui criar a pasta temporária das sessões");
        const QString settings = QStringLiteral(
                                     "Port %1\n"
                                     "ListenAddress 127.0.0.1\n"
                                     "AddressFamily inet\n"
                                     "HostKey %2\n"
                                     "AuthorizedKeysFile %3\n"
                                     "PidFile %4\n"
                                     "UsePAM no\n"
                                     "StrictModes no\n"
                                     "PermitRootLogin prohibit-password\n"
                                     "PubkeyAuthentication yes\n"
                                     "PasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\n"
                                     "LogLevel VERBOSE\n"
                                     // What the sessions leave in a temporary
                                     // folder goes with this server's folder.
                                     "SetEnv TMPDIR=%5\n")
                                     .arg(m_port)
                                     .arg(hostKey, m_folder.filePath(QStringLiteral("authorized_keys")),
                                          m_folder.filePath(QStringLiteral("sshd.pid")), sessionTemp);
        const QString subsystem = options.sftpSubsystem
            // sshd's own: an external server would start through the account's
            // shell and its start-up files, slow or odd as they may be.
            ? QStringLiteral("Subsystem sftp internal-sftp\n")
            : QString();
        if (!writeFile(config, (settings + subsystem).toUtf8()))
            return QStringLiteral("não consegui gravar sshd_config");
        QFile::remove(m_folder.filePath(QStringLiteral("sshd.log")));

        m_daemon.setStandardInputFile(QProcess::nullDevice());
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList daemonArguments{QStringLiteral("-D"), QStringLiteral("-f"), config, QStringLiteral("-E"),
                                          m_folder.filePath(QStringLiteral("sshd.log"))};
        if (options.hostName.isEmpty() && !ownHome) {
            m_daemon.start(QString::fromLatin1(kDaemon), daemonArguments);
        } else {
            // The home needs a mount namespace and a host name of its own a
            // UTS one; the shell execs sshd, so the process waited for stays
            // the daemon. A mount namespace's mounts are private to it.
            QStringList unshare;
            QString script;
            QStringList values;
            if (ownHome) {
                unshare << QStringLiteral("--mount");
                // Where mounts are refused after all, the account's own home
                // serves, as without a namespace.
                script += QStringLiteral("{ mount --bind \"$1\" \"$2\" || echo \"the home stays the account's\" >&2; }"
                                         " && shift 2 && ");
                values << freshHome << home;
            }
            if (!options.hostName.isEmpty()) {
                unshare << QStringLiteral("--uts");
                script += QStringLiteral("hostname \"$1\" && shift && ");
                values << options.hostName;
            }
            script += QStringLiteral("exec \"$@\"");
            m_daemon.start(QString::fromLatin1(kUnshare),
                           unshare
                               + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                             QStringLiteral("sh")}
                               + values + QStringList{QString::fromLatin1(kDaemon)} + daemonArguments);
        }
        if (!m_daemon.waitForStarted(kStartTimeoutMs))
            return QStringLiteral("sshd não iniciou: %1").arg(m_daemon.errorString());

        QElapsedTimer timer;
        timer.start();
        bool died = false;
        while (timer.elapsed() < kStartTimeoutMs) {
            if (accepts(m_port))
                return std::nullopt;
            // Doubles as the pause between two connection attempts.
            if (m_daemon.waitForFinished(20)) {
                died = true;
                break;
            }
        }
        lastLog = log() + QString::fromLocal8Bit(m_daemon.readAll());
        stop();
        // Someone else may have taken the port in between; try another.
        if (!died || !lastLog.contains(QStringLiteral("Address already in use")))
            break;
    }
    return QStringLiteral("sshd não aceitou conexões na porta %1: %2").arg(m_port).arg(lastLog);
}

void SshServer::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    const pid_t daemon = pid_t(m_daemon.processId());
    for (const pid_t child : childrenOf(daemon))
        ::kill(child, SIGTERM);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kStopTimeoutMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStopTimeoutMs);
    }
}

SystemSshAlias::SystemSshAlias(const QString &alias, const SshServer &server, const Options &options)
    : m_path(QStringLiteral("/etc/ssh/ssh_config.d/%1.conf").arg(alias))
{
    if (!QFileInfo(QFileInfo(m_path).path()).isDir() || QFileInfo::exists(m_path))
        return;
    // Written aside and renamed into place: ssh started by a test running
    // beside this one reads every file of the folder, and a half-written
    // one would break its configuration.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString key = options.key.isEmpty() ? server.clientKey() : options.key;
    const QString knownHosts = options.knownHosts.isEmpty() ? server.knownHosts() : options.knownHosts;
    // Every ssh on the machine reads this folder: a keyword without its
    // value would stop them all, not just this test's. The connect timeout
    // also bounds the wait for the server's greeting, slow under load.
    const QString checking =
        options.strictHostKeyChecking.isEmpty() ? QStringLiteral("yes") : options.strictHostKeyChecking;
    file.write(QStringLiteral("Host %1\n"
                              "  HostName %2\n  Port %3\n  User %4\n"
                              "  IdentityFile %5\n  IdentitiesOnly yes\n"
                              "  UserKnownHostsFile %6\n  StrictHostKeyChecking %7\n"
                              "  ConnectTimeout 30\n")
                   .arg(alias, server.host())
                   .arg(server.port())
                   .arg(server.user(), key, knownHosts, checking)
                   .toUtf8());
    m_created = file.commit();
}

SystemSshAlias::~SystemSshAlias()
{
    if (m_created)
        QFile::remove(m_path);
}

} // namespace ovix::test
