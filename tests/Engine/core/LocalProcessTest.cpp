/*
 * Runs real programs under a pseudo-terminal through LocalProcess and checks what each side sees.
 * A PtyRecorder receives the process's output and exit, and each test then waits on it with a time
 * limit. The tests cover the working-directory fallback, exec failures and their errno, the
 * child's signal mask and descriptors, and shell sessions under Bash and Zsh. They also cover
 * destruction while running, the bounded input queue, and whether output is delivered directly or
 * posted. Many tests count the entries of /proc/self/fd before starting and after ending to show
 * that no descriptor outlives the child.
 */
#include "Engine/LocalProcess.h"
#include "Support/SystemErrorText.h"

#include "support/EventLoop.h"
#include "support/PtyShell.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovix::engine {
namespace {

using test::PtyRecorder;
using test::PtyShell;
using test::ShellKind;
using test::waitUntil;

int openDescriptorCount()
{
    // The count includes whatever descriptor is open while the folder is being read, the same
    // extra in every call, so only the difference between two counts means anything.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Reaped, not merely dead: a zombie still answers kill(pid, 0).
bool childIsGone(pid_t pid)
{
    // kill with signal 0 sends nothing and only checks the pid; errno is read only after a
    // failure, and any error other than ESRCH (EPERM, say) counts as still there.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

StartRequest programRequest(const QString &executable, const QStringList &arguments)
{
    StartRequest request;
    request.executable = executable;
    request.arguments = arguments;
    // A fixed, minimal environment: PATH, TERM and HOME are set here rather than taken from the
    // test runner.
    request.environment = {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color"),
                           QStringLiteral("HOME=") + QDir::tempPath()};
    return request;
}

// The child is gone, reaped, and every descriptor opened for it is closed.
void expectFullyEnded(const LocalProcess &process, pid_t pid, int descriptorsBefore)
{
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.pid(), -1);
    EXPECT_EQ(process.masterDescriptor(), -1);
    EXPECT_FALSE(process.controlBytesForPaste());
    EXPECT_TRUE(childIsGone(pid));
    // Polled up to 5000 ms instead of checked once, since the exit can be reported before the last
    // descriptor is closed.
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore; }, 5000))
        << openDescriptorCount() << " descriptors open, " << descriptorsBefore << " before";
}

TEST(LocalProcessWorkingDirectory, CandidatesSkipEmptiesAndDuplicates)
{
    const struct {
        QString requested;
        QString home;
        // Candidates come as requested folder, home, then "/", with empties and repeats dropped:
        // "/" requested with home "/home/ana" gives {"/", "/home/ana"}, with no second "/" at the
        // end.
        QStringList expected;
    } cases[] = {
        {"/srv/work", "/home/ana", {"/srv/work", "/home/ana", "/"}},
        {"", "/home/ana", {"/home/ana", "/"}},
        {"/home/ana", "/home/ana", {"/home/ana", "/"}},
        {"/srv/work", "", {"/srv/work", "/"}},
        {"/", "/home/ana", {"/", "/home/ana"}},
        {"", "", {"/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(workingDirectoryCandidates(c.requested, c.home), c.expected) << c.requested.toStdString();
}

TEST(LocalProcessWorkingDirectory, FallsBackToHomeWhenTheFolderCannotBeEntered)
{
    QTemporaryDir home;
    PtyRecorder recorder;
    LocalProcess process(&recorder, QCoreApplication::instance());
    StartRequest request = programRequest(QStringLiteral("/bin/pwd"), {});
    // HOME is pointed at the temporary folder so that the fallback lands on a path the test knows.
    request.environment.replaceInStrings(QRegularExpression(QStringLiteral("^HOME=.*")), QStringLiteral("HOME=") + home.path());
    request.workingDirectory = home.filePath(QStringLiteral("missing"));
    // Entering a missing folder is not a start failure: start returns no StartFailure and the
    // child runs in the next candidate.
    ASSERT_FALSE(process.start(request));
    ASSERT_TRUE(recorder.waitForExit());
    // The terminal turns pwd's "\n" into "\r\n".
    EXPECT_EQ(recorder.output(), home.path().toUtf8() + "\r\n");
}

TEST(LocalProcessStart, ExecFailuresCarryTheSystemReason)
{
    QTemporaryDir folder;
    const QString notExecutable = folder.filePath(QStringLiteral("plain.txt"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("echo hi\n");
    file.close();

    const struct {
        QString executable;
        int error;
    } cases[] = {
        {QStringLiteral("/no/such/program"), ENOENT},
        {notExecutable, EACCES},
        {folder.path(), EACCES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        const int descriptorsBefore = openDescriptorCount();
        PtyRecorder recorder;
        LocalProcess process(&recorder, QCoreApplication::instance());
        const std::optional<StartFailure> failure = process.start(programRequest(c.executable, {}));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error, c.error);
        // The description is the localized prefix and the path, and it ends with the system's own
        // text for the same errno.
        EXPECT_TRUE(failure->description.startsWith(QStringLiteral("não foi possível executar ") + c.executable))
            << failure->description.toStdString();
        EXPECT_TRUE(failure->description.endsWith(systemErrorText(c.error)))
            << failure->description.toStdString();
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.masterDescriptor(), -1);
        // A process that never started accepts no input, no resize and has no control bytes.
        EXPECT_FALSE(process.write("x"));
        EXPECT_FALSE(process.resize({30, 90}));
        EXPECT_FALSE(process.controlBytesForPaste());
        // Checked immediately, without polling: a failed start must already have closed everything
        // it opened.
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
}

TEST(LocalProcessStart, ChildGetsDefaultSignalsAndOnlyItsTerminal)
{
    // Inheritable on purpose: the child must still not see it.
    const int stray = ::open("/dev/null", O_RDONLY);
    // The descriptor is opened without O_CLOEXEC, so only LocalProcess's own closing keeps it from
    // the child.
    ASSERT_GE(stray, 0);
    const struct {
        QString executable;
        QStringList arguments;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("/bin/grep"),
         {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign)"), QStringLiteral("/proc/self/status")},
         "SigBlk:\t0000000000000000\r\nSigIgn:\t0000000000000000\r\n"},
        // 3 is the folder ls itself is listing.
        {QStringLiteral("/bin/ls"), {QStringLiteral("-1"), QStringLiteral("/proc/self/fd")}, "0\r\n1\r\n2\r\n3\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        PtyRecorder recorder;
        LocalProcess process(&recorder, QCoreApplication::instance());
        ASSERT_FALSE(process.start(programRequest(c.executable, c.arguments)));
        ASSERT_TRUE(recorder.waitForExit());
        EXPECT_EQ(recorder.output(), c.expected);
    }
    ::close(stray);
}

class LocalProcessShell : public ::testing::TestWithParam<ShellKind>
{
};

TEST_P(LocalProcessShell, RunsCommandsAtTheGivenSizeAndFollowsResize)
{
    PtyShell::Options options;
    // Rows then columns, which is also the order `stty size` prints them.
    options.size = {30, 100};
    PtyShell shell(GetParam(), options);
    ASSERT_TRUE(shell.start());
    // The arithmetic is checked by its result, 42, because the terminal's echo of the typed line
    // holds "$((40 + 2))", not "42".
    const auto echoed = shell.run("echo hello-$((40 + 2))");
    ASSERT_TRUE(echoed);
    EXPECT_TRUE(echoed->contains("hello-42"));

    const auto initial = shell.run("stty size");
    ASSERT_TRUE(initial);
    EXPECT_TRUE(initial->contains("30 100")) << initial->toStdString();

    // The new size must reach the terminal before the next command, so the second `stty size`
    // shows 40 120.
    EXPECT_TRUE(shell.process().resize({40, 120}));
    const auto resized = shell.run("stty size");
    ASSERT_TRUE(resized);
    EXPECT_TRUE(resized->contains("40 120")) << resized->toStdString();
}

TEST_P(LocalProcessShell, TerminalAttributesAreTheForegroundProgramsOnes)
{
    PtyShell shell(GetParam());
    ASSERT_TRUE(shell.start());
    const struct {
        QByteArray command;
        bool echo;
    } cases[] = {
        {"read line", true},
        {"read -s line", false},
        {"stty -echo; read line", false},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const QByteArray marker = "reading-" + QByteArray::number(++round);
        // printf joins "reading" and the round with a dash, so the marker "reading-N" comes only
        // from printf's output, never from the echo of the command line.
        shell.send("printf '%s-%s\\n' reading " + QByteArray::number(round) + "; " + c.command + "\n");
        ASSERT_TRUE(shell.waitForOutput(marker));
        // Polled because the attributes change only once `read` has set up the terminal; `read -s`
        // and `stty -echo` both clear ECHO.
        EXPECT_TRUE(waitUntil([&] {
            const auto attributes = shell.process().terminalAttributes();
            return attributes && bool(attributes->c_lflag & ECHO) == c.echo;
        }));
        // A plain `read` leaves the terminal as a fresh one is set up.
        const auto controls = shell.process().controlBytesForPaste();
        ASSERT_TRUE(controls);
        EXPECT_TRUE(controls->contains('\x03'));
        // In every case, echo on or off, the paste control bytes equal
        // LocalProcess::approximateControlBytes().
        EXPECT_EQ(*controls, LocalProcess::approximateControlBytes());
        // The line ends the pending `read` so that the next round starts from a prompt.
        shell.send("x\n");
        ASSERT_TRUE(shell.waitForOutput(PtyShell::kPrompt));
    }
    // Turns echo back on after the `stty -echo` case.
    ASSERT_TRUE(shell.run("stty echo"));
}

TEST_P(LocalProcessShell, ReportsTheExitCodeOrNoneForASignal)
{
    const struct {
        QByteArray command;
        // An exit by signal reports no code at all, not a number derived from the signal.
        std::optional<int> code;
    } cases[] = {
        {"exit 3", 3},
        {"exit 0", 0},
        // Interactive shells ignore SIGTERM; USR1 ends them by its default action.
        {"kill -KILL $$", std::nullopt},
        {"kill -USR1 $$", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const int descriptorsBefore = openDescriptorCount();
        PtyShell shell(GetParam());
        ASSERT_TRUE(shell.start());
        const pid_t pid = shell.process().pid();
        shell.send(c.command + "\n");
        ASSERT_TRUE(shell.recorder().waitForExit());
        EXPECT_EQ(shell.recorder().exit()->code, c.code);
        // The termination callback must fire exactly once per child.
        EXPECT_EQ(shell.recorder().terminationCalls(), 1);
        expectFullyEnded(shell.process(), pid, descriptorsBefore);
    }
}

TEST_P(LocalProcessShell, TerminateKillsAShellThatIgnoresHangup)
{
    const int descriptorsBefore = openDescriptorCount();
    PtyShell shell(GetParam());
    ASSERT_TRUE(shell.start());
    const pid_t pid = shell.process().pid();
    const auto survived = shell.run("trap '' HUP; kill -HUP $$; echo alive-$((1 + 1))");
    ASSERT_TRUE(survived);
    ASSERT_TRUE(survived->contains("alive-2"));

    // The shell now ignores hangup, so terminate can only end it by escalating to a kill after
    // this short delay; that is why the code is none.
    shell.process().setKillEscalationDelay(std::chrono::milliseconds(100));
    shell.process().terminate();
    ASSERT_TRUE(shell.recorder().waitForExit());
    EXPECT_EQ(shell.recorder().exit()->code, std::nullopt);
    expectFullyEnded(shell.process(), pid, descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(LocalProcess, LocalProcessShell, ::testing::Values(ShellKind::Bash, ShellKind::Zsh),
                         [](const auto &info) {
                             return std::string(info.param == ShellKind::Bash ? "Bash" : "Zsh");
                         });

TEST(LocalProcessLifetime, DestroyingARunningProcessReturnsAndTheChildIsReaped)
{
    QTemporaryDir home;
    const int descriptorsBefore = openDescriptorCount();
    PtyRecorder recorder;
    auto process = std::make_unique<LocalProcess>(&recorder, QCoreApplication::instance());
    process->setKillEscalationDelay(std::chrono::milliseconds(100));
    ASSERT_FALSE(process->start(PtyShell::request(ShellKind::Bash, home.path())));
    ASSERT_TRUE(recorder.waitForOutput(PtyShell::kPrompt));
    // Ignoring hangup makes the reading thread's SIGKILL necessary.
    process->write("trap '' HUP; printf '%s-%s\\n' trapped 1\n");
    ASSERT_TRUE(recorder.waitForOutput("trapped-1"));
    const pid_t pid = process->pid();

    // Destroys the process while the shell still runs, with 100 ms before the kill.
    process.reset();
    const qsizetype outputAtDestruction = recorder.output().size();
    EXPECT_TRUE(waitUntil([&] { return childIsGone(pid); }));
    EXPECT_TRUE(waitUntil([&] { return openDescriptorCount() == descriptorsBefore; }));
    // After destruction the recorder gets no termination call and no further output, while the
    // child is still reaped and its descriptors closed.
    EXPECT_EQ(recorder.terminationCalls(), 0);
    EXPECT_EQ(recorder.output().size(), outputAtDestruction);
}

TEST(LocalProcessInput, WritesToAChildThatDoesNotReadReturn)
{
    const int descriptorsBefore = openDescriptorCount();
    PtyRecorder recorder;
    LocalProcess process(&recorder, QCoreApplication::instance());
    // sleep never reads its input, so everything written stays queued.
    ASSERT_FALSE(process.start(programRequest(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")})));
    const pid_t pid = process.pid();
    // The queue is bounded (64 MiB): past it input is dropped, not buffered.
    const QByteArray megabyte(1024 * 1024, 'z');
    int accepted = 0;
    // The loop stops at the first refused write, or after 80 MiB.
    while (accepted < 80 && process.write(megabyte))
        ++accepted;
    // The kernel takes a few MB itself before the queue starts, depending on
    // timing; what matters is that the writes stop being taken.
    EXPECT_GE(accepted, 63);
    EXPECT_LT(accepted, 80);
    EXPECT_TRUE(process.isRunning());
    // A full input queue does not block resizing.
    EXPECT_TRUE(process.resize({20, 60}));

    process.terminate();
    ASSERT_TRUE(recorder.waitForExit());
    EXPECT_EQ(recorder.exit()->code, std::nullopt);
    expectFullyEnded(process, pid, descriptorsBefore);
}

TEST(LocalProcessInput, QueuedInputReachesTheChildWholeAndInOrder)
{
    PtyRecorder recorder;
    LocalProcess process(&recorder, QCoreApplication::instance());
    const int total = 3 * 1024 * 1024;
    ASSERT_FALSE(process.start(programRequest(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("stty raw -echo -iexten; printf 'READY%s' 1; head -c %1 | md5sum").arg(total)})));
    ASSERT_TRUE(recorder.waitForOutput("READY1"));

    // Printable bytes only, so the terminal passes them on unchanged.
    QByteArray data(total, '\0');
    for (int i = 0; i < total; ++i)
        data[i] = char('!' + (i * 7 + i / 4093) % 94);
    // For 3,145,728 bytes this makes four writes: three of 1,000,000 bytes and a last one of
    // 145,728.
    for (qsizetype offset = 0; offset < total; offset += 1000 * 1000)
        ASSERT_TRUE(process.write(data.mid(offset, 1000 * 1000)));

    // The hex digest is the line md5sum prints, so seeing it proves the child got every byte, in
    // order.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    EXPECT_TRUE(recorder.waitForOutput(digest, 0, 30000)) << recorder.output().toStdString();
    EXPECT_TRUE(recorder.waitForExit());
}

enum class Delivery { Direct, Posted };

class LocalProcessDelivery : public ::testing::TestWithParam<Delivery>
{
};

TEST_P(LocalProcessDelivery, OutputArrivesWholeInOrderBeforeTheEnd)
{
    const bool direct = GetParam() == Delivery::Direct;
    PtyRecorder recorder;
    // The third argument picks delivery: true calls the recorder on the reading thread, false
    // posts to the main thread.
    LocalProcess process(&recorder, QCoreApplication::instance(), direct);
    ASSERT_FALSE(process.start(programRequest(QStringLiteral("/usr/bin/seq"), {QStringLiteral("30000")})));
    ASSERT_TRUE(recorder.waitForExit());

    QByteArray expected;
    for (int i = 1; i <= 30000; ++i)
        expected += QByteArray::number(i) + "\r\n";
    EXPECT_EQ(recorder.output(), expected);
    // All output must reach the recorder before the exit is reported.
    EXPECT_EQ(recorder.outputSizeAtExit(), expected.size());
    EXPECT_EQ(recorder.exit()->code, 0);
    // Direct delivery never calls on the main thread, and posted delivery never calls elsewhere.
    if (direct)
        EXPECT_EQ(recorder.outputCallsOnMainThread(), 0);
    else
        EXPECT_EQ(recorder.outputCallsElsewhere(), 0);
}

INSTANTIATE_TEST_SUITE_P(LocalProcess, LocalProcessDelivery, ::testing::Values(Delivery::Direct, Delivery::Posted),
                         [](const auto &info) {
                             return std::string(info.param == Delivery::Direct ? "Direct" : "Posted");
                         });

} // namespace
} // namespace ovix::engine
