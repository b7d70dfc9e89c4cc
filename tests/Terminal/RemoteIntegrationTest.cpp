// Remote shells integrate themselves: an SSH profile and an `ssh` typed in a
// local tab against a real sshd on loopback, and stand-in programs named
// `ssh` for the shells that never integrate.
#include "Terminal/SessionFixture.h"

#include "Shell/ShellScripts.h"
#include "support/SshServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <chrono>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

const QString kAwaiting = QStringLiteral("Aguardando confirmação do shell remoto (bash ou zsh)…");
const QString kNotConfirmed = QStringLiteral("Integração remota não confirmada · Ferramentas › Integrar shell…");
const QString kUnavailable = QStringLiteral("Sem integração · Ferramentas › Integrar shell…");

template <class Case>
bool phaseIs(const TerminalSession &session)
{
    return std::holds_alternative<Case>(session.connectionPhase().value());
}

class RemoteIntegration : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        // Test mode refuses SSH connections; these tests make real ones.
        m_environment.set("OVIX_TEST_MODE", "0");
        ASSERT_TRUE(QDir(homePath()).mkdir(QStringLiteral("bin")));
    }

    bool driveToPrompt(TerminalSession &session)
    {
        return drive([&] { return session.presentation() == TerminalPresentation::prompt; });
    }

    // A program called `ssh`, so a command running it is taken for one that
    // opens a remote shell.
    void installFakeSsh(const QByteArray &script)
    {
        QFile file(homePath(QStringLiteral("bin/ssh")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<TerminalSession> startLocalBash()
    {
        auto session = makeSession(QStringLiteral("/bin/bash"));
        session->start();
        EXPECT_TRUE(driveToPrompt(*session)) << session->integrationStatus().toStdString();
        return session;
    }
};

// Lines of the screen that end like a shell prompt.
int promptLines(TerminalSession &session)
{
    int count = 0;
    for (const QString &line : viewText(session).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        count += trimmed.endsWith(QLatin1Char('#')) || trimmed.endsWith(QLatin1Char('$'));
    }
    return count;
}

// How often `text` is on the screen.
qsizetype occurrences(TerminalSession &session, const QString &text)
{
    return viewText(session).count(text);
}

const QString kFakePrompt = QStringLiteral("servidor:~$");

// What an integrated remote shell must never show: the prelude's echo.
void expectNoPreludeOnScreen(TerminalSession &session)
{
    const QString text = viewText(session);
    EXPECT_FALSE(text.contains(QStringLiteral("__ovix_l"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("stty -echo"))) << text.toStdString();
}

// Every block shown lies where its own command's marks put it.
void expectBlocksOnTheirOwnMarks(TerminalSession &session, const char *when)
{
    const BlockSnapshot snapshot = session.blockSnapshot();
    for (const BlockSpan &span : snapshot.spans) {
        EXPECT_TRUE(snapshot.marks.opens.contains(span.id) || snapshot.marks.outputs.contains(span.id))
            << when << ": block " << span.id << " on rows " << span.firstRow << "-" << span.lastRow
            << " without a mark of its own\n" << viewText(session).toStdString();
    }
}

std::optional<std::uint64_t> finishedBlock(const TerminalSession &session, const QString &command)
{
    for (const Block &block : session.blocks()) {
        if (block.isFinished() && block.command == command)
            return block.id;
    }
    return std::nullopt;
}

class SshIntegration : public RemoteIntegration
{
protected:
    void SetUp() override
    {
        RemoteIntegration::SetUp();
        if (auto why = SshServer::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        auto server = SshServer::start();
        ASSERT_TRUE(server) << qPrintable(server.error());
        m_server = std::move(*server);
        m_alias = QStringLiteral("ovix-remote-%1").arg(m_server->port());
    }

    bool placeAlias(const SystemSshAlias::Options &options = {})
    {
        m_aliasFile = std::make_unique<SystemSshAlias>(m_alias, *m_server, options);
        return m_aliasFile->created();
    }

    std::unique_ptr<TerminalSession> makeSshSession()
    {
        Profile profile = localProfile(QStringLiteral("/bin/bash"), homePath());
        profile.sshTarget = m_alias;
        return std::make_unique<TerminalSession>(QUuid::createUuid(), profile);
    }

    PatientRemoteWaits m_patience;
    std::unique_ptr<SshServer> m_server;
    QString m_alias;
    std::unique_ptr<SystemSshAlias> m_aliasFile;
};

// The whole road of an SSH profile: connected, the last line judged a
// prompt once quiet, prelude and activation typed, and the first report with
// the fresh nonce makes the tab a remote one, with no trace of the prelude.
TEST_F(SshIntegration, SshProfileIntegratesTheRemoteShellByItself)
{
    if (!placeAlias())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto session = makeSshSession();
    std::vector<CommandRecord> records;
    session->onCommandCompleted = [&](const CommandRecord &record) { records.push_back(record); };
    const StatusTrail trail(*session);
    session->start();
    EXPECT_TRUE(session->isAutoIntegrationArmed());
    EXPECT_EQ(session->integrationStatus(), kUnavailable);
    EXPECT_EQ(session->inputMode(),
              TerminalInputMode::program(TerminalInputMode::ProgramReason::awaitingRemotePrompt));

    ASSERT_TRUE(drive([&] { return session->integrationStatus() == kAwaiting; }))
        << session->integrationStatus().toStdString() << "\n" << viewText(*session).toStdString();
    EXPECT_TRUE(session->isIntegrationInFlight());
    EXPECT_FALSE(session->canOfferShellIntegration()) << "one activation at a time";
    ASSERT_TRUE(driveToPrompt(*session)) << trail.text() << "\n" << viewText(*session).toStdString();
    EXPECT_FALSE(session->isIntegrationInFlight());
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    EXPECT_FALSE(session->isLocalContext());
    EXPECT_TRUE(session->integrationStatus().startsWith(QStringLiteral("bash integrado · ")))
        << session->integrationStatus().toStdString();
    EXPECT_TRUE(phaseIs<ConnectionPhase::Connected>(*session));
    EXPECT_EQ(session->historyContext().kind(), HistoryContext::Kind::remote);
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    expectBlocksOnTheirOwnMarks(*session, "at the first remote prompt");

    ASSERT_TRUE(session->submit(QStringLiteral("echo remote-$((6*7))")));
    ASSERT_TRUE(drive([&] { return !records.empty(); })) << viewText(*session).toStdString();
    expectBlocksOnTheirOwnMarks(*session, "after a remote command");
    EXPECT_EQ(records.back().command, QStringLiteral("echo remote-$((6*7))"));
    EXPECT_EQ(records.back().exitCode, 0);
    EXPECT_NE(records.back().context, HistoryContext::local());
    expectNoPreludeOnScreen(*session);
    EXPECT_TRUE(viewText(*session).contains(QStringLiteral("remote-42")));
    session->terminate();
}

// Reconnecting an SSH profile's ended session keeps the remote output above
// the mark and integrates the new connection below it.
TEST_F(SshIntegration, ReconnectKeepsTheEarlierRemoteOutput)
{
    if (!placeAlias())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto session = makeSshSession();
    const StatusTrail trail(*session);
    session->start();
    ASSERT_TRUE(driveToPrompt(*session)) << trail.text() << "\n" << viewText(*session).toStdString();
    ASSERT_TRUE(session->submit(QStringLiteral("printf 'remoto-%s\\n' um dois tres; exit")));
    ASSERT_TRUE(drive([&] { return !session->isRunning(); })) << viewText(*session).toStdString();
    const QStringList before = linesWithText(viewText(*session));
    ASSERT_TRUE(before.contains(QStringLiteral("remoto-tres"))) << before.join(u'\n').toStdString();
    ASSERT_TRUE(session->canRestart());

    session->restart();
    ASSERT_TRUE(driveToPrompt(*session)) << trail.text() << "\n" << viewText(*session).toStdString();
    EXPECT_FALSE(session->isLocalContext());
    expectEarlierLinesAboveMark(before, viewText(*session));
    session->terminate();
}

// `ssh` typed at a local prompt arms while it runs, integrates the remote
// bash, and leaving it brings back the local shell with its own context.
TEST_F(SshIntegration, SshTypedInALocalTabIntegratesAndReturns)
{
    if (!placeAlias())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->canOfferShellIntegration()) << "at the local prompt";
    const QString localNonce = session->localNonce();
    ASSERT_TRUE(session->submit(QStringLiteral("echo local")));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && finishedBlock(*session, QStringLiteral("echo local")); }));
    const std::uint64_t localBlock = *finishedBlock(*session, QStringLiteral("echo local"));
    session->blockRerunAvailable = [] { return true; };
    EXPECT_TRUE(session->canRerun(localBlock));

    ASSERT_TRUE(session->submit(QStringLiteral("ssh ") + m_alias));
    ASSERT_TRUE(drive([&] { return session->isAutoIntegrationArmed(); }));
    EXPECT_TRUE(session->offersRemoteIntegration());
    EXPECT_TRUE(session->foregroundLaunchesShell());
    ASSERT_TRUE(drive([&] { return session->isShellReady() && !session->isLocalContext(); }))
        << session->integrationStatus().toStdString() << "\n" << viewText(*session).toStdString();
    EXPECT_FALSE(session->offersRemoteIntegration());
    expectNoPreludeOnScreen(*session);
    expectBlocksOnTheirOwnMarks(*session, "at the remote prompt");
    EXPECT_FALSE(session->canRerun(localBlock)) << "the remote shell, not the local one, waits at the prompt";

    // The remote shell made a private scratch file of its own, gone once the
    // shell ends.
    ASSERT_TRUE(session->submit(QStringLiteral("printf '<scratch:%s>' \"$__ovix_scratch\"")));
    const QRegularExpression shown(QStringLiteral("<scratch:(/[^<>\\s]*/ovix\\.[^<>/\\s]+)>"));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && shown.match(viewText(*session)).hasMatch(); }))
        << viewText(*session).toStdString();
    const QFileInfo scratch(shown.match(viewText(*session)).captured(1));
    EXPECT_TRUE(scratch.isFile() && !scratch.isSymLink());
    EXPECT_EQ(scratch.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    ASSERT_TRUE(session->submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && session->isLocalContext(); }))
        << viewText(*session).toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath()));
    EXPECT_TRUE(session->canRerun(localBlock)) << "back at the local prompt";
    expectBlocksOnTheirOwnMarks(*session, "back at the local prompt");
    EXPECT_EQ(session->historyContext(), HistoryContext::local());
    EXPECT_EQ(session->localNonce(), localNonce);
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    session->terminate();
}

// A first connection asks about the host key and the key asks for its
// passphrase: both give the keyboard to the terminal, the waiting window is
// extended while the question is open, and the answers lead on to an
// integrated remote shell.
TEST_F(SshIntegration, HostKeyQuestionAndPassphraseMoveTheKeyboard)
{
    const QString knownHosts = homePath(QStringLiteral("known_hosts"));
    const QString key = homePath(QStringLiteral("locked_key"));
    ASSERT_TRUE(QFile::copy(m_server->clientKey(), key));
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"),
                                {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"), QString(),
                                 QStringLiteral("-N"), QStringLiteral("abre-te"), QStringLiteral("-f"), key}),
              0);
    if (!placeAlias({key, knownHosts, QStringLiteral("ask")}))
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto session = makeSshSession();
    session->start();

    const auto secretMode = TerminalInputMode::program(TerminalInputMode::ProgramReason::secretPrompt);
    ASSERT_TRUE(drive([&] { return session->inputMode() == secretMode; })) << viewText(*session).toStdString();
    EXPECT_TRUE(viewText(*session).contains(QStringLiteral("(yes/no")));
    EXPECT_TRUE(session->awaitsSecretAnswer());
    EXPECT_TRUE(phaseIs<ConnectionPhase::AwaitingAnswer>(*session));
    m_clock.advance(session->timings().autoIntegrationWindow + 25s);
    EXPECT_TRUE(session->isAutoIntegrationArmed()) << "the window waits while the question is open";
    EXPECT_EQ(session->integrationStatus(), kUnavailable);

    session->terminalView()->send("yes\r");
    EXPECT_FALSE(session->awaitsSecretAnswer());
    // ssh turns echo off before it prints the question: wait for both, as a
    // user would, and let the output reach the session before answering.
    ASSERT_TRUE(drive([&] {
        return session->isEchoOff() && session->inputMode() == secretMode
            && viewText(*session).contains(QStringLiteral("passphrase"));
    })) << viewText(*session).toStdString();
    drive([rounds = 0]() mutable { return ++rounds > 20; });
    EXPECT_TRUE(session->terminalView()->isUserInputEnabled());

    session->terminalView()->send("abre-te\r");
    ASSERT_TRUE(driveToPrompt(*session)) << session->integrationStatus().toStdString() << "\n"
                                         << viewText(*session).toStdString();
    EXPECT_FALSE(session->isLocalContext());
    EXPECT_FALSE(viewText(*session).contains(QStringLiteral("abre-te"))) << "the passphrase was not echoed";
    session->terminate();
}

// Return pressed at the remote prompt before the check gives automatic
// integration up; integrating by hand then works, and the status says so.
TEST_F(SshIntegration, ReturnAtTheRemotePromptGivesUpAndManualActivationWorks)
{
    if (!placeAlias())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";
    auto session = makeSshSession();
    session->start();
    // The clock stands still: the settled check never runs on its own.
    ASSERT_TRUE(waitUntil([&] { return promptLines(*session) == 1; }, kRemoteTimeoutMs))
        << viewText(*session).toStdString();
    session->terminalView()->send("\r");
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    // The user goes on at the next prompt.
    ASSERT_TRUE(waitUntil([&] { return promptLines(*session) == 2; }, kRemoteTimeoutMs));
    EXPECT_EQ(session->integrationStatus(), kUnavailable);
    EXPECT_TRUE(phaseIs<ConnectionPhase::WithoutIntegration>(*session));
    EXPECT_TRUE(session->canOfferShellIntegration());

    session->enableShellIntegration();
    EXPECT_EQ(session->integrationStatus(), kAwaiting);
    ASSERT_TRUE(driveToPrompt(*session)) << viewText(*session).toStdString();
    EXPECT_FALSE(session->isLocalContext());
    EXPECT_TRUE(phaseIs<ConnectionPhase::Connected>(*session));
    expectNoPreludeOnScreen(*session);
    session->terminate();
}

// The screen shows output a moment before the session has read it: an
// answer typed the instant its question shows still answers it, and the
// connection goes on waiting for the remote prompt.
TEST_F(RemoteIntegration, AnAnswerTypedAsTheQuestionShowsGoesOn)
{
    // The question waits for the test's word, so it surely comes after the
    // connection was armed.
    const QByteArray go = homePath(QStringLiteral("go")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(go.constData(), 0600), 0);
    installFakeSsh("read -r go < \"$HOME/go\"\nprintf 'Enter passphrase for key: '\nread -r answer\n"
                   "echo \"lido: $answer\"\nexec sleep 600\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] { return session->isAutoIntegrationArmed(); }));
    {
        QFile fifo(QString::fromLocal8Bit(go));
        ASSERT_TRUE(fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        fifo.write("ja\n");
    }
    // No events run here: the session has not read the question yet when
    // the answer goes.
    QElapsedTimer shown;
    shown.start();
    while (!viewText(*session).contains(QStringLiteral("passphrase for key:")) && shown.elapsed() < kRemoteTimeoutMs)
        QThread::msleep(1);
    ASSERT_TRUE(viewText(*session).contains(QStringLiteral("passphrase for key:")));
    session->terminalView()->send("abre-te\r");
    EXPECT_TRUE(session->isAutoIntegrationArmed()) << "the answer was taken for a Return at a prompt";
    ASSERT_TRUE(drive([&] { return viewText(*session).contains(QStringLiteral("lido: abre-te")); }));
    EXPECT_TRUE(session->isAutoIntegrationArmed());
    EXPECT_TRUE(session->sendComposerControl(0x03));
    ASSERT_TRUE(driveToPrompt(*session));
    session->terminate();
}

// A remote shell that is neither bash nor zsh reads the activation line but
// does not run it: the prelude says why, the activation is not confirmed,
// and its nonce is revoked.
TEST_F(RemoteIntegration, AShellThatIsNotBashOrZshIsNotConfirmed)
{
    installFakeSsh("PS1='servidor:~$ ' exec /bin/sh -i\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] { return session->integrationStatus() == kAwaiting; })) << viewText(*session).toStdString();
    ASSERT_TRUE(drive([&] {
        return viewText(*session).contains(QStringLiteral("OVIX: integracao disponivel apenas em bash e zsh."));
    })) << viewText(*session).toStdString();
    m_clock.advance(6s);
    EXPECT_EQ(session->integrationStatus(), kNotConfirmed);
    EXPECT_FALSE(session->isIntegrationInFlight());
    EXPECT_TRUE(session->isAutoIntegrationArmed()) << "attempted: no retry until the command ends";
    EXPECT_TRUE(session->isLocalContext());

    ASSERT_TRUE(session->sendLine(QStringLiteral("exit")));
    m_clock.advance(100ms);
    ASSERT_TRUE(driveToPrompt(*session)) << viewText(*session).toStdString();
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    EXPECT_TRUE(session->isLocalContext());
    session->terminate();
}

// A login banner and then silence: 20 seconds without output and without a
// question give automatic integration up.
// A login that clears the screen before its banner: the blocks whose marks
// were on the screen are gone, the running `ssh` block among them, so no
// band lies on the banner. Only a command's own marks place a block.
TEST_F(RemoteIntegration, ALoginThatClearsTheScreenLeavesNoBlockOnTheBanner)
{
    installFakeSsh("printf '\\033[H\\033[2J'; echo 'Bem-vindo ao servidor'; exec sleep 600\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    // The typed `ssh` on the top row, where the banner will be.
    ASSERT_TRUE(session->submit(QStringLiteral("clear")));
    ASSERT_TRUE(driveToPrompt(*session));
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] {
        return viewText(*session).contains(QStringLiteral("Bem-vindo")) && !session->blocks().isEmpty()
               && session->blocks().constLast().isRunning();
    })) << viewText(*session).toStdString();
    const BlockSnapshot snapshot = session->blockSnapshot();
    const BufferRow banner = snapshot.marks.topVisibleRow();
    for (const BlockSpan &span : snapshot.spans) {
        EXPECT_FALSE(span.firstRow <= banner && banner <= span.lastRow)
            << "block " << span.id << " on rows " << span.firstRow << "-" << span.lastRow << "\n"
            << viewText(*session).toStdString();
    }
    expectBlocksOnTheirOwnMarks(*session, "after the banner");
    EXPECT_TRUE(session->sendComposerControl(0x03));
    ASSERT_TRUE(driveToPrompt(*session));
    session->terminate();
}

TEST_F(RemoteIntegration, SilenceWithoutAPromptGivesUp)
{
    installFakeSsh("echo 'Bem-vindo ao servidor'\nexec sleep 600\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    // The screen may show the banner before the session has read the report
    // of the command's start: wait for both.
    ASSERT_TRUE(drive([&] {
        return viewText(*session).contains(QStringLiteral("Bem-vindo")) && session->isAutoIntegrationArmed();
    }));
    m_clock.advance(1s);
    EXPECT_TRUE(session->isAutoIntegrationArmed());
    EXPECT_EQ(session->inputMode(),
              TerminalInputMode::program(TerminalInputMode::ProgramReason::awaitingRemotePrompt));
    m_clock.advance(20s);
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    EXPECT_EQ(session->integrationStatus(), kUnavailable);
    EXPECT_TRUE(phaseIs<ConnectionPhase::WithoutIntegration>(*session));
    EXPECT_TRUE(session->canOfferShellIntegration()) << "the command that opened it still runs";
    EXPECT_TRUE(session->sendComposerControl(0x03));
    ASSERT_TRUE(driveToPrompt(*session));
    session->terminate();
}

// An SSH tab whose target the user's clipboard bridge lists starts the
// bridge with the target and the session's control socket; an unreadable
// host list leaves the bridge off, and the status says why.
TEST_F(RemoteIntegration, SshTabsGoThroughTheClipboardBridge)
{
    const QString target = QStringLiteral("ponte@127.0.0.1");
    ASSERT_TRUE(QDir(homePath()).mkpath(QStringLiteral(".local/bin")));
    ASSERT_TRUE(QDir(homePath()).mkpath(QStringLiteral(".config/cc-clip")));
    QFile bridge(homePath(QStringLiteral(".local/bin/ssh-clip")));
    ASSERT_TRUE(bridge.open(QIODevice::WriteOnly));
    bridge.write("#!/bin/sh\nprintf 'ponte:%s:%s\\n' \"$1\" \"$CC_CLIP_CONTROL_SOCKET\"\nexec sleep 600\n");
    bridge.close();
    bridge.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString hosts = homePath(QStringLiteral(".config/cc-clip/ssh-hosts"));

    struct Case {
        const char *label;
        bool readableHosts;
    } cases[] = {{"listed", true}, {"unreadable host list", false}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        QFile::remove(hosts);
        QDir(hosts).removeRecursively();
        if (row.readableHosts) {
            QFile file(hosts);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(target.toUtf8() + '\n');
        } else {
            ASSERT_TRUE(QDir().mkdir(hosts)) << "a folder cannot be read as a file";
        }
        Profile profile = localProfile(QStringLiteral("/bin/bash"), homePath());
        profile.sshTarget = target;
        TerminalSession session(QUuid::createUuid(), profile);
        session.start();
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(session.sshControlPath());
        if (row.readableHosts) {
            EXPECT_EQ(session.integrationStatus(), kUnavailable);
            const QString expected = QStringLiteral("ponte:") + target + u':' + *session.sshControlPath();
            EXPECT_TRUE(waitUntil([&] { return viewText(session).contains(expected); }, kShellTimeoutMs))
                << viewText(session).toStdString();
        } else {
            EXPECT_TRUE(session.integrationStatus().startsWith(
                kUnavailable + QStringLiteral(" · Ponte de clipboard (ssh-clip) desligada: não consegui ler "
                                              "~/.config/cc-clip/ssh-hosts (")))
                << session.integrationStatus().toStdString();
        }
        session.terminate();
    }
}

// `ssh` typed in a local tab: a replay exists while it runs, the remote
// context once its shell is integrated, and neither after it ended.
TEST_F(RemoteIntegration, TypedSshGivesAReplayAndARemoteContext)
{
    installFakeSsh("PS1='servidor:~$ ' exec /bin/bash --norc --noprofile -i\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    const QString command = homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor");
    ASSERT_TRUE(session->submit(command));
    ASSERT_TRUE(drive([&] { return session->isAutoIntegrationArmed(); }));
    EXPECT_EQ(session->sshReplay(), (SSHReplay{command, std::nullopt}));
    EXPECT_FALSE(session->remoteContext());

    ASSERT_TRUE(drive([&] { return session->isShellReady() && !session->isLocalContext(); }))
        << session->integrationStatus().toStdString() << "\n" << viewText(*session).toStdString();
    const std::optional<RemoteContext> context = session->remoteContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->alias, QStringLiteral("servidor"));
    EXPECT_EQ(context->host, session->host());
    EXPECT_EQ(context->cwd, homePath());
    EXPECT_FALSE(context->isNested);
    EXPECT_EQ(session->sshReplay(), (SSHReplay{command, homePath()}));

    ASSERT_TRUE(session->submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && session->isLocalContext(); }));
    EXPECT_FALSE(session->remoteContext());
    EXPECT_FALSE(session->sshReplay());
    session->terminate();
}

// A remote end that neither echoes the prelude nor runs it gets the
// activation line only after the longer wait; its confirmation time starts then.
TEST_F(RemoteIntegration, ConfirmationTimeStartsWithTheActivationLine)
{
    installFakeSsh("stty -echo\nprintf 'servidor:~$ '\nexec cat >/dev/null\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] { return session->integrationStatus() == kAwaiting; })) << viewText(*session).toStdString();
    m_clock.advance(3s); // no echo came back: the line goes now
    m_clock.advance(5s);
    EXPECT_EQ(session->integrationStatus(), kAwaiting);
    EXPECT_TRUE(session->isIntegrationInFlight());
    m_clock.advance(1500ms);
    EXPECT_EQ(session->integrationStatus(), kNotConfirmed);
    EXPECT_FALSE(session->isIntegrationInFlight());
    session->terminate();
}

// A remote host slow to turn echo off (its `stty` takes a second here) gets
// the activation line only once the prelude says it is ready: the line is
// neither echoed nor cut at the terminal's line limit, and the shell integrates.
TEST_F(RemoteIntegration, ASlowRemoteGetsTheActivationLineOnlyWhenThePreludeIsReady)
{
    const PatientRemoteWaits patience;
    QFile stty(homePath(QStringLiteral("bin/stty")));
    ASSERT_TRUE(stty.open(QIODevice::WriteOnly));
    stty.write("#!/bin/sh\nsleep 1\nPATH=/usr/bin:/bin exec stty \"$@\"\n");
    stty.close();
    stty.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    installFakeSsh("PATH=\"$HOME/bin:$PATH\" PS1='servidor:~$ ' exec /bin/bash --norc --noprofile -i\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && !session->isLocalContext(); }))
        << session->integrationStatus().toStdString() << "\n" << viewText(*session).toStdString();
    expectNoPreludeOnScreen(*session);
    EXPECT_FALSE(viewText(*session).contains(QStringLiteral("__ovix_nonce"))) << viewText(*session).toStdString();
    session->terminate();
}

// The first prompt of an activation arrives after its time-out: a manual
// activation's nonce still counts and integrates the shell; an automatic
// one's was revoked. The remote bash holds its first integrated prompt back
// until the test lets it go.
TEST_F(RemoteIntegration, LateFirstPromptCountsOnlyForAManualActivation)
{
    installFakeSsh("PROMPT_COMMAND='[ -z \"${__ovix_nonce-}\" ] || { : > \"$HOME/waiting\";"
                   " until [ -e \"$HOME/go\" ]; do sleep 0.05; done; }'"
                   " PS1='servidor:~$ ' exec /bin/bash --norc --noprofile -i\n");
    const QString waiting = homePath(QStringLiteral("waiting"));
    const QString go = homePath(QStringLiteral("go"));
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        QFile::remove(waiting);
        QFile::remove(go);
        auto session = startLocalBash();
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
        if (manual) {
            // The clock stands still: the settled check never activates.
            ASSERT_TRUE(waitUntil([&] { return occurrences(*session, kFakePrompt) == 1; }, kRemoteTimeoutMs))
                << viewText(*session).toStdString();
            session->enableShellIntegration();
        }
        // The activation line is typed and run; the prompt waits.
        ASSERT_TRUE(drive([&] { return QFileInfo::exists(waiting); })) << viewText(*session).toStdString();
        m_clock.advance(7s);
        EXPECT_EQ(session->integrationStatus(), kNotConfirmed);
        EXPECT_FALSE(session->isIntegrationInFlight());

        ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
        ASSERT_TRUE(waitUntil([&] { return occurrences(*session, kFakePrompt) == 2; }, kRemoteTimeoutMs))
            << viewText(*session).toStdString();
        if (manual) {
            EXPECT_TRUE(waitUntil([&] { return session->isShellReady() && !session->isLocalContext(); },
                                  kRemoteTimeoutMs))
                << session->integrationStatus().toStdString();
        } else {
            // A fresh line's answer and the prompt after it show that
            // whatever was queued behind the late prompt has been read.
            session->terminalView()->send("echo fim-$((40+2))\r");
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QString text = viewText(*session);
                    return text.contains(QStringLiteral("fim-42")) && text.trimmed().endsWith(kFakePrompt);
                },
                kRemoteTimeoutMs))
                << viewText(*session).toStdString();
            EXPECT_FALSE(session->isShellReady());
            EXPECT_TRUE(session->isLocalContext());
            EXPECT_EQ(session->integrationStatus(), kNotConfirmed);
        }
        session->terminate();
    }
}

// Giving automatic integration up (the user's Return) leaves a manual
// activation under way with its own time-out.
TEST_F(RemoteIntegration, GivingUpKeepsAManualActivationsTimeOut)
{
    installFakeSsh("PS1='servidor:~$ ' exec /bin/sh -i\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(waitUntil(
        [&] { return occurrences(*session, kFakePrompt) == 1 && session->isAutoIntegrationArmed(); },
        kRemoteTimeoutMs))
        << viewText(*session).toStdString();
    session->enableShellIntegration();
    m_clock.advance(3s);
    session->terminalView()->send("\r");
    EXPECT_FALSE(session->isAutoIntegrationArmed());
    EXPECT_EQ(session->integrationStatus(), kAwaiting);
    m_clock.advance(6s);
    EXPECT_EQ(session->integrationStatus(), kNotConfirmed);
    session->terminate();
}

// The folder a duplicated tab asks for goes with the first activation only.
TEST_F(RemoteIntegration, PendingRemoteDirectoryIsUsedOnce)
{
    ASSERT_TRUE(QDir(homePath()).mkdir(QStringLiteral("remota")));
    installFakeSsh("PS1='servidor:~$ ' exec /bin/bash --norc --noprofile -i\n");
    auto session = startLocalBash();
    ASSERT_TRUE(session);
    session->setPendingRemoteDirectory(homePath(QStringLiteral("remota")));
    ASSERT_TRUE(session->submit(homePath(QStringLiteral("bin/ssh")) + QStringLiteral(" servidor")));
    ASSERT_TRUE(drive([&] { return session->isShellReady() && !session->isLocalContext(); }))
        << viewText(*session).toStdString();
    EXPECT_EQ(session->workingDirectory(), homePath(QStringLiteral("remota")));

    // A plain shell replaces the integrated one, elsewhere, and is integrated by hand.
    ASSERT_TRUE(session->submit(QStringLiteral("cd / && PS1='ou''tro> ' exec /bin/bash --norc --noprofile -i")));
    ASSERT_TRUE(drive([&] { return viewText(*session).contains(QStringLiteral("\noutro>")); }))
        << viewText(*session).toStdString();
    session->enableShellIntegration();
    ASSERT_TRUE(drive([&] { return session->isShellReady(); })) << viewText(*session).toStdString();
    EXPECT_EQ(session->workingDirectory(), QStringLiteral("/"));
    session->terminate();
}

} // namespace
