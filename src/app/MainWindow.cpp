#include "app/MainWindow.h"

#include "Blocks/BlockPreferences.h"
#include "Models/Profile.h"
#include "Shell/TerminalSessionError.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockKeyRouting.h"
#include "UI/TerminalContainerView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShowEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace ovix::app {

namespace {

QString loginShell()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return {};
}

} // namespace

Profile defaultLocalProfile()
{
    QString shell = loginShell();
    const QString name = QFileInfo(shell).fileName();
    if ((name != QLatin1String("zsh") && name != QLatin1String("bash")) || !QFileInfo(shell).isExecutable())
        shell = QStringLiteral("/bin/bash");
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Local");
    profile.directory = QDir::homePath();
    profile.shell = shell;
    profile.saveHistory = true;
    profile.fontSize = 13;
    return profile;
}

MainWindow::MainWindow()
    : m_session(std::make_unique<TerminalSession>(QUuid::createUuid(), defaultLocalProfile()))
{
    setWindowTitle(QStringLiteral("OVIX"));
    resize(1180, 780);
    setMinimumSize(800, 520);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The container starts the session once it hosts the terminal.
    layout->addWidget(TerminalContainerView::mount(*m_session, &ThemeStore::shared(), central), 1);
    m_status = new QLabel(central);
    m_status->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(m_status);
    // Temporary: a plain field until the input bar exists.
    m_commandField = new QLineEdit(central);
    m_commandField->setPlaceholderText(QStringLiteral("Comando"));
    layout->addWidget(m_commandField);
    setCentralWidget(central);

    // The window hands the store's tokens down to every view below it.
    ThemeScope *scope = ThemeScope::install(this);
    scope->setTokens(ThemeStore::shared().tokens());
    connect(&ThemeStore::shared(), &ThemeStore::tokensChanged, scope,
            [scope] { scope->setTokens(ThemeStore::shared().tokens()); });
    buildThemeMenu();
    buildToolsMenu();
    buildBlocksMenu();
    // The menu bar, status line and field follow the theme, not the desktop:
    // in automatic mode the desktop's palette may be light under a dark theme.
    applyThemePalette(this, scope->tokens());
    connect(scope, &ThemeScope::tokensChanged, this, [this, scope] { applyThemePalette(this, scope->tokens()); });

    connect(m_session.get(), &TerminalSession::integrationStatusChanged, this, [this] {
        m_submitError.clear();
        showStatus();
    });
    connect(m_session.get(), &TerminalSession::titleChanged, this,
            [this] { setWindowTitle(QStringLiteral("OVIX — %1").arg(m_session->title())); });
    connect(m_commandField, &QLineEdit::returnPressed, this, &MainWindow::submitTypedCommand);
    // A block's command runs again as if typed, while the field holds nothing.
    m_session->blockRerunAvailable = [this] { return m_commandField->text().isEmpty(); };
    m_session->blockRerun = [this](const QString &command) {
        const auto submitted = m_session->submit(command);
        m_submitError = submitted ? QString() : errorDescription(submitted.error());
        showStatus();
    };
    showStatus();

    m_session->terminalView()->setFocus();
}

void MainWindow::submitTypedCommand()
{
    const auto submitted = m_session->submit(m_commandField->text());
    if (!submitted) {
        m_submitError = errorDescription(submitted.error());
    } else {
        m_submitError.clear();
        m_commandField->clear();
    }
    showStatus();
}

void MainWindow::showStatus()
{
    const QString status = m_session->integrationStatus();
    m_status->setText(m_submitError.isEmpty() ? status : status + QStringLiteral(" · ") + m_submitError);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ThemeStore::shared().start();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_session->terminate();
    QMainWindow::closeEvent(event);
}

void MainWindow::buildToolsMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Ferramentas"));
    QAction *integrate = menu->addAction(QStringLiteral("Integrar shell…"));
    connect(integrate, &QAction::triggered, this, [this] { m_session->enableShellIntegration(); });
    connect(menu, &QMenu::aboutToShow, this,
            [this, integrate] { integrate->setEnabled(m_session->canOfferShellIntegration()); });
}

void MainWindow::buildBlocksMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Blocos"));
    const auto navigation = [this](BlockDirection direction) {
        BlockKeyRouting::perform(direction, QApplication::focusWidget(), m_session.get());
    };
    QAction *previous = menu->addAction(QStringLiteral("Bloco anterior"));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up));
    connect(previous, &QAction::triggered, this, [navigation] { navigation(BlockDirection::previous); });
    QAction *next = menu->addAction(QStringLiteral("Próximo bloco"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    connect(next, &QAction::triggered, this, [navigation] { navigation(BlockDirection::next); });
    menu->addSeparator();
    QAction *find = menu->addAction(QStringLiteral("Buscar neste bloco"));
    connect(find, &QAction::triggered, this, [this] {
        if (const auto focused = m_session->focusedBlockID())
            m_session->searchInBlock(*focused);
    });
    QAction *copyCommand = menu->addAction(QStringLiteral("Copiar comando do bloco"));
    connect(copyCommand, &QAction::triggered, this, [this] {
        if (const auto focused = m_session->focusedBlockID())
            m_session->copyCommand(*focused);
    });
    QAction *copyOutput = menu->addAction(QStringLiteral("Copiar saída do bloco"));
    connect(copyOutput, &QAction::triggered, this, [this] {
        if (const auto focused = m_session->focusedBlockID())
            m_session->copyOutput(*focused);
    });
    menu->addSeparator();
    // Until the settings window exists, its Terminal switch lives here.
    QAction *enabled = menu->addAction(QStringLiteral("Agrupar comando e saída em blocos"));
    enabled->setCheckable(true);
    BlockPreferences &preferences = BlockPreferences::shared();
    enabled->setChecked(preferences.isEnabled());
    connect(enabled, &QAction::toggled, &preferences, [&preferences](bool on) { preferences.setEnabled(on); });
    connect(&preferences, &BlockPreferences::enabledChanged, enabled,
            [enabled, &preferences] { enabled->setChecked(preferences.isEnabled()); });

    // Shortcuts stay live while the menu is closed, so they are checked on
    // use as well; the menu shows the state when it opens.
    const auto sync = [this, previous, next, find, copyCommand, copyOutput] {
        const bool navigable = m_session->canNavigateBlocks();
        previous->setEnabled(navigable);
        next->setEnabled(navigable);
        const bool focused = m_session->focusedBlockID().has_value();
        find->setEnabled(focused);
        copyCommand->setEnabled(focused);
        copyOutput->setEnabled(focused);
    };
    connect(m_session.get(), &TerminalSession::blockCountChanged, this, sync);
    connect(m_session.get(), &TerminalSession::blocksEnabledChanged, this, sync);
    connect(m_session.get(), &TerminalSession::alternateScreenActiveChanged, this, sync);
    connect(m_session.get(), &TerminalSession::focusedBlockIDChanged, this, sync);
    sync();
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
    m_session->terminate();
}

} // namespace ovix::app
