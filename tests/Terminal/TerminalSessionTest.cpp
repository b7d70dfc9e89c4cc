#include "Terminal/SessionFixture.h"

#include <QFile>

#include <algorithm>
#include <chrono>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

class IntegratedSession : public SessionEnvironment, public ::testing::WithParamInterface<const char *>
{
protected:
    QString shellPath() const { return QStringLiteral("/usr/bin/") + QString::fromLatin1(GetParam()); }
    QString shellName() const { return QString::fromLatin1(GetParam()); }
};

// The story of one tab: it integrates, runs commands into records, follows
// `cd`, ends with the shell's status and comes back after a restart.
TEST_P(IntegratedSession, RunsCommandsEndsAndRestarts)
{
    ASSERT_TRUE(QDir(homePath()).mkdir(QStringLiteral("sub")));
    auto session = makeSession(shellPath());
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Aguardando início da sessão"));
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    int prompts = 0;
    session->onPrompt = [&] { ++prompts; };

    session->start();
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Integrando o shell…"));
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
    EXPECT_EQ(session->integrationStatus(), shellName() + QStringLiteral(" integrado · local"));
    EXPECT_EQ(session->workingDirectory(), homePath());
    EXPECT_EQ(session->host(), QStringLiteral("local"));
    EXPECT_TRUE(session->isLocalContext());
    EXPECT_GE(prompts, 1);

    struct Step {
        const char *command;
        int exitCode;
        const char *ranIn;  // relative to HOME; empty for HOME itself
        const char *nowIn;  // the folder of the prompt after it
    };
    const Step steps[] = {
        {"true", 0, "", ""},
        {"sh -c 'exit 3'", 3, "", ""},
        {"cd sub", 0, "", "sub"},
        {"echo \"$PWD\" | grep -q sub", 0, "sub", "sub"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command);
        const std::optional<CommandRecord> record = run(*session, QString::fromUtf8(step.command));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->command, QString::fromUtf8(step.command));
        EXPECT_EQ(record->exitCode, step.exitCode);
        EXPECT_EQ(record->directory, homePath(QString::fromUtf8(step.ranIn)));
        EXPECT_EQ(record->host, QStringLiteral("local"));
        EXPECT_EQ(record->context, HistoryContext::local());
        EXPECT_EQ(record->profileID, session->profileID());
        EXPECT_EQ(session->workingDirectory(), homePath(QString::fromUtf8(step.nowIn)));
        EXPECT_EQ(session->presentation(), TerminalPresentation::prompt);
    }
    // A blank command writes nothing and records nothing.
    const std::uint64_t revision = session->presentationRevision();
    EXPECT_TRUE(session->submit(QStringLiteral("   ")));
    EXPECT_EQ(session->presentationRevision(), revision);

    const std::size_t recordsBeforeExit = m_records.size();
    ASSERT_TRUE(session->submit(QStringLiteral("exit 7")));
    ASSERT_TRUE(waitUntil([&] { return !session->isRunning(); }, kShellTimeoutMs));
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Processo encerrado · código 7"));
    EXPECT_EQ(session->exitCode(), 7);
    EXPECT_EQ(session->presentation(), TerminalPresentation::exited);
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    EXPECT_EQ(m_records.size(), recordsBeforeExit) << "a command cut off by the end is never handed over";
    EXPECT_TRUE(session->canRestart());
    EXPECT_EQ(submitError(*session, QStringLiteral("true")), TerminalSessionError::notRunning);

    // A second start never launches again.
    session->start();
    EXPECT_FALSE(session->isRunning());

    const QString oldNonce = session->localNonce();
    session->restart();
    EXPECT_NE(session->localNonce(), oldNonce);
    EXPECT_FALSE(session->exitCode().has_value());
    EXPECT_TRUE(session->isRunning());
    ASSERT_TRUE(waitForPrompt(*session));
    EXPECT_EQ(session->workingDirectory(), homePath(QStringLiteral("sub"))) << "relaunched where it was";
    EXPECT_EQ(viewText(*session).count(QStringLiteral("── sessão reiniciada ──")), 1);
    const std::optional<CommandRecord> again = run(*session, QStringLiteral("false"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->exitCode, 1);

    session->terminate();
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Sessão encerrada"));
    EXPECT_FALSE(session->canRestart());
}

// A restart keeps what the ended session showed, line for line, above its
// mark, and the new shell starts below it: also when the program left the
// cursor at the top of a full screen, when it died on the alternate screen,
// and when the history is full.
TEST_P(IntegratedSession, RestartKeepsEveryEarlierLineAboveItsMark)
{
    struct Case {
        const char *name;
        const char *before;  // run first, to its record
        const char *ending;  // ends the shell
        bool beforeEnding;   // the lines to keep are those shown before `ending` ran
        qsizetype mayDrop;
    };
    const Case cases[] = {
        {"output, then exit", "printf 'linha-com-texto-comprido-%s\\n' aaaa bbbb cccc dddd eeee ffff", "exit", false,
         0},
        {"cursor left on top of a full screen", "true",
         "seq -f 'linha-%g' 1 60; printf '\\033[H'; kill -9 $$", false, 0},
        {"died on the alternate screen", "echo antes-da-tela-alternativa",
         "printf '\\033[?1049h'; seq -f 'alternativa-%g' 1 5; kill -9 $$", true, 0},
        {"full history", "true", "seq -f 'linha-%g' 1 12000; exit", false, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeSession(shellPath());
        session->start();
        ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
        ASSERT_TRUE(run(*session, QString::fromUtf8(c.before)));
        // The prompt line the ending is typed on changes; the lines above it may not.
        QStringList before = linesWithText(viewText(*session));
        before.removeLast();
        ASSERT_TRUE(session->submit(QString::fromUtf8(c.ending)));
        ASSERT_TRUE(waitUntil([&] { return !session->isRunning(); }, kShellTimeoutMs)) << viewText(*session).toStdString();
        if (!c.beforeEnding)
            before = linesWithText(viewText(*session));

        session->restart();
        ASSERT_TRUE(waitForPrompt(*session)) << viewText(*session).toStdString();
        expectEarlierLinesAboveMark(before, viewText(*session), c.mayDrop);
        EXPECT_FALSE(viewText(*session).contains(QStringLiteral("alternativa-1")));
        session->terminate();
    }
}

// At a prompt the input bar stands in for the shell's prompt line: find and
// select all leave it out, with the empty rows below it.
TEST_P(IntegratedSession, FindAndSelectAllLeaveOutThePromptUnderTheInputBar)
{
    auto session = makeSession(shellPath());
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
    ASSERT_TRUE(run(*session, QStringLiteral("PS1='agulha> '")));
    ASSERT_TRUE(run(*session, QStringLiteral("echo agulha-fim")));
    const QStringList lines = linesWithText(viewText(*session));
    ASSERT_EQ(lines.back(), QStringLiteral("agulha>")) << lines.join(u'\n').toStdString();

    OVIXTerminalView &view = *session->terminalView();
    view.findText(QStringLiteral("agulha"));
    EXPECT_EQ(view.findMatchCount(), lines.mid(0, lines.size() - 1).join(u'\n').count(QStringLiteral("agulha")));
    view.selectAll();
    EXPECT_TRUE(view.selectedText().endsWith(QStringLiteral("\nagulha-fim"))) << view.selectedText().toStdString();
    session->terminate();
}

// `read -s` turns echo off in canonical mode: once the secret check runs, the
// keyboard belongs to the program until the answer is given.
// Copying a block's output gives exactly that command's output, also after
// the block has scrolled up into the history.
TEST_P(IntegratedSession, BlockTextIsTheCommandsOwnOutput)
{
    auto session = makeSession(shellPath());
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
    ASSERT_TRUE(run(*session, QStringLiteral("printf 'alpha  \\nbeta\\n'")));
    // The finished block of the command (a new prompting block follows it).
    auto finishedBlock = [&]() -> std::optional<std::uint64_t> {
        for (const Block &block : session->blocks()) {
            if (block.isFinished() && block.command)
                return block.id;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return finishedBlock().has_value(); }, kShellTimeoutMs));
    const std::uint64_t id = *finishedBlock();
    const auto output = session->blockText(id, false);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->text, QStringLiteral("alpha\nbeta"));
    EXPECT_FALSE(output->isPartial);
    const auto whole = session->blockText(id, true);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->text.contains(QStringLiteral("printf")));
    EXPECT_TRUE(whole->text.endsWith(QStringLiteral("alpha\nbeta")));

    // Scroll it far up; its rows follow it.
    ASSERT_TRUE(run(*session, QStringLiteral("seq 1 200")));
    const auto later = session->blockText(id, false);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->text, QStringLiteral("alpha\nbeta"));
}

TEST_P(IntegratedSession, SecretPromptMovesTheKeyboardToTheProgram)
{
    auto session = makeSession(shellPath());
    int secretBegan = 0;
    session->onSecretAnswerBegan = [&] { ++secretBegan; };
    session->start();
    ASSERT_TRUE(waitForPrompt(*session));

    ASSERT_TRUE(session->submit(QStringLiteral("read -s answer")));
    EXPECT_EQ(session->presentation(), TerminalPresentation::foreground);
    ASSERT_TRUE(waitUntil([&] { return session->isEchoOff(); }, kShellTimeoutMs));
    m_clock.advance(300ms);
    // The shell may turn echo off before the session has read its report of
    // the command's start, which checks again.
    ASSERT_TRUE(waitUntil([&] { return session->awaitsSecretAnswer(); }, kShellTimeoutMs));
    EXPECT_EQ(session->inputMode(), TerminalInputMode::program(TerminalInputMode::ProgramReason::secretPrompt));
    EXPECT_EQ(secretBegan, 1);
    EXPECT_TRUE(session->terminalView()->isUserInputEnabled());

    const std::size_t before = m_records.size();
    ASSERT_TRUE(session->sendLine(QStringLiteral("hunter2")));
    m_clock.advance(100ms); // pays a carriage return owed to a bracketed paste
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs));
    EXPECT_EQ(m_records.back().command, QStringLiteral("read -s answer"));
    EXPECT_EQ(m_records.back().exitCode, 0);
    EXPECT_FALSE(session->awaitsSecretAnswer());
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    EXPECT_FALSE(session->terminalView()->isUserInputEnabled());
    session->terminate();
}

// A full-screen program takes the keyboard on the alternate screen and gives
// it back when it leaves.
TEST_P(IntegratedSession, AlternateScreenProgramTakesTheKeyboard)
{
    ASSERT_TRUE(QFile(homePath(QStringLiteral("page.txt"))).open(QIODevice::WriteOnly));
    auto session = makeSession(shellPath());
    session->start();
    ASSERT_TRUE(waitForPrompt(*session));

    ASSERT_TRUE(session->submit(QStringLiteral("less page.txt")));
    ASSERT_TRUE(waitUntil([&] { return session->isAlternateScreenActive(); }, kShellTimeoutMs));
    EXPECT_EQ(session->inputMode(), TerminalInputMode::program(TerminalInputMode::ProgramReason::alternateScreen));
    EXPECT_FALSE(session->isEchoOff()) << "a full-screen program is not a secret prompt";
    EXPECT_TRUE(session->sendComposerControl('q'));
    ASSERT_TRUE(waitUntil([&] { return !session->isAlternateScreenActive(); }, kShellTimeoutMs));
    ASSERT_TRUE(waitForPrompt(*session));
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    session->terminate();
}

// Ctrl-D from the input bar: it ends what reads the terminal, at the prompt
// the shell itself, and once nothing runs it writes nothing.
TEST_P(IntegratedSession, EndOfInputEndsTheProgramThenTheShell)
{
    auto session = makeSession(shellPath());
    session->start();
    ASSERT_TRUE(waitForPrompt(*session));

    const std::size_t before = m_records.size();
    // The marker is printed once the line editor gave the terminal back: a
    // Ctrl-D sent earlier would reach cat as a plain character.
    ASSERT_TRUE(session->submit(QStringLiteral("echo re''ady; cat")));
    ASSERT_TRUE(waitUntil([&] { return viewText(*session).contains(QStringLiteral("\nready")); }, kShellTimeoutMs));
    session->sendEOF();
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs)) << viewText(*session).toStdString();
    EXPECT_EQ(m_records.back().command, QStringLiteral("echo re''ady; cat"));
    EXPECT_EQ(m_records.back().exitCode, 0);
    ASSERT_TRUE(waitForPrompt(*session));

    session->sendEOF();
    ASSERT_TRUE(waitUntil([&] { return !session->isRunning(); }, kShellTimeoutMs)) << viewText(*session).toStdString();
    EXPECT_EQ(session->exitCode(), 0);
    session->sendEOF();
    EXPECT_FALSE(session->isRunning());
    session->terminate();
}

INSTANTIATE_TEST_SUITE_P(Shells, IntegratedSession, ::testing::Values("zsh", "bash"));

// A bash started inside zsh is one long command of the outer shell: it takes
// the keyboard after the long-running delay, and leaving it hands over its
// record at zsh's next prompt.
TEST_F(SessionEnvironment, NestedBashInsideZsh)
{
    auto session = makeSession(QStringLiteral("/usr/bin/zsh"));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session));
    const QString nonce = session->localNonce();

    ASSERT_TRUE(session->submit(QStringLiteral("bash --norc --noprofile")));
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer()) << "before the long-running delay";
    m_clock.advance(300ms);
    EXPECT_EQ(session->inputMode(), TerminalInputMode::program(TerminalInputMode::ProgramReason::foregroundCommand));
    EXPECT_EQ(submitError(*session, QStringLiteral("true")), TerminalSessionError::notAtPrompt);

    ASSERT_TRUE(session->sendLine(QStringLiteral("exit 4")));
    m_clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return !m_records.empty(); }, kShellTimeoutMs));
    EXPECT_EQ(m_records.back().command, QStringLiteral("bash --norc --noprofile"));
    EXPECT_EQ(m_records.back().exitCode, 4);
    EXPECT_EQ(session->presentation(), TerminalPresentation::prompt);
    EXPECT_EQ(session->inputMode(), TerminalInputMode::composer());
    EXPECT_EQ(session->localNonce(), nonce);
    session->terminate();
}

TEST(CommandInputTest, ValidatesSizeAndControlCharacters)
{
    const QString accent = QString(QChar(0x00e9));
    struct Case {
        QString text;
        std::optional<TerminalSessionError> error;
    };
    const Case cases[] = {
        {QString(65536, QLatin1Char('a')), std::nullopt},
        {QString(65537, QLatin1Char('a')), TerminalSessionError::oversizedCommand},
        {QString(65534, QLatin1Char('a')) + accent, std::nullopt},
        {QString(65535, QLatin1Char('a')) + accent, TerminalSessionError::oversizedCommand},
        {QStringLiteral("printf 'a\tb'\nls\r"), std::nullopt},
        {QStringLiteral("echo a\tb\nc"), std::nullopt},
        {QStringLiteral("\x1b[A"), TerminalSessionError::invalidCommand},
        {QStringLiteral("echo \x07"), TerminalSessionError::invalidCommand},
        {QStringLiteral("echo\x7f"), TerminalSessionError::invalidCommand},
        {QStringLiteral("eco \u0085 \u00a0"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const auto result = CommandInput::validate(c.text);
        if (c.error)
            EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.error);
        else
            EXPECT_TRUE(result);
    }
}

// A user's rc that turns on nounset (zsh) or set -u (bash) before the
// integration loads: the hooks read no variable without a default, so the
// shell integrates and no prompt prints an error.
TEST_F(SessionEnvironment, StrictUnsetVariablesStillIntegrate)
{
    // Outside test mode the shells read the fixture HOME's own start-up files.
    m_environment.set("OVIX_TEST_MODE", "0");
    struct Case {
        const char *shell;
        const char *startupFile;
        const char *setting;
    } cases[] = {
        {"/usr/bin/zsh", ".zshrc", "setopt nounset\n"},
        {"/usr/bin/bash", ".bash_profile", "set -u\n"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.shell);
        QFile startup(homePath(QString::fromLatin1(row.startupFile)));
        ASSERT_TRUE(startup.open(QIODevice::WriteOnly));
        startup.write(row.setting);
        startup.close();
        auto session = makeSession(QString::fromLatin1(row.shell));
        session->start();
        ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString() << "\n"
                                             << viewText(*session).toStdString();
        const auto record = run(*session, QStringLiteral("echo strict-$((6*7))"));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->exitCode, 0);
        ASSERT_TRUE(run(*session, QStringLiteral("echo again")));
        const QString text = viewText(*session);
        EXPECT_TRUE(text.contains(QStringLiteral("strict-42")));
        EXPECT_FALSE(text.contains(QStringLiteral("parameter not set"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("unbound variable"))) << text.toStdString();
        session->terminate();
    }
}

// Lines the DEBUG trap never sees as the user's: a subshell, and a command
// equal to an entry of PROMPT_COMMAND. Each still gives its command, its
// status and its block.
TEST_F(SessionEnvironment, BashReportsSubshellsAndPromptCommands)
{
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
    ASSERT_TRUE(run(*session, QStringLiteral("PROMPT_COMMAND+=('history -a')")));
    struct Case {
        const char *command;
        std::int32_t exitCode;
    } cases[] = {
        {"(exit 3)", 3},
        {"(cd / && false)", 1},
        {"history -a", 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.command);
        const QString command = QString::fromLatin1(row.command);
        const auto record = run(*session, command);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->command, command);
        EXPECT_EQ(record->exitCode, row.exitCode);
        const auto block = std::find_if(session->blocks().rbegin(), session->blocks().rend(),
                                        [](const Block &block) { return block.isFinished() && block.command; });
        ASSERT_NE(block, session->blocks().rend());
        EXPECT_EQ(block->command, command);
        EXPECT_EQ(block->exitStatus(), row.exitCode);
    }
    EXPECT_FALSE(viewText(*session).contains(QStringLiteral("__ovix"))) << "PS0 prints nothing of its own";
    session->terminate();
}

// zsh's line editor reads pastes bracketed: a line sent to it is typed as a
// paste and its Return follows only when the clock has moved on.
TEST_F(SessionEnvironment, BracketedLineOwesItsReturn)
{
    auto session = makeSession(QStringLiteral("/usr/bin/zsh"));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session));
    ASSERT_TRUE(waitUntil([&] { return session->terminalView()->inputModes().bracketedPaste; }, kShellTimeoutMs));

    ASSERT_TRUE(session->sendLine(QStringLiteral("echo owed-one")));
    ASSERT_TRUE(waitUntil([&] { return viewText(*session).contains(QStringLiteral("echo owed-one")); },
                          kShellTimeoutMs));
    EXPECT_TRUE(m_records.empty()) << "no Return yet";
    m_clock.advance(60ms);
    ASSERT_TRUE(waitUntil([&] { return m_records.size() == 1; }, kShellTimeoutMs));
    EXPECT_EQ(m_records[0].command, QStringLiteral("echo owed-one"));
    EXPECT_EQ(m_records[0].exitCode, 0);

    // A second line within the delay pays the first one's Return first.
    ASSERT_TRUE(waitUntil([&] { return session->terminalView()->inputModes().bracketedPaste; }, kShellTimeoutMs));
    ASSERT_TRUE(session->sendLine(QStringLiteral("echo owed-two")));
    ASSERT_TRUE(waitUntil(
        [&] { return m_records.size() == 1 && viewText(*session).contains(QStringLiteral("echo owed-two")); },
        kShellTimeoutMs));
    ASSERT_TRUE(session->sendLine(QStringLiteral("echo owed-three")));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() == 2; }, kShellTimeoutMs));
    EXPECT_EQ(m_records[1].command, QStringLiteral("echo owed-two"));
    m_clock.advance(60ms);
    ASSERT_TRUE(waitUntil([&] { return m_records.size() == 3; }, kShellTimeoutMs));
    EXPECT_EQ(m_records[2].command, QStringLiteral("echo owed-three"));

    // A line of the session's own (the activation's prelude) carries its
    // Return in the same write: zsh runs it while the clock stands still.
    ASSERT_TRUE(waitUntil([&] { return session->terminalView()->inputModes().bracketedPaste; }, kShellTimeoutMs));
    session->enableShellIntegration();
    EXPECT_EQ(session->presentation(), TerminalPresentation::raw);
    EXPECT_TRUE(waitUntil([&] { return session->presentation() == TerminalPresentation::foreground; },
                          kShellTimeoutMs))
        << "the prelude was not run";
    session->terminate();
}

// Without a running shell every refusal is the same, whatever the text, and a
// tab closed before it started never starts.
TEST_F(SessionEnvironment, NeverStartedSessionRefusesAndTerminates)
{
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    EXPECT_EQ(session->presentation(), TerminalPresentation::starting);
    EXPECT_EQ(session->host(), QStringLiteral("local"));
    EXPECT_EQ(session->workingDirectory(), homePath());
    EXPECT_TRUE(session->isLocalContext());
    EXPECT_EQ(session->fontSize(), 13);

    for (const QString &text : {QStringLiteral("ls"), QStringLiteral("\x1b"), QString(70000, QLatin1Char('x'))}) {
        EXPECT_EQ(submitError(*session, text), TerminalSessionError::notRunning);
        const auto line = session->sendLine(text);
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error(), TerminalSessionError::notRunning);
    }
    EXPECT_FALSE(session->sendComposerControl(0x03));
    EXPECT_FALSE(session->focusTerminalByUser());
    EXPECT_FALSE(session->sendImagePaste());
    ASSERT_TRUE(session->imagePaste().has_value());
    EXPECT_EQ(*session->imagePaste(), (ImagePasteEvent{1, false}));

    int presentationChanges = 0;
    QObject::connect(session.get(), &TerminalSession::presentationChanged, [&] { ++presentationChanges; });
    session->terminate();
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Sessão encerrada"));
    EXPECT_FALSE(session->exitCode().has_value());
    EXPECT_EQ(session->presentation(), TerminalPresentation::exited);
    EXPECT_EQ(presentationChanges, 1);
    session->start();
    session->restart();
    EXPECT_FALSE(session->isRunning());
    EXPECT_FALSE(session->canRestart());
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Sessão encerrada"));
}

ShellEvent report(const QString &nonce, ShellEvent::Kind kind, std::optional<std::uint64_t> promptID = std::nullopt)
{
    return ShellEvent{nonce, std::move(kind), promptID, std::nullopt};
}

// The session's own reading of report sequences, without a child: which
// reports count, and when a record is handed over.
TEST_F(SessionEnvironment, ReportsAreFilteredAndRecordsHandedOverAtThePrompt)
{
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    const QString local = session->localNonce();
    const QString stranger = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    int prompts = 0;
    session->onPrompt = [&] { ++prompts; };
    const ShellEvent::Prompt atHome{homePath(), QStringLiteral("local"), QStringLiteral("bash")};
    const ShellEvent::Prompt atTmp{QStringLiteral("/tmp"), QStringLiteral("local"), QStringLiteral("bash")};

    session->receive({report(stranger, atTmp, 1)});
    EXPECT_EQ(prompts, 0) << "unknown nonce";
    session->receive({report(local, atHome, 7)});
    session->receive({report(local, atTmp, 7)});
    EXPECT_EQ(prompts, 1) << "a repeated prompt id is stale";
    EXPECT_EQ(session->workingDirectory(), homePath());
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("bash integrado · local"));

    // Typed straight into the terminal: the record comes from the reports.
    session->receive({report(local, ShellEvent::Began{QStringLiteral("make"), homePath(), QStringLiteral("local")}),
                      report(local, ShellEvent::Completed{2})});
    EXPECT_TRUE(m_records.empty()) << "handed over only at the next prompt";
    session->receive({report(local, atTmp, 8)});
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].command, QStringLiteral("make"));
    EXPECT_EQ(m_records[0].exitCode, 2);
    EXPECT_EQ(m_records[0].directory, homePath());
    session->receive({report(local, atTmp, 9)});
    EXPECT_EQ(m_records.size(), 1u) << "exactly once";

    // A completion without a start has no record; so has a blank line.
    session->receive({report(local, ShellEvent::Completed{0}), report(local, atTmp, 10)});
    session->receive({report(local, ShellEvent::Began{QStringLiteral("  "), homePath(), QString()}),
                      report(local, ShellEvent::Completed{0}), report(local, atTmp, 11)});
    EXPECT_EQ(m_records.size(), 1u);

    session->receive({report(local, ShellEvent::SecondaryPrompt{})});
    EXPECT_EQ(session->presentation(), TerminalPresentation::raw);
    EXPECT_EQ(session->integrationStatus(),
              QStringLiteral("O shell aguarda continuação; conclua ou cancele no terminal."));
    session->receive({report(local, ShellEvent::Unsupported{QStringLiteral("Sem integração aqui.")})});
    EXPECT_EQ(session->integrationStatus(), QStringLiteral("Sem integração aqui."));
    EXPECT_EQ(session->presentation(), TerminalPresentation::raw);

    session->terminate();
    session->receive({report(local, atHome, 20)});
    EXPECT_EQ(session->presentation(), TerminalPresentation::exited) << "nothing is heard after the end";
}

TEST_F(SessionEnvironment, FontSizeStaysWithinBounds)
{
    struct Case {
        double profileSize;
        double step;
        double expected;
    };
    const Case cases[] = {{40, 0, 28}, {4, 0, 10}, {13, 100, 28}, {13, -100, 10}, {13, 2, 15}};
    for (const Case &c : cases) {
        Profile profile = localProfile(QStringLiteral("/usr/bin/bash"), homePath());
        profile.fontSize = c.profileSize;
        TerminalSession session(QUuid::createUuid(), profile);
        int changes = 0;
        QObject::connect(&session, &TerminalSession::fontSizeChanged, [&] { ++changes; });
        session.adjustFontSize(c.step);
        EXPECT_EQ(session.fontSize(), c.expected);
        EXPECT_EQ(changes, session.fontSize() == std::clamp(c.profileSize, 10.0, 28.0) ? 0 : 1);
    }
}

} // namespace
