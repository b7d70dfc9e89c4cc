#include "app/MainWindow.h"

#include "Engine/LocalProcess.h"
#include "Engine/Widget/TerminalWidget.h"

#include "Support/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

namespace ovix::app {

namespace {

QString loginShell()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/bash");
}

QStringList shellEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("OVIX"));
    if (!environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment.toStringList();
}

void applyDarkTheme(engine::TerminalWidget &terminal)
{
    terminal.setBackgroundColor(QColor(0x1b, 0x1e, 0x26));
    terminal.setForegroundColor(QColor(0xd8, 0xde, 0xe9));
    terminal.setCaretColor(QColor(0x88, 0xc0, 0xd0));
    terminal.setSelectionBackgroundColor(QColor(0x3b, 0x48, 0x5e));
    terminal.setAnsiPalette({
        QColor(0x2e, 0x34, 0x40), QColor(0xe0, 0x6c, 0x75), QColor(0x98, 0xc3, 0x79), QColor(0xe5, 0xc0, 0x7b),
        QColor(0x61, 0xaf, 0xef), QColor(0xc6, 0x78, 0xdd), QColor(0x56, 0xb6, 0xc2), QColor(0xd8, 0xde, 0xe9),
        QColor(0x5c, 0x63, 0x70), QColor(0xf0, 0x7f, 0x88), QColor(0xb5, 0xe0, 0x8d), QColor(0xf2, 0xd0, 0x8e),
        QColor(0x7f, 0xc1, 0xff), QColor(0xd7, 0x97, 0xec), QColor(0x7e, 0xd4, 0xde), QColor(0xff, 0xff, 0xff),
    });
}

} // namespace

// Asks the shell's terminal which bytes are control characters. Line
// editors (readline, zle) switch literal-next off and keep signals on, so the
// built-in guess would quote a pasted ^C that still interrupts.
class ShellTerminal final : public engine::TerminalWidget
{
public:
    using engine::TerminalWidget::TerminalWidget;
    void setProcess(const engine::LocalProcess *process) { m_process = process; }

protected:
    QByteArray controlBytesForPaste() const override
    {
        if (m_process) {
            if (std::optional<QByteArray> bytes = m_process->controlBytesForPaste())
                return *bytes;
        }
        return engine::TerminalWidget::controlBytesForPaste();
    }

private:
    const engine::LocalProcess *m_process = nullptr;
};

// The plain first wiring of a terminal to its shell; the session object
// takes this place later.
class MainWindow::ShellBridge final : public engine::LocalProcessDelegate, public engine::TerminalDelegate
{
public:
    ShellBridge(MainWindow *window, engine::TerminalWidget *terminal) : m_window(window), m_terminal(terminal) {}

    void setProcess(engine::LocalProcess *process) { m_process = process; }

    // LocalProcessDelegate: output arrives on the reading thread.
    void processOutput(const char *data, std::size_t length) override { m_terminal->feed(data, length); }
    void processTerminated(std::optional<int>) override { m_window->close(); }
    engine::WindowSize processWindowSize() override
    {
        const QSize cell = m_terminal->cellSize();
        const int columns = m_terminal->columns();
        const int rows = m_terminal->rows();
        return {std::uint16_t(rows), std::uint16_t(columns), std::uint16_t(columns * cell.width()),
                std::uint16_t(rows * cell.height())};
    }

    // TerminalDelegate.
    void send(const QByteArray &bytes) override
    {
        if (m_process)
            m_process->write(bytes);
    }
    void sizeChanged(int columns, int rows) override
    {
        if (!m_process)
            return;
        const QSize cell = m_terminal->cellSize();
        m_process->resize({std::uint16_t(rows), std::uint16_t(columns), std::uint16_t(columns * cell.width()),
                           std::uint16_t(rows * cell.height())});
    }
    void setTitle(const QString &title) override
    {
        m_window->setWindowTitle(title.isEmpty() ? QStringLiteral("OVIX") : QStringLiteral("OVIX — %1").arg(title));
    }

private:
    MainWindow *m_window;
    engine::TerminalWidget *m_terminal;
    engine::LocalProcess *m_process = nullptr;
};

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("OVIX"));
    resize(1180, 780);
    setMinimumSize(800, 520);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    auto *terminal = new ShellTerminal(font, this);
    m_terminal = terminal;
    applyDarkTheme(*m_terminal);
    setCentralWidget(m_terminal);

    m_bridge = std::make_unique<ShellBridge>(this, m_terminal);
    m_terminal->setDelegate(m_bridge.get());
    m_process = std::make_unique<engine::LocalProcess>(m_bridge.get(), this);
    m_bridge->setProcess(m_process.get());
    terminal->setProcess(m_process.get());

    const QString shell = loginShell();
    engine::StartRequest request;
    request.executable = shell;
    request.argv0 = QLatin1Char('-') + QFileInfo(shell).fileName();
    request.environment = shellEnvironment();
    request.workingDirectory = QDir::homePath();
    if (const std::optional<engine::StartFailure> failure = m_process->start(request)) {
        qCWarning(lcLaunch) << "shell did not start:" << shell << failure->description;
        m_terminal->writeLocalText(QStringLiteral("Não foi possível iniciar %1: %2\r\n")
                                       .arg(shell, failure->description)
                                       .toUtf8());
    }
    m_terminal->setFocus();
}

MainWindow::~MainWindow()
{
    m_process.reset();
}

} // namespace ovix::app
