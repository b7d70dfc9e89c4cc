#include "app/MainWindow.h"

#include "Engine/LocalProcess.h"
#include "Engine/Widget/TerminalWidget.h"

#include "Support/Log.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeStore.h"
#include "UI/ThemeScope.h"

#include <QDir>
#include <QFileInfo>
#include <QActionGroup>
#include <QFontDatabase>
#include <QMenuBar>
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

} // namespace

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
    auto *terminal = new OVIXTerminalView(font, this);
    m_terminal = terminal;
    setCentralWidget(m_terminal);
    ThemeStore::shared().registerApplier(terminal);
    // The window hands the store's tokens down to every view below it.
    ThemeScope *scope = ThemeScope::install(this);
    scope->setTokens(ThemeStore::shared().tokens());
    connect(&ThemeStore::shared(), &ThemeStore::tokensChanged, scope,
            [scope] { scope->setTokens(ThemeStore::shared().tokens()); });
    CursorPreferences::shared().registerApplier(terminal);
    RenderingPreferences::shared().registerApplier(terminal);
    buildThemeMenu();

    m_bridge = std::make_unique<ShellBridge>(this, m_terminal);
    m_terminal->setDelegate(m_bridge.get());
    m_process = std::make_unique<engine::LocalProcess>(m_bridge.get(), this);
    m_bridge->setProcess(m_process.get());
    // The line discipline of the shell's terminal says which pasted bytes
    // are control characters (line editors keep signals on).
    terminal->setPasteProvider([process = m_process.get()] { return process->controlBytesForPaste(); });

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

// A plain theme menu until the settings window exists: the fixed themes by
// appearance, and the automatic mode.
void MainWindow::buildThemeMenu()
{
    ThemeStore &store = ThemeStore::shared();
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Tema"));
    auto *group = new QActionGroup(menu);
    QAction *automatic = menu->addAction(QStringLiteral("Automático (claro e escuro do sistema)"));
    automatic->setCheckable(true);
    group->addAction(automatic);
    connect(automatic, &QAction::triggered, &store, [&store] { store.useAutomatic(); });
    std::vector<std::pair<QAction *, QString>> fixed;
    for (const auto &[title, themes] : {std::pair{QStringLiteral("Escuros"), store.darkThemes()},
                                        std::pair{QStringLiteral("Claros"), store.lightThemes()}}) {
        menu->addSection(title);
        for (const Theme &theme : themes) {
            QAction *action = menu->addAction(theme.name);
            action->setCheckable(true);
            group->addAction(action);
            const QString id = theme.id;
            connect(action, &QAction::triggered, &store, [&store, id] { store.useFixed(id); });
            fixed.emplace_back(action, id);
        }
    }
    auto sync = [&store, automatic, fixed] {
        automatic->setChecked(store.mode() == ThemeStore::Mode::automatic);
        for (const auto &[action, id] : fixed)
            action->setChecked(store.mode() == ThemeStore::Mode::fixed && store.fixedID() == id);
    };
    connect(&store, &ThemeStore::modeChanged, menu, sync);
    connect(&store, &ThemeStore::fixedIDChanged, menu, sync);
    sync();
}

MainWindow::~MainWindow()
{
    static_cast<OVIXTerminalView *>(m_terminal)->setPasteProvider({});
    m_process.reset();
}

} // namespace ovix::app
