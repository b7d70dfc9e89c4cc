#pragma once

#include "Support/Result.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace ovix::test {

// sshd's privilege-separation folder, which sshd requires and which every
// harness of every test process shares. A holder keeps a shared lock on the
// folder; the last holder out removes it, and only when a harness created it
// (the creator marks it), never a folder the system made.
class PrivilegeSeparationFolder
{
public:
    static constexpr const char *kPath = "/run/sshd";

    // Creates the folder when missing and holds it; the text says why not.
    static Expected<std::unique_ptr<PrivilegeSeparationFolder>, QString>
    hold(const QString &path = QString::fromLatin1(kPath));

    ~PrivilegeSeparationFolder();
    PrivilegeSeparationFolder(const PrivilegeSeparationFolder &) = delete;
    PrivilegeSeparationFolder &operator=(const PrivilegeSeparationFolder &) = delete;

    bool created() const { return m_created; }

private:
    PrivilegeSeparationFolder(QString path, int fd, bool created)
        : m_path(std::move(path))
        , m_fd(fd)
        , m_created(created)
    {
    }

    QString m_path;
    int m_fd = -1;
    bool m_created = false;
};

// A real OpenSSH server on 127.0.0.1 for tests, with its own host key and
// authorized key. Everything it needs lives in its temporary folder; the
// clients it describes read neither the user's ssh configuration nor
// ~/.ssh, so nothing outside that folder is created or changed (apart from
// the privilege-separation folder above, removed again when it was made here).
// Where the machine allows a mount namespace (root), its logins see an empty
// home folder in place of the account's, as on a fresh remote account.
//
//     if (auto why = SshServer::unavailableReason())
//         GTEST_SKIP() << qPrintable(*why);
//     auto server = SshServer::start();
//     ASSERT_TRUE(server) << qPrintable(server.error());
class SshServer
{
public:
    static constexpr const char *kDaemon = "/usr/sbin/sshd";
    static constexpr const char *kClient = "/usr/bin/ssh";
    static constexpr const char *kUnshare = "/usr/bin/unshare";

    // Why no server can run on this machine (sshd is not installed), or none.
    static std::optional<QString> unavailableReason();

    struct Options {
        // Offer the "sftp" subsystem (sshd's internal one).
        bool sftpSubsystem = true;
        // Not empty: the server and its shells run under this host name, so
        // a login to it looks like one to another machine.
        QString hostName;
    };
    // Why a server cannot run under a host name of its own here, or none.
    static std::optional<QString> hostNameUnavailableReason();
    // Starts a server and waits until it accepts connections; the text says
    // why it did not come up.
    static Expected<std::unique_ptr<SshServer>, QString> start(const Options &options);
    static Expected<std::unique_ptr<SshServer>, QString> start() { return start(Options{}); }

    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString user() const { return m_user; }
    QString target() const { return m_user + u'@' + host(); }
    QString folder() const { return m_folder.path(); }

    QString clientKey() const;       // authorized on the server
    QString strangerKey() const;     // a valid key the server does not know
    QString knownHosts() const;      // the server's real host key
    QString wrongKnownHosts() const; // another key recorded for the same host and port

    struct ClientOptions {
        QString key;
        QString knownHosts;
        QString strictHostKeyChecking = QStringLiteral("yes");
        quint16 port = 0; // 0: the server's own port
    };
    // Options that make /usr/bin/ssh reach this server without a question:
    // no configuration file, batch mode, only the given key, short timeout.
    QStringList clientArguments(const ClientOptions &options) const;
    // The same with the authorized key and the right host key.
    QStringList clientArguments() const;

    // The server's log so far.
    QString log() const;

    // A loopback port nobody listened on a moment ago.
    static quint16 unusedPort();

    struct Run {
        std::optional<int> exitCode; // none when it crashed or was killed
        QString standardOutput;
        QString standardError;
    };
    // Runs ssh with `arguments` (stdin on /dev/null) and waits for its end.
    static Run runClient(const QStringList &arguments, int timeoutMs = 20000);

private:
    SshServer() = default;
    std::optional<QString> launch(const Options &options);
    void stop();

    std::unique_ptr<PrivilegeSeparationFolder> m_privilegeSeparation;
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/sshd-harness-XXXXXX")};
    QProcess m_daemon;
    quint16 m_port = 0;
    QString m_user;
};

// A host alias for a test server in a file of its own under the system's ssh
// configuration folder: ssh reads the user configuration from the passwd
// home, which a test must not change. The file is new and removed again.
class SystemSshAlias
{
public:
    struct Options {
        QString key;        // empty: the authorized key
        QString knownHosts; // empty: the server's real host key
        QString strictHostKeyChecking; // empty: "yes"
    };
    SystemSshAlias(const QString &alias, const SshServer &server, const Options &options);
    SystemSshAlias(const QString &alias, const SshServer &server) : SystemSshAlias(alias, server, Options{}) {}
    ~SystemSshAlias();
    SystemSshAlias(const SystemSshAlias &) = delete;
    SystemSshAlias &operator=(const SystemSshAlias &) = delete;

    bool created() const { return m_created; }

private:
    QString m_path;
    bool m_created = false;
};

} // namespace ovix::test
