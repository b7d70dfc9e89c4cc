// The client over a real control master of a local sshd, as an SSH tab's
// explorer uses it.

#include "Explorer/SFTPConnection.h"
#include "ExplorerTestSupport.h"
#include "support/SshServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace ovix::test {
namespace {

// A master connection to `server` on the socket `socket`, as ssh -M -f
// leaves it: in the background, no longer our child. Stopped with -O exit.
class Master
{
public:
    // Starts ssh as master on the socket with -N -f, so it goes to the background. The master
    // counts as started only when ssh exits with 0 and the socket file then exists.
    Master(const SshServer &server, QString socket) : m_server(server), m_socket(std::move(socket))
    {
        const SshServer::Run run = SshServer::runClient(
            QStringList{QStringLiteral("-M"), QStringLiteral("-S"), m_socket, QStringLiteral("-N"), QStringLiteral("-f")}
            + server.clientArguments() + QStringList{server.target()});
        m_started = run.exitCode == 0 && QFile::exists(m_socket);
        m_error = run.standardError;
    }
    // Only a started master is told to exit through its socket. The result of that call is not
    // checked.
    ~Master()
    {
        if (m_started)
            SshServer::runClient({QStringLiteral("-S"), m_socket, QStringLiteral("-O"), QStringLiteral("exit"),
                                  m_server.target()});
    }
    bool started() const { return m_started; }
    // Joins ssh's standard error with the server's log, for assertion messages.
    QString error() const { return m_error + m_server.log(); }

private:
    const SshServer &m_server;
    QString m_socket;
    bool m_started = false;
    QString m_error;
};

class SFTPMasterTest : public LocaleFixture
{
protected:
    // Skips the test when SshServer reports a reason it can't run. The temporary folder holds both
    // the socket and the files that get listed.
    void SetUp() override
    {
        LocaleFixture::SetUp();
        if (auto why = SshServer::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        ASSERT_TRUE(m_folder.isValid());
    }

    // The socket lives in the listed folder, so it shows up as the entry "m" in listings of that
    // folder.
    QString socket() const { return m_folder.filePath(QStringLiteral("m")); }

    QTemporaryDir m_folder;
};

TEST_F(SFTPMasterTest, ListsResolvesAndPreviewsTheAccountsFilesOverTheMaster)
{
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    const Master master(**server, socket());
    ASSERT_TRUE(master.started()) << qPrintable(master.error());
    const passwd *account = ::getpwuid(::getuid());
    ASSERT_TRUE(account);
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("pasta")));
    QFile file(m_folder.filePath(QStringLiteral("nota.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("olá, mundo\n");
    file.close();
    // The folder is canonicalized for the paths given to resolvesToDirectory and preview below.
    const QString folder = QDir(m_folder.path()).canonicalPath();
    // The target as a profile holds it, blanks around it.
    const QString target = QStringLiteral(" %1\n").arg((*server)->target());

    // Every operation opens its own connection on the same master. Listing the empty path gives
    // the account's home, and it is compared after canonicalizing the passwd entry.
    auto home = SFTPConnection::connect(socket(), target);
    ASSERT_TRUE(home) << qPrintable(outcome(home));
    const auto listing = (*home)->list(QString());
    ASSERT_TRUE(listing) << qPrintable(outcome(listing));
    EXPECT_EQ(listing->path, QDir(QString::fromLocal8Bit(account->pw_dir)).canonicalPath());
    (*home)->close();

    auto here = SFTPConnection::connect(socket(), target);
    ASSERT_TRUE(here) << qPrintable(outcome(here));
    const auto ours = (*here)->list(m_folder.path());
    ASSERT_TRUE(ours) << qPrintable(outcome(ours));
    QStringList names;
    for (const RemoteEntry &entry : ours->entries)
        names.append(entry.name);
    // Folders come first, then the socket "m" and the text file, in name order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("pasta"), QStringLiteral("m"), QStringLiteral("nota.txt")}));

    auto test = SFTPConnection::connect(socket(), target);
    ASSERT_TRUE(test);
    EXPECT_EQ((*test)->resolvesToDirectory(folder + QStringLiteral("/pasta")).valueOr(false), true);
    auto preview = SFTPConnection::connect(socket(), target);
    ASSERT_TRUE(preview);
    EXPECT_EQ((*preview)->preview(folder + QStringLiteral("/nota.txt")).valueOr(QString()), u"olá, mundo\n");
}

TEST_F(SFTPMasterTest, WithoutASocketOrAUsableTargetNothingIsLaunched)
{
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    const Master master(**server, socket());
    ASSERT_TRUE(master.started()) << qPrintable(master.error());
    const QString connectFirst = QStringLiteral("Conecte o perfil SSH primeiro para abrir seus arquivos remotos.");
    // ssh launched on any of these would fail otherwise ("SFTP indisponível…").
    struct Case {
        QString socket;
        QString target;
    };
    // The cases are a socket path with no file, no socket at all, no target, a target that is only
    // an option, and a user with no host. Each must give the same connect-first message.
    for (const Case &c : {Case{m_folder.filePath(QStringLiteral("none")), (*server)->target()},
                          Case{QString(), (*server)->target()}, Case{socket(), QString()},
                          Case{socket(), QStringLiteral("-oProxyCommand=false")},
                          Case{socket(), QStringLiteral("root@")}}) {
        EXPECT_EQ(outcome(SFTPConnection::connect(c.socket, c.target)), connectFirst)
            << qPrintable(c.socket) << " " << qPrintable(c.target);
    }
}

// The master connects normally, but with the SFTP subsystem turned off, connecting gives the
// generic unavailable failure.
TEST_F(SFTPMasterTest, AServerWithoutTheSubsystemIsUnavailable)
{
    SshServer::Options options;
    options.sftpSubsystem = false;
    auto server = SshServer::start(options);
    ASSERT_TRUE(server) << qPrintable(server.error());
    const Master master(**server, socket());
    ASSERT_TRUE(master.started()) << qPrintable(master.error());
    EXPECT_EQ(outcome(SFTPConnection::connect(socket(), (*server)->target())),
              RemoteFailure::unavailable().description());
}

} // namespace
} // namespace ovix::test
