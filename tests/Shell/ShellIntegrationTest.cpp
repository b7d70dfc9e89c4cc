#include "Shell/ShellLaunchPlan.h"
#include "Shell/ShellOSCParser.h"
#include "Shell/ShellQuoting.h"
#include "Shell/ShellScripts.h"
#include "Support/RawText.h"

#include "support/EventLoop.h"
#include "support/PtyShell.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace ovix {
namespace {

constexpr const char *kNonce = "0D1C2B3A-4F5E-6D7C-8B9A-A1B2C3D4E5F6";
const QString kDebugRefusal = QStringLiteral("DEBUG existente: configuração preservada; use entrada direta no terminal.");
const QString kReadlineRefusal =
    QStringLiteral("Readline personalizado sem entrada nativa segura; use entrada direta no terminal.");
const QString kBindingRemoved = QStringLiteral("Atalho privado de Readline alterado; use entrada direta no terminal.");
const QString kZleRefusal = QStringLiteral("ZLE personalizado sem colagem integrada; use entrada direta no terminal.");

// A real zsh or bash started through the launch plan on a pseudo-terminal,
// with a fixture HOME and data folder. Reports are decoded from everything
// the shell wrote so far. A `tracer` command line, when given, runs the
// shell.
class IntegratedShell
{
public:
    IntegratedShell(const QString &shell, TestMode mode, const QMap<QString, QString> &homeFiles = {},
                    const Environment &extra = {}, const QStringList &tracer = {})
        : m_shell(shell)
    {
        for (auto it = homeFiles.cbegin(); it != homeFiles.cend(); ++it) {
            QFile file(m_home.filePath(it.key()));
            if (file.open(QIODevice::WriteOnly))
                file.write(it.value().toUtf8());
        }
        Environment inherited{{QStringLiteral("HOME"), m_home.path()},
                              {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                              {QStringLiteral("PS1"), QStringLiteral("ovix$ ")}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            inherited.insert(it.key(), it.value());
        Profile profile;
        profile.shell = shell;
        auto plan = ShellIntegration::launch(profile, QString::fromLatin1(kNonce), mode,
                                             m_data.filePath(QStringLiteral("it's; data")), inherited);
        if (!plan)
            return;
        m_plan = *plan;
        m_process = std::make_unique<engine::LocalProcess>(&m_recorder, nullptr);
        engine::StartRequest request{m_plan.executable, m_plan.arguments, m_plan.environment, m_home.path(), {}};
        if (!tracer.isEmpty()) {
            request.executable = tracer.front();
            request.arguments = tracer.mid(1) + QStringList{m_plan.executable} + m_plan.arguments;
        }
        m_started = !m_process->start(request).has_value();
    }

    bool started() const { return m_started; }
    QString home() const { return m_home.path(); }
    QByteArray output() const { return m_recorder.output(); }

    std::vector<ShellEvent> events() const
    {
        ShellOSCParser parser;
        std::vector<ShellEvent> found;
        const QByteArray output = m_recorder.output(); // the runs are views into it
        for (auto &element : parser.feedOrdered(output))
            if (auto *event = std::get_if<ShellEvent>(&element))
                found.push_back(*event);
        return found;
    }

    template <class Kind>
    std::vector<Kind> all() const
    {
        std::vector<Kind> found;
        for (const ShellEvent &event : events())
            if (auto *kind = std::get_if<Kind>(&event.kind))
                found.push_back(*kind);
        return found;
    }

    int prompts() const { return int(all<ShellEvent::Prompt>().size()); }

    bool waitForPrompts(int count) const
    {
        return test::waitUntil([&] { return prompts() >= count; });
    }
    bool waitForOutput(const QByteArray &text) const
    {
        return test::waitUntil([&] { return output().contains(text); });
    }

    // Types `command` as the input bar does and waits for the next prompt.
    bool submit(const QString &command)
    {
        const int before = prompts();
        const QString name = m_shell.endsWith(QLatin1String("bash")) ? QStringLiteral("bash") : QStringLiteral("zsh");
        m_process->write(ShellIntegration::submissionPacket(command, name));
        return waitForPrompts(before + 1);
    }
    void type(const QByteArray &bytes) { m_process->write(bytes); }
    bool waitForExit() const { return m_recorder.waitForExit(); }

private:
    QString m_shell;
    QTemporaryDir m_home;
    QTemporaryDir m_data;
    ShellLaunchPlan m_plan;
    test::PtyRecorder m_recorder;
    std::unique_ptr<engine::LocalProcess> m_process;
    bool m_started = false;
};

class ShellIntegrationTest : public ::testing::TestWithParam<const char *>
{
protected:
    QString shell() const { return QString::fromLatin1(GetParam()); }
    bool isBash() const { return shell().endsWith(QLatin1String("bash")); }
};

TEST_P(ShellIntegrationTest, reportsPromptsCommandsAndStatuses)
{
    IntegratedShell sh(shell(), TestMode::On);
    ASSERT_TRUE(sh.started());
    ASSERT_TRUE(sh.waitForPrompts(1)) << sh.output().toStdString();
    const auto first = sh.events().front();
    EXPECT_EQ(first.nonce, QString::fromLatin1(kNonce));
    EXPECT_EQ(first.promptID, std::optional<std::uint64_t>(1));
    EXPECT_EQ(std::get<ShellEvent::Prompt>(first.kind),
              (ShellEvent::Prompt{sh.home(), QStringLiteral("local"), isBash() ? "bash" : "zsh"}));

    struct Step {
        const char *command;
        int status; // -1: no command runs
    } steps[] = {{"echo hi", 0}, {"false", 1}, {"sh -c 'exit 3'", 3}, {"", -1}, {"   ", -1}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command);
        const auto began = sh.all<ShellEvent::Began>().size();
        const auto completed = sh.all<ShellEvent::Completed>().size();
        ASSERT_TRUE(sh.submit(QString::fromUtf8(step.command)));
        const auto nowBegan = sh.all<ShellEvent::Began>();
        const auto nowCompleted = sh.all<ShellEvent::Completed>();
        if (step.status < 0) {
            EXPECT_EQ(nowBegan.size(), began);
            EXPECT_EQ(nowCompleted.size(), completed);
            continue;
        }
        ASSERT_EQ(nowBegan.size(), began + 1);
        EXPECT_EQ(nowBegan.back(), (ShellEvent::Began{step.command, sh.home(), QStringLiteral("local")}));
        ASSERT_EQ(nowCompleted.size(), completed + 1);
        EXPECT_EQ(nowCompleted.back().status, step.status);
    }
    // Prompt numbers grow by one per prompt.
    std::uint64_t expected = 1;
    for (const ShellEvent &event : sh.events()) {
        if (std::holds_alternative<ShellEvent::Prompt>(event.kind)) {
            EXPECT_EQ(event.promptID, std::optional(expected++));
        }
    }

    // The marks stand where each shell writes them beside the reports.
    const QByteArray out = sh.output();
    const QByteArray report = QByteArray("\x1b]777;OVIX;") + kNonce;
    EXPECT_TRUE(out.contains("\x1b]133;C\x07" + report + ";B;"));
    EXPECT_TRUE(out.contains("\x1b]133;A\x07"));
    EXPECT_TRUE(out.contains("\x1b]133;B\x07" + report + ";P;"));
    const QByteArray completion = isBash() ? "\x1b]133;D;1\x07" + report + ";D;1\x07"
                                           : report + ";D;1\x07\x1b]133;D;1\x07";
    EXPECT_TRUE(out.contains(completion));
}

TEST_P(ShellIntegrationTest, continuationPromptIsReported)
{
    IntegratedShell sh(shell(), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    sh.type("echo 'one\r");
    ASSERT_TRUE(test::waitUntil([&] { return !sh.all<ShellEvent::SecondaryPrompt>().empty(); }));
    EXPECT_TRUE(sh.output().contains("\x1b]133;P;k=s\x07"));
    sh.type("two'\r");
    ASSERT_TRUE(sh.waitForPrompts(2));
    ASSERT_EQ(sh.all<ShellEvent::Began>().size(), 1u);
    EXPECT_EQ(sh.all<ShellEvent::Began>().front().command, QStringLiteral("echo 'one\ntwo'"));
}

TEST_P(ShellIntegrationTest, typedCommandsArriveAsOneLiteralLine)
{
    IntegratedShell sh(shell(), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    const QString commands[] = {
        QStringLiteral("printf '<%s>' 'é ação ✓'"),
        QStringLiteral("printf '<%s>' 'first\nsecond'"),
        QStringLiteral("printf '<%s>' 'tab\there'"),
    };
    const QByteArray outputs[] = {"<é ação ✓>", "<first\r\nsecond>", "<tab\there>"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(commands[i].toStdString());
        ASSERT_TRUE(sh.submit(commands[i])) << sh.output().toStdString();
        EXPECT_TRUE(sh.output().contains(outputs[i]));
        const auto began = sh.all<ShellEvent::Began>();
        ASSERT_EQ(began.size(), std::size_t(i + 1));
        EXPECT_EQ(began.back().command, commands[i]);
        EXPECT_EQ(sh.all<ShellEvent::Completed>().back().status, 0);
    }
}

// The folder is encoded again only when it changes: after each `cd`, to
// names that differ by one byte that is not UTF-8 or by case (bash's
// nocasematch on) and back, the line's start report carries the folder it
// ran in and every prompt the folder it shows.
TEST_P(ShellIntegrationTest, everyReportCarriesTheFolderOfTheMoment)
{
    IntegratedShell sh(shell(), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    if (isBash()) {
        ASSERT_TRUE(sh.submit(QStringLiteral("shopt -s nocasematch")));
    }
    const QString home = sh.home();
    const QString folders[] = {
        home + QStringLiteral("/a;b\nçã $(x) ✓"),
        home + QStringLiteral("/Caixa"),
        home + QStringLiteral("/caixa"),
        home + rawtext::decode("/d\xffx"),
        home + rawtext::decode("/d\xfex"),
        home + rawtext::decode("/d\xffx/linha\nd\x80\x1b]0;x\x07"),
        home + rawtext::decode("/d\xffx"),
        home,
    };
    for (const QString &folder : folders)
        ASSERT_TRUE(::mkdir(rawtext::encode(folder).constData(), 0700) == 0 || rawtext::isFolder(folder));
    QString before = home;
    for (const QString &folder : folders) {
        SCOPED_TRACE(rawtext::shown(folder).toStdString());
        ASSERT_TRUE(sh.submit(QStringLiteral("cd -- ") + ShellQuoting::ansiLiteral(folder)));
        EXPECT_EQ(sh.all<ShellEvent::Began>().back().directory, before);
        EXPECT_EQ(sh.all<ShellEvent::Prompt>().back().directory, folder);
        ASSERT_TRUE(sh.submit(QStringLiteral("true")));
        EXPECT_EQ(sh.all<ShellEvent::Began>().back().directory, folder);
        EXPECT_EQ(sh.all<ShellEvent::Prompt>().back().directory, folder);
        before = folder;
    }
    for (const ShellEvent::Prompt &prompt : sh.all<ShellEvent::Prompt>())
        EXPECT_EQ(prompt.host, QStringLiteral("local"));
}

// A shell started without integration (as on another machine) takes the
// prelude and then the activation line, as a remote tab types them, and is
// integrated in place.
TEST_P(ShellIntegrationTest, activationLineIntegratesARunningShell)
{
    test::PtyShell plain(isBash() ? test::ShellKind::Bash : test::ShellKind::Zsh);
    ASSERT_TRUE(plain.start());
    const QString folder = plain.home() + QStringLiteral("/it's; ç");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString line = ShellIntegration::remoteActivation(QString::fromLatin1(kNonce), folder);
    for (const QChar c : line)
        ASSERT_GE(c.unicode(), 0x20);
    // The prelude's read takes the line whole; typed into zsh's line editor
    // instead, its tens of kilobytes take seconds to echo key by key.
    plain.send(QByteArray(ShellIntegration::kActivationPrelude) + "\r");
    ASSERT_TRUE(plain.waitForOutput("\x1b]777;ovix-prelude;ready\x07")) << plain.recorder().output().toStdString();
    plain.send(line.toUtf8() + "\r");
    const QByteArray report = QByteArray("\x1b]777;OVIX;") + kNonce + ";P;";
    ASSERT_TRUE(plain.waitForOutput(report)) << plain.recorder().output().toStdString();
    ShellOSCParser parser;
    std::optional<ShellEvent::Prompt> prompt;
    const QByteArray output = plain.recorder().output(); // the runs are views into it
    for (auto &element : parser.feedOrdered(output))
        if (auto *event = std::get_if<ShellEvent>(&element))
            if (auto *found = std::get_if<ShellEvent::Prompt>(&event->kind))
                prompt = *found;
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->directory, folder);
    EXPECT_FALSE(prompt->host.isEmpty());
    EXPECT_NE(prompt->host, QStringLiteral("local"));
}

// Process calls in a trace written by strace -f, counted from the first
// line that holds `marker` up to the first that holds `end` (or the end).
struct ProcessCalls {
    int programs = 0; // execve
    int processes = 0; // fork, vfork, clone, clone3
};

ProcessCalls countCalls(const QByteArray &trace, const QByteArray &marker, const QByteArray &end = {})
{
    ProcessCalls calls;
    bool counting = false;
    for (const QByteArray &line : trace.split('\n')) {
        if (!counting) {
            counting = line.contains(marker);
            continue;
        }
        if (!end.isEmpty() && line.contains(end))
            break;
        if (line.contains("resumed>"))
            continue;
        if (line.contains(" execve("))
            ++calls.programs;
        else if (line.contains(" clone(") || line.contains(" clone3(") || line.contains(" fork(")
                 || line.contains(" vfork("))
            ++calls.processes;
    }
    return calls;
}

// Every prompt and every command's reports (the line editor's checks, the
// history, the encoding) cost no program and no subshell: traced over empty
// lines and commands.
TEST_P(ShellIntegrationTest, promptsStartNoProcess)
{
    const QString strace = QStringLiteral("/usr/bin/strace");
    if (!QFileInfo(strace).isExecutable())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir traceFolder;
    const QString tracePath = traceFolder.filePath(QStringLiteral("trace"));
    IntegratedShell sh(shell(), TestMode::On, {}, {},
                       {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), tracePath,
                        QStringLiteral("-e"), QStringLiteral("trace=execve,fork,vfork,clone,clone3,chdir")});
    ASSERT_TRUE(sh.started());
    if (!sh.waitForPrompts(1)) {
        if (sh.output().contains("strace:"))
            GTEST_SKIP() << "tracing is not allowed here: " << sh.output().toStdString();
        FAIL() << sh.output().toStdString();
    }
    // "cd" leaves a mark in the trace where each part starts.
    ASSERT_TRUE(sh.submit(QStringLiteral("cd /")));
    for (int i = 0; i < 3; ++i) {
        const int before = sh.prompts();
        sh.type("\r");
        ASSERT_TRUE(sh.waitForPrompts(before + 1));
    }
    ASSERT_TRUE(sh.submit(QStringLiteral("cd /tmp")));
    ASSERT_TRUE(sh.submit(QStringLiteral("true")));
    ASSERT_TRUE(sh.submit(QStringLiteral("false")));
    sh.type("\x04");
    ASSERT_TRUE(sh.waitForExit());
    QFile file(tracePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    ASSERT_TRUE(trace.contains("chdir(\"/tmp\")")) << trace.toStdString();

    // Empty lines, and the line "cd /tmp".
    const ProcessCalls empty = countCalls(trace, "chdir(\"/\")", "chdir(\"/tmp\")");
    EXPECT_EQ(empty.programs, 0) << trace.toStdString();
    EXPECT_EQ(empty.processes, 0) << trace.toStdString();
    // Two commands (builtins, which start nothing of their own).
    const ProcessCalls commands = countCalls(trace, "chdir(\"/tmp\")");
    EXPECT_EQ(commands.programs, 0) << trace.toStdString();
    EXPECT_EQ(commands.processes, 0) << trace.toStdString();
}

// A shell integrated by the activation line (as on another machine) makes
// its own scratch file, private and in TMPDIR, so its prompts and commands
// start nothing either; the file goes when the shell exits, whatever EXIT
// trap the user set before or after, and that trap still runs.
TEST_P(ShellIntegrationTest, activatedShellUsesItsOwnScratchFileAndStartsNoProcess)
{
    const QString strace = QStringLiteral("/usr/bin/strace");
    if (!QFileInfo(strace).isExecutable())
        GTEST_SKIP() << "strace is not installed";
    // A traced shell evaluating the whole activation is slow on a loaded
    // machine: wait for each state that long at most.
    constexpr int kTracedWaitMs = 60000;
    QTemporaryDir home;
    QTemporaryDir temporary;
    QTemporaryDir traceFolder;
    const QString tracePath = traceFolder.filePath(QStringLiteral("trace"));
    engine::StartRequest request =
        test::PtyShell::request(isBash() ? test::ShellKind::Bash : test::ShellKind::Zsh, home.path());
    request.environment << QStringLiteral("TMPDIR=") + temporary.path();
    request.arguments = QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), tracePath,
                                    QStringLiteral("-e"), QStringLiteral("trace=execve,fork,vfork,clone,clone3,chdir"),
                                    request.executable}
        + request.arguments;
    request.executable = strace;
    test::PtyRecorder recorder;
    engine::LocalProcess process(&recorder, nullptr);
    ASSERT_FALSE(process.start(request).has_value());
    if (!recorder.waitForOutput(test::PtyShell::kPrompt, 0, kTracedWaitMs)) {
        if (recorder.output().contains("strace:"))
            GTEST_SKIP() << "tracing is not allowed here: " << recorder.output().toStdString();
        FAIL() << recorder.output().toStdString();
    }
    const QString userTrapRan = home.filePath(QStringLiteral("user-trap-ran"));
    process.write("trap 'echo ran > " + userTrapRan.toUtf8() + "' EXIT\r");
    // As a remote tab does it: the prelude reads the line without the line
    // editor.
    process.write(QByteArray(ShellIntegration::kActivationPrelude) + "\r");
    ASSERT_TRUE(recorder.waitForOutput("\x1b]777;ovix-prelude;ready\x07", 0, kTracedWaitMs)) << recorder.output().toStdString();
    process.write(ShellIntegration::remoteActivation(QString::fromLatin1(kNonce), std::nullopt).toUtf8() + "\r");
    const QByteArray promptReport = QByteArray("\x1b]777;OVIX;") + kNonce + ";P;";
    ASSERT_TRUE(recorder.waitForOutput(promptReport, 0, kTracedWaitMs)) << recorder.output().toStdString();

    const QFileInfoList made = QDir(temporary.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                    | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.front().isFile() && !made.front().isSymLink());
    EXPECT_TRUE(made.front().fileName().startsWith(QStringLiteral("ovix.")));
    EXPECT_EQ(made.front().permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    const QString name = isBash() ? QStringLiteral("bash") : QStringLiteral("zsh");
    const auto submit = [&](const QByteArray &packet) {
        const int before = int(recorder.output().count(promptReport));
        process.write(packet);
        return test::waitUntil([&] { return int(recorder.output().count(promptReport)) > before; }, kTracedWaitMs);
    };
    // "cd" leaves a mark in the trace where each part starts.
    ASSERT_TRUE(submit(ShellIntegration::submissionPacket(QStringLiteral("cd /"), name)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(submit("\r"));
    // The trap set before the activation is still there; one set after it
    // takes its place.
    const QString laterTrapRan = home.filePath(QStringLiteral("later-trap-ran"));
    const QString laterTrap = QStringLiteral("trap 'echo later > ") + laterTrapRan + QStringLiteral("' EXIT");
    for (const QString &command : {QStringLiteral("cd /tmp"), QStringLiteral("true"), QStringLiteral("false"),
                                   QStringLiteral("trap"), laterTrap, QStringLiteral("cd /")})
        ASSERT_TRUE(submit(ShellIntegration::submissionPacket(command, name))) << recorder.output().toStdString();
    EXPECT_TRUE(recorder.output().contains("echo ran > " + userTrapRan.toUtf8())) << recorder.output().toStdString();
    process.write("\x04");
    ASSERT_TRUE(recorder.waitForExit(kTracedWaitMs));

    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFile::exists(userTrapRan));
    EXPECT_TRUE(QFile::exists(laterTrapRan));
    QFile file(tracePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    const ProcessCalls empty = countCalls(trace, "chdir(\"/\")", "chdir(\"/tmp\")");
    EXPECT_EQ(empty.programs, 0) << trace.toStdString();
    EXPECT_EQ(empty.processes, 0) << trace.toStdString();
    const ProcessCalls commands = countCalls(trace, "chdir(\"/tmp\")", "chdir(\"/\")");
    EXPECT_EQ(commands.programs, 0) << trace.toStdString();
    EXPECT_EQ(commands.processes, 0) << trace.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellIntegrationTest, ::testing::Values("/usr/bin/zsh", "/usr/bin/bash"),
                         [](const auto &info) { return QString::fromLatin1(info.param).endsWith("bash") ? "bash" : "zsh"; });

TEST(ActivationLineTest, folderChangeOnlyWhenAFolderIsGiven)
{
    const QString without = ShellIntegration::remoteActivation(QString::fromLatin1(kNonce), std::nullopt);
    EXPECT_FALSE(without.contains(QStringLiteral("builtin cd")));
    EXPECT_TRUE(without.endsWith(QStringLiteral("; else printf '%s\\n' 'OVIX: integracao disponivel apenas em bash e zsh.'; fi")));
    const QString with = ShellIntegration::remoteActivation(QString::fromLatin1(kNonce), QStringLiteral("/a'b"));
    EXPECT_EQ(with.count(QStringLiteral("; builtin cd -- $'/a\\x27b' 2>/dev/null")), 2);
}

// A remote login shell that is plain POSIX sh must read the line as balanced
// quotes and print the sentence, whatever the folder holds.
TEST(ActivationLineTest, posixShellPrintsTheSentence)
{
    if (!QFile::exists(QStringLiteral("/bin/sh")))
        GTEST_SKIP() << "no /bin/sh";
    const QString line = ShellIntegration::remoteActivation(QString::fromLatin1(kNonce), QStringLiteral("/it's here"));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    ASSERT_TRUE(sh.waitForFinished(10000));
    const QString out = QString::fromUtf8(sh.readAllStandardOutput());
    if (QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath().endsWith(QStringLiteral("bash")))
        GTEST_SKIP() << "/bin/sh is bash here";
    EXPECT_EQ(out, QStringLiteral("OVIX: integracao disponivel apenas em bash e zsh.\n"))
        << sh.readAllStandardError().toStdString();
}

TEST(BashIntegrationTest, ignoredLineIsReportedWithoutItsText)
{
    IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::On, {},
                       {{QStringLiteral("HISTCONTROL"), QStringLiteral("ignorespace")}});
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    ASSERT_TRUE(sh.submit(QStringLiteral("echo seen")));
    ASSERT_TRUE(sh.submit(QStringLiteral(" echo hidden")));
    // A command that rewrites or empties the history: the next ignored line
    // is still not taken for the newest entry.
    ASSERT_TRUE(sh.submit(QStringLiteral("history -s replaced")));
    ASSERT_TRUE(sh.submit(QStringLiteral(" echo hidden")));
    ASSERT_TRUE(sh.submit(QStringLiteral("history -c")));
    ASSERT_TRUE(sh.submit(QStringLiteral(" echo hidden")));
    ASSERT_TRUE(sh.submit(QStringLiteral("printf '%s' \"$HISTCONTROL\"")));
    const auto began = sh.all<ShellEvent::Began>();
    ASSERT_EQ(began.size(), 7u);
    EXPECT_EQ(began[0].command, QStringLiteral("echo seen"));
    EXPECT_EQ(began[1].command, QStringLiteral(" "));
    EXPECT_EQ(began[2].command, QStringLiteral("history -s replaced"));
    EXPECT_EQ(began[3].command, QStringLiteral(" "));
    EXPECT_EQ(began[5].command, QStringLiteral(" "));
    EXPECT_EQ(began[6].command, QStringLiteral("printf '%s' \"$HISTCONTROL\""));
    EXPECT_TRUE(sh.output().contains("hidden"));
    // The user's history policy is left as it was.
    EXPECT_TRUE(sh.output().contains("ignorespace\x1b]133;D;0"));
}

// Runs `command` and expects one start report with its text and its status;
// `out` gets what the shell wrote meanwhile.
void runReportedOnce(IntegratedShell &sh, const char *command, int status, QByteArray &out)
{
    const qsizetype start = sh.output().size();
    const auto began = sh.all<ShellEvent::Began>().size();
    ASSERT_TRUE(sh.submit(QString::fromUtf8(command))) << sh.output().mid(start).toStdString();
    const auto nowBegan = sh.all<ShellEvent::Began>();
    ASSERT_EQ(nowBegan.size(), began + 1) << sh.output().mid(start).toStdString();
    EXPECT_EQ(nowBegan.back().command, QString::fromUtf8(command));
    EXPECT_EQ(sh.all<ShellEvent::Completed>().back().status, status);
    out = sh.output().mid(start);
}

// Lines whose commands the DEBUG trap never sees (a subshell, a function
// definition) and lines equal to a prompt command are reported with their
// text and status, the output mark before their output; with errexit on,
// failing statuses pass through the hooks without ending the shell.
TEST(BashIntegrationTest, everyLineIsReportedAndErrexitSurvives)
{
    IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    ASSERT_TRUE(sh.submit(QStringLiteral("PROMPT_COMMAND+=('history -a')")));
    struct Case {
        const char *command;
        int status;
        QByteArray output;
    } cases[] = {
        {"(printf 'sub-%s' out; exit 3)", 3, "sub-out"},
        {"f() { :; }", 0, {}},
        {"history -a", 0, {}},
        {"set -e", 0, {}},
        {"! true", 1, {}},
        {"false || printf 'or-%s' ok", 0, "or-ok"},
        {"(exit 4) || printf 'st-%s' $?", 0, "st-4"},
        {"echo alive-$((6*7))", 0, "alive-42"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.command);
        QByteArray out;
        ASSERT_NO_FATAL_FAILURE(runReportedOnce(sh, row.command, row.status, out));
        if (!row.output.isEmpty()) {
            const qsizetype mark = out.indexOf("\x1b]133;C\x07");
            ASSERT_GE(mark, 0);
            EXPECT_GT(out.indexOf(row.output, mark), mark) << out.toStdString();
        }
    }
}

// Under functrace (set -T, or extdebug, under which a failing DEBUG trap
// skips the command) functions and subshells inherit the trap: every line
// still runs, and is reported once, before its output where the trap sees
// its first command.
TEST(BashIntegrationTest, functraceShellsReportEveryLineOnce)
{
    const QByteArray report = QByteArray("\x1b]777;OVIX;") + kNonce + ";B;";
    for (const char *setting : {"shopt -s extdebug\n", "set -T\n"}) {
        SCOPED_TRACE(setting);
        IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::Off,
                           {{QStringLiteral(".bash_profile"), QString::fromUtf8(setting)}});
        ASSERT_TRUE(sh.started() && sh.waitForPrompts(1)) << sh.output().toStdString();
        struct Case {
            const char *command;
            int status;
            QByteArray output;
            bool reportFirst; // false: the trap never sees the line's commands
        } cases[] = {
            {"printf 'one-%s' $((6*7))", 0, "one-42", true},
            {"false", 1, {}, true},
            {"f() { printf 'in-%s' f; return 5; }", 0, {}, false},
            {"f", 5, "in-f", true},
            {"f; printf 'then-%s' x", 0, "in-fthen-x", true},
            {"(printf 'sub-%s' out; exit 3)", 3, "sub-out", false},
            {"[[ -n x ]] && printf 'test-%s' ok", 0, "test-ok", true},
        };
        for (const Case &row : cases) {
            SCOPED_TRACE(row.command);
            QByteArray out;
            ASSERT_NO_FATAL_FAILURE(runReportedOnce(sh, row.command, row.status, out));
            if (row.output.isEmpty())
                continue;
            const qsizetype shown = out.indexOf(row.output);
            ASSERT_GE(shown, 0) << out.toStdString();
            if (row.reportFirst) {
                const qsizetype reported = out.indexOf(report + QByteArray(row.command).toBase64() + ';');
                ASSERT_GE(reported, 0) << out.toStdString();
                EXPECT_LT(reported, shown) << out.toStdString();
            }
        }
    }
}

// Start-up files of the user that make integration unsafe: the shell stays
// usable, says why once, and draws no integrated prompt.
TEST(BashIntegrationTest, refusesUnsafeStartupSettings)
{
    struct Case {
        const char *label;
        const char *profile;
        QString message;
    } cases[] = {
        {"existing DEBUG trap", "trap 'true' DEBUG\n", kDebugRefusal},
        {"private prefix already bound", "bind '\"\\e[777;5~\": beginning-of-line'\n", kReadlineRefusal},
        {"no line editing", "set +o emacs +o vi\n", kReadlineRefusal},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::Off,
                           {{QStringLiteral(".bash_profile"), QString::fromUtf8(row.profile)}});
        ASSERT_TRUE(sh.started());
        ASSERT_TRUE(test::waitUntil([&] { return !sh.all<ShellEvent::Unsupported>().empty(); }))
            << sh.output().toStdString();
        EXPECT_EQ(sh.all<ShellEvent::Unsupported>().front().message, row.message);
        sh.type("echo still-here\r");
        ASSERT_TRUE(sh.waitForOutput("still-here\r\n"));
        EXPECT_EQ(sh.prompts(), 0);
        EXPECT_EQ(sh.all<ShellEvent::Unsupported>().size(), 1u);
    }
}

// Commands are typed with the private keys: without one of them the bar
// could no longer type a command as it stands.
TEST(BashIntegrationTest, removedPrivateBindingStopsPromptReports)
{
    for (const char *removal : {"bind -r '\\e[777;1~'\r", "bind -m vi-command -r '\\e[777;2~'\r",
                                "bind -m vi-insert -r '\\e[777;3\\C-g~'\r"}) {
        SCOPED_TRACE(removal);
        IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::On);
        ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
        sh.type(removal);
        ASSERT_TRUE(test::waitUntil([&] { return !sh.all<ShellEvent::Unsupported>().empty(); }));
        EXPECT_EQ(sh.all<ShellEvent::Unsupported>().front().message, kBindingRemoved);
        sh.type("echo after\r");
        ASSERT_TRUE(test::waitUntil([&] { return sh.all<ShellEvent::Completed>().size() >= 2; }));
        EXPECT_EQ(sh.prompts(), 1);
        EXPECT_EQ(sh.all<ShellEvent::Unsupported>().size(), 1u);
        EXPECT_EQ(sh.all<ShellEvent::Began>().back().command, QStringLiteral("echo after"));
    }
}

TEST(BashIntegrationTest, loginLaunchReadsTheUserFilesOutsidePosixMode)
{
    IntegratedShell sh(QStringLiteral("/usr/bin/bash"), TestMode::Off,
                       {{QStringLiteral(".bash_profile"), QStringLiteral("FROM_PROFILE=yes\nPS1='mine> '\n")}},
                       {{QStringLiteral("ENV"), QStringLiteral("/nonexistent/it's")}});
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1)) << sh.output().toStdString();
    EXPECT_TRUE(sh.output().contains("mine> "));
    ASSERT_TRUE(sh.submit(QStringLiteral("printf '[%s|%s|%s|%s]' \"$FROM_PROFILE\" \"$ENV\" "
                                         "\"${OVIX_BASH_BOOTSTRAP-unset}\" \"$(shopt -oq posix && echo posix)\"")));
    EXPECT_TRUE(sh.output().contains("[yes|/nonexistent/it's|unset|]")) << sh.output().toStdString();
}

TEST(ZshIntegrationTest, loginLaunchReadsTheUserFilesInOrder)
{
    const QString chain = QStringLiteral("ORDER=\"${ORDER-}%1 \"\n");
    IntegratedShell sh(QStringLiteral("/usr/bin/zsh"), TestMode::Off,
                       {{QStringLiteral(".zshenv"), chain.arg("zshenv")},
                        {QStringLiteral(".zprofile"), chain.arg("zprofile")},
                        {QStringLiteral(".zshrc"), chain.arg("zshrc") + QStringLiteral("PROMPT='mine%% '\n")},
                        {QStringLiteral(".zlogin"), chain.arg("zlogin")}});
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1)) << sh.output().toStdString();
    ASSERT_TRUE(sh.submit(QStringLiteral("print -r -- \"[$ORDER|$ZDOTDIR|${OVIX_BOOTSTRAP_DIR-unset}]\"")));
    const QByteArray expected = "[zshenv zprofile zshrc zlogin |" + sh.home().toUtf8() + "|unset]";
    EXPECT_TRUE(sh.output().contains(expected)) << sh.output().toStdString();
    EXPECT_TRUE(sh.output().contains("mine% "));
}

TEST(ZshIntegrationTest, bracketedPasteBoundElsewhereIsRefusedAtEveryPrompt)
{
    for (const char *change : {"bindkey -r '^[[200~'\r", "bindkey '^[[200~' self-insert\r"}) {
        SCOPED_TRACE(change);
        IntegratedShell sh(QStringLiteral("/usr/bin/zsh"), TestMode::On);
        ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
        sh.type(change);
        ASSERT_TRUE(test::waitUntil([&] { return sh.all<ShellEvent::Unsupported>().size() >= 1; }));
        sh.type("true\r");
        ASSERT_TRUE(test::waitUntil([&] { return sh.all<ShellEvent::Unsupported>().size() >= 2; }));
        EXPECT_EQ(sh.all<ShellEvent::Unsupported>().back().message, kZleRefusal);
        // The prompt last wrapped stays as it was; no new prompt is announced.
        for (const ShellEvent &event : sh.events()) {
            if (event.promptID) {
                EXPECT_EQ(*event.promptID, 1u);
            }
        }
    }
}

// The private keys are bound again only when a command changed them: after
// each of these, stray text left on the line is still emptied before the
// next command, which runs as it was sent.
TEST(ZshIntegrationTest, privateKeysOutliveKeymapChanges)
{
    const char *changes[] = {
        "bindkey -v",
        "bindkey -e",
        "bindkey -d",
        "bindkey -v; bindkey -M vicmd '\\e[777;2~' beginning-of-line",
        "bindkey -e; bindkey '\\e[777;3~' self-insert; bindkey '\\e[777;2~' self-insert",
        "zle -D __ovix_discard",
    };
    IntegratedShell sh(QStringLiteral("/usr/bin/zsh"), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    int round = 0;
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(sh.submit(QString::fromUtf8(change))) << sh.output().toStdString();
        const QString command = QStringLiteral("printf 'ran-%s' %1").arg(++round);
        sh.type("stray");
        ASSERT_TRUE(sh.submit(command)) << sh.output().toStdString();
        EXPECT_EQ(sh.all<ShellEvent::Began>().back().command, command);
        EXPECT_TRUE(sh.output().contains("ran-" + QByteArray::number(round))) << sh.output().toStdString();
    }
    EXPECT_TRUE(sh.all<ShellEvent::Unsupported>().empty());
}

TEST(ZshIntegrationTest, rightPromptIsWrappedOnlyWhenPresent)
{
    IntegratedShell sh(QStringLiteral("/usr/bin/zsh"), TestMode::On);
    ASSERT_TRUE(sh.started() && sh.waitForPrompts(1));
    EXPECT_FALSE(sh.output().contains("\x1b]133;P;k=r\x07"));
    ASSERT_TRUE(sh.submit(QStringLiteral("RPROMPT='right$'")));
    ASSERT_TRUE(sh.submit(QStringLiteral("true")));
    EXPECT_TRUE(sh.output().contains("\x1b]133;P;k=r\x07right$\x1b]133;B\x07"));
}

} // namespace
} // namespace ovix
