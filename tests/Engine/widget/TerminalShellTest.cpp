/*
 * Runs bash or zsh on a pseudo-terminal against a real TerminalWidget to check two things: how
 * pasted and typed control bytes reach the shell, and how colour escape sequences change what is
 * painted. ShellLink joins the two sides: the process's output is fed into the widget, and
 * whatever the widget sends is written to the process. ShellTerminal takes the set of control
 * bytes to quote when pasting from that same process. The shell runs on its own, so every check
 * polls the screen text or the terminal's ICANON flag rather than sleeping. Each test waits for
 * the "ovix-ready>" prompt before typing.
 */
#include "WidgetTestSupport.h"

#include "Engine/LocalProcess.h"

#include "support/PtyShell.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

// A terminal view that asks its child which bytes are control characters,
// as a session's view does: the built-in guess names ^V, but line editors
// switch literal-next off, so only the child's settings tell quoting from
// dropping.
class ShellTerminal : public TerminalWidget
{
public:
    using TerminalWidget::TerminalWidget;
    // Must be set before any paste, because controlBytesForPaste dereferences it unchecked;
    // ShellLink's constructor sets it.
    LocalProcess *process = nullptr;

protected:
    QByteArray controlBytesForPaste() const override
    {
        // An empty optional from the process falls back to the widget's built-in guess.
        return process->controlBytesForPaste().value_or(TerminalWidget::controlBytesForPaste());
    }
};

// Wires a real shell to the widget: output fed from the reading thread,
// everything the widget sends written to the shell.
class ShellLink : public LocalProcessDelegate, public TerminalDelegate
{
public:
    // Members are initialised in declaration order, so m_terminal is bound before process is built
    // with this as its delegate, and process is destroyed first.
    explicit ShellLink(ShellTerminal &terminal) : m_terminal(terminal), process(this, &terminal)
    {
        terminal.process = &process;
        terminal.setDelegate(this);
    }
    void processOutput(const char *data, std::size_t length) override { m_terminal.feed(data, length); }
    void processTerminated(std::optional<int>) override {}
    WindowSize processWindowSize() override
    {
        // Reports the widget's grid as rows and columns, with both pixel sizes left at zero.
        return {std::uint16_t(m_terminal.rows()), std::uint16_t(m_terminal.columns()), 0, 0};
    }
    void send(const QByteArray &bytes) override { process.write(bytes); }

private:
    ShellTerminal &m_terminal;

public:
    LocalProcess process;
};

// Polls until some visible row, read from screenTopLine across all columns, equals wanted exactly;
// a row such as "echo READY" does not count as "READY".
bool showsLine(TerminalWidget &terminal, const QString &wanted)
{
    return ovix::test::waitUntil([&] {
        return terminal.emulator().read([&](const ScreenReader &s) {
            for (int row = 0; row < s.rows(); ++row) {
                const std::uint64_t line = s.screenTopLine() + std::uint64_t(row);
                if (s.text({line, 0}, {line, s.columns()}) == wanted)
                    return true;
            }
            return false;
        });
    });
}

// A line editor switches ICANON off while it reads a command, and a foreground cat leaves it on,
// so the flag tells which of them holds the terminal. Unreadable attributes count as not yet.
bool waitForCanonicalMode(LocalProcess &process, bool canonical)
{
    return ovix::test::waitUntil([&] {
        const std::optional<termios> attributes = process.terminalAttributes();
        return attributes && bool(attributes->c_lflag & ICANON) == canonical;
    });
}

// Parameterised by shell kind; the suite is instantiated below for both bash and zsh.
class TerminalShell : public ::testing::TestWithParam<ovix::test::ShellKind>
{
};

// Pasted control bytes must neither interrupt the shell's line editor nor a
// program reading lines, and typed Ctrl+C still must.
TEST_P(TerminalShell, PastedControlBytesStayTextWhileTypedOnesAct)
{
    const bool bash = GetParam() == ovix::test::ShellKind::Bash;
    QTemporaryDir home;
    ShellTerminal terminal(testFont());
    terminal.resize(800, 300);
    terminal.show();
    ShellLink link(terminal);
    // start returns an optional error, so an empty one means the shell is running.
    ASSERT_FALSE(link.process.start(ovix::test::PtyShell::request(GetParam(), home.path())).has_value());
    ASSERT_TRUE(ovix::test::waitUntil([&] { return terminal.emulator().read([](const ScreenReader &s) {
        return s.text({s.screenTopLine(), 0}, {s.screenTopLine(), s.columns()}).startsWith(u"ovix-ready>");
    }); }));

    // Bracketed paste is switched off so that pasted bytes arrive as plain input, and only the
    // quoting taken from the child protects ^C.
    terminal.sendText(bash ? QStringLiteral("bind 'set enable-bracketed-paste off'; echo READY\r")
                           : QStringLiteral("unset zle_bracketed_paste; echo READY\r"));
    ASSERT_TRUE(showsLine(terminal, QStringLiteral("READY")));
    // The shell's editor is reading again once canonical mode is off.
    ASSERT_TRUE(waitForCanonicalMode(link.process, false));

    // If the pasted ^C reached the editor unquoted it would abort the line, echo would never run,
    // and no row would read AB.
    terminal.paste(QStringLiteral("echo A\x03" "B\n"));
    EXPECT_TRUE(showsLine(terminal, QStringLiteral("AB")));

    terminal.sendText(QStringLiteral("cat\r"));
    // cat now holds the terminal in canonical mode, where the terminal's own settings decide which
    // bytes raise signals.
    ASSERT_TRUE(waitForCanonicalMode(link.process, true));
    terminal.paste(QStringLiteral("x\x03y\n"));
    EXPECT_TRUE(showsLine(terminal, QStringLiteral("xy"))) << "cat got the line, ^C included";

    // A key event goes through key handling rather than paste, so this ^C is sent unquoted and
    // must interrupt cat.
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QCoreApplication::sendEvent(&terminal, &ctrlC);
    ASSERT_TRUE(waitForCanonicalMode(link.process, false)) << "the typed ^C ended cat";
    terminal.sendText(QStringLiteral("echo DONE\r"));
    EXPECT_TRUE(showsLine(terminal, QStringLiteral("DONE")));
}

// A program run from bash changes a palette entry and the background (OSC 4
// and 11); the window shows them, and OSC 104 and 111 bring the theme's back.
TEST(TerminalShellColours, ProgramsColoursShowAndResetToTheTheme)
{
    QTemporaryDir home;
    ShellTerminal terminal(testFont());
    terminal.resize(800, 300);
    terminal.show();
    ShellLink link(terminal);
    ASSERT_FALSE(link.process.start(ovix::test::PtyShell::request(ovix::test::ShellKind::Bash, home.path())).has_value());
    ASSERT_TRUE(ovix::test::waitUntil([&] { return terminal.emulator().read([](const ScreenReader &s) {
        return s.text({s.screenTopLine(), 0}, {s.screenTopLine(), s.columns()}).startsWith(u"ovix-ready>");
    }); }));
    // The theme colours are taken before any program changes them, so the reset can be compared
    // against them.
    const TerminalPalette theme = terminal.colors();
    const QSize cell = terminal.cellSize();
    // These are logical points at cell centres; column 30 lies past anything the printf writes on
    // row 0.
    const QPoint painted(cell.width() / 2, cell.height() / 2); // row 0, column 0
    const QPoint empty(cell.width() * 30 + cell.width() / 2, cell.height() / 2);

    // Clears and homes, sets palette entry 1 (OSC 4, BEL-terminated) and the background (OSC 11,
    // ESC-backslash-terminated), then paints two spaces at the top left with background index 1
    // (SGR 41).
    terminal.sendText(QStringLiteral("printf '\\033[H\\033[2J\\033]4;1;rgb:12/34/56\\007\\033]11;#203040\\033\\\\"
                                     "\\033[41m  \\033[0m\\nSET\\n'\r"));
    ASSERT_TRUE(showsLine(terminal, QStringLiteral("SET")));
    // The two spaces use palette entry 1, so they show the new colour 12/34/56.
    EXPECT_EQ(pixelAt(terminal, painted).rgb(), QColor(0x12, 0x34, 0x56).rgb());
    EXPECT_EQ(pixelAt(terminal, empty).rgb(), QColor(0x20, 0x30, 0x40).rgb());

    // OSC 104;1 resets only entry 1, and OSC 111 resets the background.
    terminal.sendText(QStringLiteral("printf '\\033]104;1\\007\\033]111\\007RESET\\n'\r"));
    ASSERT_TRUE(showsLine(terminal, QStringLiteral("RESET")));
    EXPECT_EQ(pixelAt(terminal, painted).rgb(), theme.indexed(1).rgb());
    EXPECT_EQ(pixelAt(terminal, empty).rgb(), theme.background.rgb());
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalShell,
                         ::testing::Values(ovix::test::ShellKind::Bash, ovix::test::ShellKind::Zsh),
                         [](const auto &info) {
                             // Gives each instantiation a readable name suffix.
                             return info.param == ovix::test::ShellKind::Bash ? "Bash" : "Zsh";
                         });

} // namespace
} // namespace ovix::engine::test
