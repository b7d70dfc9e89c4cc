#include "app/MainWindow.h"

#include "Blocks/BlockPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockKeyRouting.h"
#include "UI/TerminalContainerView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ovix::app {

MainWindow::MainWindow(Workspace &workspace)
    : m_workspace(workspace)
{
    setWindowTitle(QStringLiteral("OVIX"));
    resize(1180, 780);
    setMinimumSize(800, 520);

    auto *central = new QWidget(this);
    m_layout = new QVBoxLayout(central);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_status = new QLabel(central);
    m_status->setContentsMargins(8, 2, 8, 2);
    m_status->setTextFormat(Qt::PlainText);
    m_layout->addWidget(m_status);
    // Temporary: a plain field until the input bar exists. It edits the
    // selected tab's terminal draft, so drafts are saved and restored.
    m_commandField = new QLineEdit(central);
    m_commandField->setPlaceholderText(QStringLiteral("Comando"));
    m_layout->addWidget(m_commandField);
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

    connect(m_commandField, &QLineEdit::returnPressed, this, &MainWindow::submitTypedCommand);
    connect(m_commandField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_tab)
            m_tab->terminalComposer().replace(text);
    });
    connect(&m_workspace, &Workspace::selectedTabIDChanged, this, &MainWindow::showSelectedTab);
    connect(&m_workspace, &Workspace::noticeQueueChanged, this, &MainWindow::showStatus);
    showSelectedTab();
}

MainWindow::~MainWindow()
{
    for (const QMetaObject::Connection &connection : m_tabConnections)
        disconnect(connection);
}

TerminalSession *MainWindow::session() const
{
    return m_tab ? &m_tab->session() : nullptr;
}

void MainWindow::showSelectedTab()
{
    TerminalTab *selected = m_workspace.selectedTab();
    if (selected == m_tab && m_container)
        return;
    for (const QMetaObject::Connection &connection : m_tabConnections)
        disconnect(connection);
    m_tabConnections.clear();
    if (m_container) {
        m_container->dismantle();
        m_container->deleteLater();
        m_container = nullptr;
    }
    m_tab = selected;
    if (!selected) {
        showStatus();
        return;
    }
    TerminalSession &tabSession = selected->session();
    // The container starts the session once it hosts the terminal.
    m_container = TerminalContainerView::mount(tabSession, &ThemeStore::shared(), centralWidget());
    m_layout->insertWidget(0, m_container, 1);
    m_tabConnections.push_back(
        connect(&tabSession, &TerminalSession::integrationStatusChanged, this, &MainWindow::showStatus));
    m_tabConnections.push_back(connect(&tabSession, &TerminalSession::titleChanged, this, [this, &tabSession] {
        setWindowTitle(QStringLiteral("OVIX — %1").arg(tabSession.title()));
    }));
    m_tabConnections.push_back(connect(&selected->terminalComposer(), &ComposerSession::revisionChanged, this,
                                       [this] {
                                           const QString text = m_tab ? m_tab->terminalComposer().text() : QString();
                                           if (m_commandField->text() != text)
                                               m_commandField->setText(text);
                                       }));
    if (m_syncBlocksMenu) {
        for (auto signal : {&TerminalSession::blockCountChanged, &TerminalSession::blocksEnabledChanged,
                            &TerminalSession::alternateScreenActiveChanged, &TerminalSession::focusedBlockIDChanged})
            m_tabConnections.push_back(connect(&tabSession, signal, this, m_syncBlocksMenu));
        m_syncBlocksMenu();
    }
    m_commandField->setText(selected->terminalComposer().text());
    showStatus();
    tabSession.terminalView()->setFocus();
}

void MainWindow::submitTypedCommand()
{
    if (!m_tab)
        return;
    m_tab->terminalComposer().replace(m_commandField->text());
    m_workspace.submit(*m_tab, ComposerMode::terminal);
}

void MainWindow::showStatus()
{
    const QString status = m_tab ? m_tab->session().integrationStatus() : QString();
    const auto notice = m_workspace.visibleNotice();
    m_status->setText(notice ? status + QStringLiteral(" · ") + notice->message : status);
    const std::optional<QUuid> shown = notice ? std::optional(notice->id) : std::nullopt;
    if (shown == m_shownNotice)
        return;
    m_shownNotice = shown;
    m_noticeTimer.cancel();
    if (const auto delay = notice ? notice->autoDismissAfter() : std::nullopt) {
        const QUuid id = notice->id;
        m_noticeTimer.start(std::chrono::duration_cast<Duration>(*delay), [this, id] { m_workspace.dismissNotice(id); });
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ThemeStore::shared().start();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::buildToolsMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Ferramentas"));
    QAction *integrate = menu->addAction(QStringLiteral("Integrar shell…"));
    connect(integrate, &QAction::triggered, this, [this] {
        if (TerminalSession *current = session())
            current->enableShellIntegration();
    });
    connect(menu, &QMenu::aboutToShow, this, [this, integrate] {
        integrate->setEnabled(session() && session()->canOfferShellIntegration());
    });
}

void MainWindow::buildBlocksMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Blocos"));
    const auto navigation = [this](BlockDirection direction) {
        if (TerminalSession *current = session())
            BlockKeyRouting::perform(direction, QApplication::focusWidget(), current);
    };
    const auto onFocusedBlock = [this](auto action) {
        return [this, action] {
            TerminalSession *current = session();
            if (!current)
                return;
            if (const auto focused = current->focusedBlockID())
                action(*current, *focused);
        };
    };
    QAction *previous = menu->addAction(QStringLiteral("Bloco anterior"));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up));
    connect(previous, &QAction::triggered, this, [navigation] { navigation(BlockDirection::previous); });
    QAction *next = menu->addAction(QStringLiteral("Próximo bloco"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    connect(next, &QAction::triggered, this, [navigation] { navigation(BlockDirection::next); });
    menu->addSeparator();
    QAction *find = menu->addAction(QStringLiteral("Buscar neste bloco"));
    connect(find, &QAction::triggered, this,
            onFocusedBlock([](TerminalSession &current, std::uint64_t id) { current.searchInBlock(id); }));
    QAction *copyCommand = menu->addAction(QStringLiteral("Copiar comando do bloco"));
    connect(copyCommand, &QAction::triggered, this,
            onFocusedBlock([](TerminalSession &current, std::uint64_t id) { current.copyCommand(id); }));
    QAction *copyOutput = menu->addAction(QStringLiteral("Copiar saída do bloco"));
    connect(copyOutput, &QAction::triggered, this,
            onFocusedBlock([](TerminalSession &current, std::uint64_t id) { current.copyOutput(id); }));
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
    m_syncBlocksMenu = [this, previous, next, find, copyCommand, copyOutput] {
        TerminalSession *current = session();
        const bool navigable = current && current->canNavigateBlocks();
        previous->setEnabled(navigable);
        next->setEnabled(navigable);
        const bool focused = current && current->focusedBlockID().has_value();
        find->setEnabled(focused);
        copyCommand->setEnabled(focused);
        copyOutput->setEnabled(focused);
    };
    m_syncBlocksMenu();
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

} // namespace ovix::app
