/*
 * Tests the rules that decide who holds the keyboard in a terminal tab: the table that maps
 * session signals to composer or program mode, the effects of each mode on the view, the
 * secret-answer decision and its echo test, image-paste numbering, the long-running check and
 * font-size clamping. Most tests are tables whose rows run in a loop under SCOPED_TRACE, so a
 * failing row names itself. The echo test judges attributes that a real pseudo-terminal pair,
 * opened by PtyPair, accepted. A parameterised test drives real bash and zsh through PtyShell to
 * show that `read -s` counts as a secret prompt while the line editor and `cat` do not.
 */
#include "Terminal/TerminalInputMode.h"

#include "support/EventLoop.h"
#include "support/PtyShell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <ostream>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace ovix {
// Lets gtest print a mode by its name in failure messages instead of raw bytes; it has to live in
// namespace ovix so argument-dependent lookup finds it.
static void PrintTo(const TerminalInputMode &mode, std::ostream *out)
{
    *out << mode.name().toStdString();
}
} // namespace ovix

using namespace ovix;
using Reason = TerminalInputMode::ProgramReason;

namespace {

// Signals written as letters, so each row of the table reads at a glance:
// R running, P at prompt, S awaits a secret answer, A alternate screen,
// L long-running command, I awaiting automatic integration, U user focused.
TerminalInputSignals signalsOf(const char *letters)
{
    // Every signal starts false, so the empty string "" yields signals with nothing claimed.
    TerminalInputSignals s;
    for (const char *c = letters; *c; ++c) {
        switch (*c) {
        case 'R': s.isRunning = true; break;
        case 'P': s.isAtPrompt = true; break;
        case 'S': s.awaitsSecretAnswer = true; break;
        case 'A': s.isAlternateScreenActive = true; break;
        case 'L': s.longRunningCommand = true; break;
        case 'I': s.isAwaitingAutoIntegration = true; break;
        case 'U': s.userFocusedTerminal = true; break;
        // An unknown letter fails the test rather than being skipped, so a misspelt row cannot
        // quietly test fewer signals than it lists.
        default: ADD_FAILURE() << "unknown signal letter " << *c;
        }
    }
    return s;
}

// The one composer value that every row expecting the input bar compares against.
const TerminalInputMode kComposer = TerminalInputMode::composer();
TerminalInputMode program(Reason reason)
{
    return TerminalInputMode::program(reason);
}

// One line of the mode table: the signal letters fed to signalsOf and the mode they must produce.
struct ModeRow {
    const char *flags;
    TerminalInputMode expected;
};

TEST(TerminalInputModeTest, modeTableFirstMatchingRowWins)
{
    const ModeRow rows[] = {
        // Nothing runs: the input bar, whatever else is claimed.
        {"", kComposer},
        {"PSALIU", kComposer},
        // Each row alone.
        {"R", kComposer},
        {"RS", program(Reason::secretPrompt)},
        {"RP", kComposer},
        {"RA", program(Reason::alternateScreen)},
        {"RL", program(Reason::foregroundCommand)},
        {"RI", program(Reason::awaitingRemotePrompt)},
        {"RU", program(Reason::userFocusedTerminal)},
        // Each row against every row below it.
        {"RSPALIU", program(Reason::secretPrompt)},
        {"RPALIU", kComposer},
        {"RALIU", program(Reason::alternateScreen)},
        {"RLIU", program(Reason::foregroundCommand)},
        {"RIU", program(Reason::awaitingRemotePrompt)},
        // A secret question at a prompt still takes the keys; the prompt
        // still beats every program reason below it.
        {"RPS", program(Reason::secretPrompt)},
        {"RPA", kComposer},
        {"RPL", kComposer},
        {"RPI", kComposer},
        {"RPU", kComposer},
        // Rows further apart.
        {"RSU", program(Reason::secretPrompt)},
        {"RAU", program(Reason::alternateScreen)},
        {"RLU", program(Reason::foregroundCommand)},
        {"RAI", program(Reason::alternateScreen)},
    };
    for (const ModeRow &row : rows) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(signalsOf(row.flags).mode(), row.expected);
    }
}

// A default-constructed mode equals the composer, and two program modes compare equal exactly when
// their reasons match, checked over all 5 x 5 pairs.
TEST(TerminalInputModeTest, modesAreEqualOnlyWithTheSameReason)
{
    EXPECT_EQ(TerminalInputMode(), kComposer);
    EXPECT_FALSE(kComposer.isProgram());
    EXPECT_EQ(kComposer.programReason(), std::nullopt);
    // Pinning the count makes a sixth reason fail here until this test and the mode table above
    // account for it.
    ASSERT_EQ(allProgramReasons().size(), 5u);
    for (const Reason a : allProgramReasons()) {
        SCOPED_TRACE(programReasonName(a));
        EXPECT_TRUE(program(a).isProgram());
        EXPECT_EQ(program(a).programReason(), a);
        EXPECT_NE(program(a), kComposer);
        for (const Reason b : allProgramReasons())
            EXPECT_EQ(program(a) == program(b), a == b);
    }
    // name() wraps the reason's name in "program(...)"; the composer is named plainly.
    EXPECT_EQ(program(Reason::secretPrompt).name(), QStringLiteral("program(secretPrompt)"));
    EXPECT_EQ(kComposer.name(), QStringLiteral("composer"));
}

TEST(TerminalInputModeTest, effectsOnTheView)
{
    struct Row {
        const char *what;
        TerminalInputMode mode;
        TerminalPresentation presentation;
        bool wasProgramMode;
        InputModeEffects expected; // userInput, composerActive, caretHidden, restoresUserCursor
    };
    // Traced rows: the composer is shown only at a prompt, not while starting; the user's cursor
    // is restored only when program mode was active before; a secret prompt at a prompt gives the
    // keys to the program while keeping the composer visible.
    const Row rows[] = {
        {"composer at a prompt", kComposer, TerminalPresentation::prompt, false, {false, true, true, false}},
        {"composer while starting", kComposer, TerminalPresentation::starting, false, {false, false, true, false}},
        {"back to composer", kComposer, TerminalPresentation::prompt, true, {false, true, true, true}},
        {"program stays", program(Reason::alternateScreen), TerminalPresentation::foreground, true,
         {true, false, false, false}},
        {"secret at a prompt", program(Reason::secretPrompt), TerminalPresentation::prompt, false,
         {true, true, false, false}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(inputModeEffects(row.mode, row.presentation, row.wasProgramMode), row.expected);
    }
}

// A stopped program never takes input; a running one takes it in every presentation except prompt.
TEST(TerminalInputModeTest, onlyARunningProgramAwayFromThePromptTakesInput)
{
    for (const TerminalPresentation p : allTerminalPresentations()) {
        SCOPED_TRACE(presentationName(p));
        EXPECT_FALSE(programCanTakeInput(false, p));
        EXPECT_EQ(programCanTakeInput(true, p), p != TerminalPresentation::prompt);
    }
}

// Starting from an empty optional, ids go 1, 2, 3, 4, one per paste, whatever the delivered flag;
// each event keeps its own flag.
TEST(TerminalInputModeTest, imagePastesCountUpFromOne)
{
    std::optional<ImagePasteEvent> last;
    const bool delivered[] = {false, true, true, false};
    std::uint64_t expectedId = 1;
    for (const bool d : delivered) {
        last = ImagePasteEvent::following(last, d);
        EXPECT_EQ(*last, (ImagePasteEvent{expectedId++, d}));
    }
    // Pins the byte sent for an image paste, so any change to it shows up here.
    EXPECT_EQ(kImagePasteByte, '\x16');
}

// True only when the first flag is set, the third is clear and the presentation is foreground; any
// other presentation, or either flag flipped, gives false.
TEST(TerminalInputModeTest, longRunningOnlyForAForegroundCommandThatOpensNoShell)
{
    for (const TerminalPresentation p : allTerminalPresentations()) {
        SCOPED_TRACE(presentationName(p));
        const bool foreground = p == TerminalPresentation::foreground;
        EXPECT_EQ(longRunningStillApplies(true, p, false), foreground);
        EXPECT_FALSE(longRunningStillApplies(true, p, true));
        EXPECT_FALSE(longRunningStillApplies(false, p, false));
    }
    // The session tests advance their manual clock by 300 ms to get past these 250 ms delays.
    EXPECT_EQ(kLongRunningCommandDelay, std::chrono::milliseconds(250));
    EXPECT_EQ(kSecretCheckDelay, std::chrono::milliseconds(250));
}

// A pseudo-terminal of our own, so the attributes judged below are ones the
// kernel accepted and reports back through the controlling side, as it does
// for a session's child.
class PtyPair
{
public:
    // If any step fails, m_slave stays -1 and isOpen reports false; the test asserts that before
    // use. O_NOCTTY keeps the pair from becoming the test process's controlling terminal.
    PtyPair()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    // Closes only the descriptors that opened; -1 marks one that did not.
    ~PtyPair()
    {
        if (m_slave >= 0)
            close(m_slave);
        if (m_master >= 0)
            close(m_master);
    }
    // Only the slave is checked: it opens last, so it is valid only if every earlier step
    // succeeded.
    bool isOpen() const { return m_slave >= 0; }

    // Applies `change` to the slave's current settings, then reads them back
    // through the master.
    std::optional<struct termios> apply(const std::function<void(struct termios &)> &change)
    {
        // Starting from the slave's current settings means each change edits what the previous
        // call left, so settings carry over from one row of the test to the next.
        struct termios t {};
        if (tcgetattr(m_slave, &t) != 0)
            return std::nullopt;
        change(t);
        if (tcsetattr(m_slave, TCSANOW, &t) != 0)
            return std::nullopt;
        struct termios read {};
        if (tcgetattr(m_master, &read) != 0)
            return std::nullopt;
        return read;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};

// Echo off counts as a secret answer only while ICANON is set; other local flags (ISIG, ECHONL,
// ECHOE, ECHOK, TOSTOP) do not change the verdict; non-canonical and raw modes never count, and
// missing attributes count as not secret.
TEST(TerminalInputModeTest, echoOffCountsOnlyInCanonicalMode)
{
    struct Row {
        const char *what;
        std::function<void(struct termios &)> change;
        bool secret;
    };
    const Row rows[] = {
        {"cooked line discipline", [](struct termios &t) { t.c_lflag |= ECHO | ICANON; }, false},
        {"echo off (read -s)", [](struct termios &t) { t.c_lflag |= ICANON; t.c_lflag &= ~tcflag_t(ECHO); }, true},
        {"echo off, signals off (getpass)",
         [](struct termios &t) { t.c_lflag |= ICANON; t.c_lflag &= ~tcflag_t(ECHO | ISIG); }, true},
        {"all echo off but newline", [](struct termios &t) {
             t.c_lflag |= ICANON | ECHONL;
             t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK);
         }, true},
        {"echo off, job stop flag on", [](struct termios &t) {
             t.c_lflag |= ICANON | TOSTOP;
             t.c_lflag &= ~tcflag_t(ECHO);
         }, true},
        {"echo on, job stop flag on", [](struct termios &t) { t.c_lflag |= ICANON | ECHO | TOSTOP; }, false},
        {"non-canonical with echo", [](struct termios &t) { t.c_lflag |= ECHO; t.c_lflag &= ~tcflag_t(ICANON); }, false},
        {"non-canonical without echo (line editor, full-screen program)",
         [](struct termios &t) { t.c_lflag &= ~tcflag_t(ECHO | ICANON); }, false},
        {"raw mode", [](struct termios &t) { cfmakeraw(&t); }, false},
    };
    // One pair serves every row, so each row sets or clears the flags its verdict depends on
    // instead of relying on a fresh terminal.
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const auto attributes = pty.apply(row.change);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(isEchoOff(attributes), row.secret);
    }
    EXPECT_FALSE(isEchoOff(std::nullopt));
}

// Rows trace the order of the checks: not running, at a prompt or activation pending gives false
// with no call; an armed question gives true with no call; otherwise echo is asked first, and only
// if echo is on is the last line asked, so "the last line asks" costs one call of each.
TEST(TerminalInputModeTest, secretAnswerDecisionAsksCostlyInputsOnlyWhenNeeded)
{
    struct Row {
        const char *what;
        SecretAnswerSignals inputs; // running, at prompt, activation pending, armed question
        bool echoOff;
        bool asksSecret;
        bool expected;
        int echoCalls;
        int askCalls;
    };
    const Row rows[] = {
        {"not running", {false, false, false, true}, true, true, false, 0, 0},
        {"at a prompt", {true, true, false, true}, true, true, false, 0, 0},
        {"activation pending", {true, false, true, true}, true, true, false, 0, 0},
        {"armed question", {true, false, false, true}, false, false, true, 0, 0},
        {"echo off", {true, false, false, false}, true, false, true, 1, 0},
        {"the last line asks", {true, false, false, false}, false, true, true, 1, 1},
        {"nothing asks", {true, false, false, false}, false, false, false, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        int echoCalls = 0;
        int askCalls = 0;
        // The counting lambdas record how many times each costly input was asked, which the row
        // compares with echoCalls and askCalls.
        const bool awaits = awaitsSecretAnswer(
            row.inputs, [&] { ++echoCalls; return row.echoOff; }, [&] { ++askCalls; return row.asksSecret; });
        EXPECT_EQ(awaits, row.expected);
        EXPECT_EQ(echoCalls, row.echoCalls);
        EXPECT_EQ(askCalls, row.askCalls);
    }
}

// The size is current plus step, kept within 10..28: 27 + 2 stops at 28; a NaN step leaves 13
// unchanged; infinite steps land on the bound of their sign; a NaN size is treated as 10, so NaN +
// 1 gives 11; 0 + 0 gives 10.
TEST(TerminalInputModeTest, fontSizeStaysWithinItsRange)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        double current;
        double step;
        double expected;
    };
    const Row rows[] = {
        {13, 100, 28}, {13, -100, 10}, {13, 0, 13},     {13, 2.5, 15.5}, {28, 1, 28},
        {10, -1, 10},  {27, 2, 28},    {13, kNaN, 13},  {13, kInf, 28},  {13, -kInf, 10},
        {kInf, -kInf, 10}, {0, 0, 10}, {kNaN, 1, 11},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.current << " + " << row.step);
        EXPECT_EQ(adjustedFontSize(row.current, row.step), row.expected);
    }
    // clampedFontSize on its own: values inside the range stay as they are, values outside go to
    // the nearer bound, and NaN goes to 10.
    const std::pair<double, double> clamps[] = {{0, 10}, {12, 12}, {40, 28}, {kNaN, 10}, {-kInf, 10}, {kInf, 28}};
    for (const auto &[size, expected] : clamps)
        EXPECT_EQ(clampedFontSize(size), expected) << size;
}

// A real shell's own use of the terminal: its line editor at the prompt is
// not a secret question, `read -s` is, and a program reading cooked lines
// with echo is not.
class SecretPromptShellTest : public testing::TestWithParam<test::ShellKind>
{
};

// ICANON clearing is the sign that the shell's line editor holds the terminal; the answer typed
// after `read -s` comes back only as its length, 7, and never appears in the output.
TEST_P(SecretPromptShellTest, readSilentlyIsASecretPromptAndTheLineEditorIsNot)
{
    test::PtyShell shell(GetParam());
    ASSERT_TRUE(shell.start());
    engine::LocalProcess &process = shell.process();
    // Yields 0 when the attributes cannot be read.
    const auto lflag = [&] {
        const auto attributes = process.terminalAttributes();
        return attributes ? attributes->c_lflag : tcflag_t(0);
    };

    // The line editor reads keys one by one with its own echo.
    ASSERT_TRUE(test::waitUntil([&] { return (lflag() & ICANON) == 0; }));
    EXPECT_FALSE(isEchoOff(process.terminalAttributes()));

    shell.send("read -s x\n");
    ASSERT_TRUE(test::waitUntil([&] { return isEchoOff(process.terminalAttributes()); }))
        << "lflag " << std::hex << lflag();

    shell.send("hunter2\n");
    const auto answer = shell.run("echo \"len=${#x}\"");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("len=7"));
    EXPECT_FALSE(answer->contains("hunter2"));
    ASSERT_TRUE(test::waitUntil([&] { return (lflag() & ICANON) == 0; }));
    EXPECT_FALSE(isEchoOff(process.terminalAttributes()));

    // `cat` gets the cooked terminal back, echo included.
    shell.send("cat\n");
    // Back in canonical mode means `cat` is reading; the byte sent next ends it so that `true` can
    // run at the following prompt.
    ASSERT_TRUE(test::waitUntil([&] { return (lflag() & ICANON) != 0; }));
    EXPECT_FALSE(isEchoOff(process.terminalAttributes()));
    shell.send("\x04");
    EXPECT_TRUE(shell.run("true"));
}

// Each instantiation is named bash or zsh after its shell.
INSTANTIATE_TEST_SUITE_P(Shells, SecretPromptShellTest, testing::Values(test::ShellKind::Bash, test::ShellKind::Zsh),
                         [](const testing::TestParamInfo<test::ShellKind> &info) {
                             return info.param == test::ShellKind::Bash ? "bash" : "zsh";
                         });

} // namespace
