/*
 * Builds one main window's menu bar: application, file, edit, view, session and blocks menus whose
 * actions call into that window, its workspace or the application. Each builder pushes closures
 * onto a shared MenuState, which recomputes enabled states, checks and titles by running them all
 * in order. That state resyncs on workspace signals, on the selected tab's session and tab
 * signals, on the window's shown-tab change and whenever any menu is about to open. A per-window
 * event filter adds the terminal's right-click menu. The state object must exist before the
 * builders run, and a final sync sets the initial state.
 */
#include "app/MenuBar.h"

#include "Platform/UserDefaults.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "UI/Blocks/BlockKeyRouting.h"
#include "UI/Composer/ComposerTextView.h"
#include "UI/TerminalContainerView.h"
#include "UI/Explorer/ExplorerHiddenFiles.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/SettingsView.h"
#include "Updates/AppUpdater.h"
#include "UI/Workspace/LabelColorMenu.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/LabelColor.h"
#include "Workspace/LabelPreferences.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/AppShortcuts.h"
#include "app/Application.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

namespace ovix::app {

namespace {

// Width in pixels of the spacer that widens the about box.
constexpr int kAboutBoxWidth = 360;

using Command = AppShortcuts::Command;

// Recomputes every title, check and enabled state of one window's menus
// whenever something they read changes; the selected tab's session is
// followed as the selection moves.
class MenuState final : public QObject
{
public:
    // Parented to the window, so it is destroyed with it.
    MenuState(MainWindow &window)
        : QObject(&window)
        , m_window(window)
    {
        Workspace &workspace = window.workspace();
        for (auto signal : {&Workspace::selectedTabIDChanged, &Workspace::tabsChanged, &Workspace::profilesChanged,
                            &Workspace::showAssistantChanged, &Workspace::showExplorerChanged,
                            &Workspace::windowLabelChanged})
            connect(&workspace, signal, this, &MenuState::follow);
        // The commands read the window's shown tab, which follows the
        // selection only after the workspace's signals have reached us.
        connect(&window, &MainWindow::shownTabChanged, this, &MenuState::follow);
        // Subscribes to the current tab; at this point no builder has pushed an update, so the
        // sync this triggers changes nothing.
        follow();
    }

    // One closure per builder, run in the order pushed; each reads live state, so running them
    // again is harmless.
    std::vector<std::function<void()>> updates;

    void sync()
    {
        for (const auto &update : updates)
            update();
    }

private:
    // Drops the previous tab's connections before making new ones, so a tab that is no longer
    // selected stops triggering syncs.
    void follow()
    {
        for (const QMetaObject::Connection &connection : m_tabConnections)
            disconnect(connection);
        m_tabConnections.clear();
        // With no selected tab nothing is connected, but sync still runs so the menus show their
        // no-tab state.
        if (TerminalTab *tab = m_window.workspace().selectedTab()) {
            TerminalSession &session = tab->session();
            for (auto signal : {&TerminalSession::isRunningChanged, &TerminalSession::presentationChanged,
                                &TerminalSession::hasCommandBlockChanged, &TerminalSession::blocksEnabledChanged,
                                &TerminalSession::alternateScreenActiveChanged, &TerminalSession::focusedBlockIDChanged})
                m_tabConnections.push_back(connect(&session, signal, this, &MenuState::sync));
            for (auto signal : {&TerminalTab::modeChanged, &TerminalTab::colorChanged, &TerminalTab::agentChanged})
                m_tabConnections.push_back(connect(tab, signal, this, &MenuState::sync));
        }
        sync();
    }

    MainWindow &m_window;
    std::vector<QMetaObject::Connection> m_tabConnections;
};

// Only sets the title and the command's shortcuts; the caller connects triggered.
QAction *addCommand(QMenu *menu, const QString &title, Command command)
{
    QAction *action = menu->addAction(title);
    action->setShortcuts(AppShortcuts::keys(command));
    return action;
}

// Read from the user defaults on every call, since the setting has no change signal.
bool labelsEnabled()
{
    return LabelPreferences::enabled(UserDefaults::standard());
}

// No active profile counts as local.
bool isRemote(const std::optional<Profile> &profile)
{
    return profile && profile->isRemote();
}

// The box is window-modal via open(), returns at once and frees itself when closed.
void showAboutBox(MainWindow &window)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Sobre o OVIX"),
                                QStringLiteral("OVIX %1").arg(QCoreApplication::applicationVersion()),
                                QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QStringLiteral("Terminal para zsh, bash e SSH, com blocos de comando e assistente."));
    const QIcon icon = QApplication::windowIcon();
    // Without an application icon the box keeps NoIcon.
    if (!icon.isNull())
        box->setIconPixmap(icon.pixmap(64, 64));
    // A box sized to a one-line text leaves the window manager too narrow a
    // frame for the title, which it then cuts to its first letter.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(kAboutBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    box->open();
}

// The menu roles let a platform with an application menu move Settings and Quit there.
void buildApplicationMenu(QMenuBar *bar, MainWindow &window, Application &application)
{
    QMenu *menu = bar->addMenu(QStringLiteral("OVIX"));
    menu->addAction(QStringLiteral("Sobre o OVIX"), &window, [&window] { showAboutBox(window); });
    // Enabled while the updater can check: never in a build without an
    // update framework.
    AppUpdater &updater = application.updater();
    QAction *updates = menu->addAction(QStringLiteral("Verificar atualizações…"), &updater,
                                       [&updater] { updater.checkForUpdates(); });
    updates->setEnabled(updater.canCheckForUpdates());
    // Enabled state follows the updater's signal for the life of the action.
    QObject::connect(&updater, &AppUpdater::canCheckForUpdatesChanged, updates, &QAction::setEnabled);
    menu->addSeparator();
    // openSettings is checked before calling; the item's enabled state is fixed from it at build
    // time.
    QAction *settings = menu->addAction(QStringLiteral("Ajustes…"), &window, [&application] {
        if (application.openSettings)
            application.openSettings();
    });
    settings->setShortcut(AppShortcuts::settingsShortcut());
    settings->setMenuRole(QAction::PreferencesRole);
    settings->setEnabled(bool(application.openSettings));
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("Encerrar o OVIX"), &application, [&application] {
        application.requestQuit();
    });
    quit->setShortcut(AppShortcuts::quitShortcut());
    quit->setMenuRole(QAction::QuitRole);
}

void buildFileMenu(QMenuBar *bar, MainWindow &window, Application &application, MenuState &state)
{
    Workspace &workspace = window.workspace();
    QMenu *menu = bar->addMenu(QStringLiteral("Arquivo"));
    QObject::connect(addCommand(menu, QStringLiteral("Nova janela"), Command::newWindow), &QAction::triggered,
                     &application, [&application] { application.openWindow(); });
    // The window is the context object, so these connections end with the window.
    QObject::connect(addCommand(menu, QStringLiteral("Nova aba"), Command::newTab), &QAction::triggered, &window,
                     [&workspace] { workspace.newTab(); });
    QAction *sameFolder = menu->addAction(QStringLiteral("Nova aba na mesma pasta"));
    QObject::connect(sameFolder, &QAction::triggered, &window, [&workspace] { workspace.newTabInSameFolder(); });
    QAction *duplicate = addCommand(menu, QStringLiteral("Duplicar aba"), Command::duplicateTab);
    QObject::connect(duplicate, &QAction::triggered, &window, [&workspace] { workspace.duplicateTab(); });
    QAction *openFolder = addCommand(menu, QStringLiteral("Abrir pasta local…"), Command::openFolder);
    QObject::connect(openFolder, &QAction::triggered, &window, [&window] { window.chooseDirectory(); });
    menu->addSeparator();
    QAction *close = addCommand(menu, QStringLiteral("Fechar aba"), Command::closeTab);
    QObject::connect(close, &QAction::triggered, &window, [&window] { window.closeSelectedTab(); });

    // Same-folder and duplicate depend on canOpenTab; opening a local folder is disabled while the
    // active profile is remote; the close item reads "Fechar janela" when no tab is selected.
    state.updates.push_back([&workspace, sameFolder, duplicate, openFolder, close] {
        const bool canOpen = workspace.canOpenTab(std::nullopt);
        sameFolder->setEnabled(canOpen);
        duplicate->setEnabled(canOpen);
        openFolder->setEnabled(!isRemote(workspace.activeProfile()));
        close->setText(workspace.selectedTabID() ? QStringLiteral("Fechar aba") : QStringLiteral("Fechar janela"));
    });
}

enum class EditAction : std::uint8_t { copy, paste, selectAll };

// A text field's own copy, paste and select all; false when `focused` is
// not an `Editor`.
template <typename Editor>
bool editIn(QWidget *focused, EditAction action)
{
    // qobject_cast matches subclasses of Editor too; the caller tries the three field types in
    // turn.
    auto *editor = qobject_cast<Editor *>(focused);
    if (!editor)
        return false;
    switch (action) {
    case EditAction::copy: editor->copy(); break;
    case EditAction::paste: editor->paste(); break;
    case EditAction::selectAll: editor->selectAll(); break;
    }
    return true;
}

// The edit items act on the focused text field of the window, else on its
// terminal: the terminal's own paste, so a menu paste is the Ctrl+Shift+V one.
void performEdit(MainWindow &window, EditAction action)
{
    QWidget *focused = QApplication::focusWidget();
    // Only a focused widget inside this window counts; focus elsewhere falls through to this
    // window's terminal.
    if (focused && window.isAncestorOf(focused)) {
        // The composer's own copy and paste, as its Ctrl+Shift+C and V.
        if (auto *composer = qobject_cast<ComposerTextView *>(focused)) {
            switch (action) {
            case EditAction::copy: composer->copyAny(); break;
            // Pastes whatever the clipboard holds now, passed as mime data.
            case EditAction::paste: composer->paste(QApplication::clipboard()->mimeData()); break;
            case EditAction::selectAll: composer->selectAll(); break;
            }
            return;
        }
        if (editIn<QLineEdit>(focused, action) || editIn<QPlainTextEdit>(focused, action)
            || editIn<QTextEdit>(focused, action))
            return;
    }
    TerminalSession *session = window.session();
    OVIXTerminalView *view = session ? session->terminalView() : nullptr;
    // No shown session or no terminal view: the action does nothing.
    if (!view)
        return;
    switch (action) {
    case EditAction::copy: view->copySelection(); break;
    // Through the widget's public entry; the view's override still runs.
    case EditAction::paste: static_cast<engine::TerminalWidget *>(view)->pasteFromClipboard(); break;
    case EditAction::selectAll: view->selectAll(); break;
    }
}

// The terminal's right-click menu: the edit items, and over a block that
// block's own copy actions. A program that reads the mouse gets the click
// instead, unless Shift is held.
class TerminalContextMenu final : public QObject
{
public:
    // Filters events for the whole application; each window has its own filter and handles only
    // its own views.
    explicit TerminalContextMenu(MainWindow &window)
        : QObject(&window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every other event passes through untouched.
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto *view = qobject_cast<OVIXTerminalView *>(watched);
        if (!view || !m_window.isAncestorOf(view))
            return false;
        auto *request = static_cast<QContextMenuEvent *>(event);
        // A mouse right-click goes to a program tracking the mouse unless Shift is held; a
        // keyboard-requested menu always opens.
        if (request->reason() == QContextMenuEvent::Mouse && !(request->modifiers() & Qt::ShiftModifier)
            && view->emulator().read([](const engine::ScreenReader &reader) { return reader.mouseMode(); })
                != engine::MouseMode::None)
            return false;
        // Parented to the view and deleted when closed.
        auto *menu = new QMenu(view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        MainWindow &window = m_window;
        QAction *copy = menu->addAction(QStringLiteral("Copiar"), view, [view] { view->copySelection(); });
        // Copy is disabled while nothing is selected.
        copy->setEnabled(!view->selectedText().isEmpty());
        // Goes through performEdit, so it pastes into a focused text field of this window if there
        // is one, else into the terminal.
        menu->addAction(QStringLiteral("Colar"), &window, [&window] { performEdit(window, EditAction::paste); });
        menu->addAction(QStringLiteral("Selecionar tudo"), view, [view] { view->selectAll(); });
        TerminalSession *session = window.session();
        auto *container = qobject_cast<TerminalContainerView *>(view->parentWidget());
        // The overlay is reached through the view's parent container; without one no block items
        // are added.
        BlockOverlayView *overlay = container ? container->blockOverlay() : nullptr;
        const std::optional<std::uint64_t> block = overlay ? overlay->hoveredBlock() : std::nullopt;
        // Block items need the shown session, a hovered block and blocks enabled.
        if (session && block && session->blocksEnabled()) {
            menu->addSeparator();
            // Guarded so the action does nothing if the session is gone when the menu item is
            // picked.
            QPointer<TerminalSession> guarded(session);
            const std::uint64_t id = *block;
            menu->addAction(QStringLiteral("Copiar comando"), session, [guarded, id] {
                if (guarded)
                    guarded->copyCommand(id);
            });
            menu->addAction(QStringLiteral("Copiar saída"), session, [guarded, id] {
                if (guarded)
                    guarded->copyOutput(id);
            });
        }
        menu->popup(request->globalPos());
        // Returning true consumes the event so the view does not also handle it.
        return true;
    }

private:
    MainWindow &m_window;
};

void buildEditMenu(QMenuBar *bar, MainWindow &window, Application &application, MenuState &state)
{
    // Owned by the window through its parent, so no pointer is kept.
    new TerminalContextMenu(window);
    QMenu *menu = bar->addMenu(QStringLiteral("Editar"));
    // The terminal takes Ctrl+Shift+C and V itself; in a text field these
    // items take them. Ctrl+Shift+A is already the composer's destination
    // switch, so "Selecionar tudo" has no binding of its own.
    QAction *copy = menu->addAction(QStringLiteral("Copiar"));
    // These two bindings are set here directly, not taken from AppShortcuts.
    copy->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)));
    QObject::connect(copy, &QAction::triggered, &window, [&window] { performEdit(window, EditAction::copy); });
    QAction *paste = menu->addAction(QStringLiteral("Colar"));
    paste->setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)));
    QObject::connect(paste, &QAction::triggered, &window, [&window] { performEdit(window, EditAction::paste); });
    QAction *selectAll = menu->addAction(QStringLiteral("Selecionar tudo"));
    QObject::connect(selectAll, &QAction::triggered, &window,
                     [&window] { performEdit(window, EditAction::selectAll); });
    menu->addSeparator();
    QAction *find = addCommand(menu, QStringLiteral("Buscar na saída…"), Command::findOutput);
    QObject::connect(find, &QAction::triggered, &window, [&window] { window.findOutput(); });
    // Enabled per the window's canFindOutput on each sync.
    state.updates.push_back([&window, find] { find->setEnabled(window.canFindOutput()); });
    // The history's search in the settings window's "Autocompletar" pane.
    QAction *findHistory = menu->addAction(QStringLiteral("Buscar no histórico…"));
    QObject::connect(findHistory, &QAction::triggered, &window, [&application] {
        // The pane is requested before opening settings so the window opens on it; without a
        // settings window nothing is searched.
        SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::autocomplete);
        if (application.openSettings)
            application.openSettings();
        if (SettingsView *settings = application.settingsWindow())
            settings->findInHistory();
    });
}

void buildViewMenu(QMenuBar *bar, MainWindow &window, Application &application, MenuState &state)
{
    Workspace &workspace = window.workspace();
    QMenu *menu = bar->addMenu(QStringLiteral("Visualizar"));
    QAction *assistant = addCommand(menu, QStringLiteral("Assistente"), Command::toggleAssistant);
    assistant->setCheckable(true);
    // The check toggled by the click is reset on the next sync from workspace.showAssistant().
    QObject::connect(assistant, &QAction::triggered, &window,
                     [&workspace] { workspace.perform(AssistantPanelAction::toggle); });
    QAction *explorer = addCommand(menu, QStringLiteral("Explorador de arquivos"), Command::toggleExplorer);
    explorer->setCheckable(true);
    QObject::connect(explorer, &QAction::triggered, &window,
                     [&workspace](bool checked) { workspace.setShowExplorer(checked); });
    // One switch for the whole application, shared with the explorer panel's
    // checkbox: each follows the other at once.
    QAction *hiddenFiles = menu->addAction(QStringLiteral("Mostrar arquivos ocultos"));
    hiddenFiles->setObjectName(QStringLiteral("explorerHiddenFilesAction"));
    hiddenFiles->setCheckable(true);
    // Starts from the shared switch; then the action and the switch follow each other through the
    // two connections.
    hiddenFiles->setChecked(ExplorerHiddenFiles::shared().shown());
    QObject::connect(hiddenFiles, &QAction::triggered, &window,
                     [](bool checked) { ExplorerHiddenFiles::shared().setShown(checked); });
    QObject::connect(&ExplorerHiddenFiles::shared(), &ExplorerHiddenFiles::shownChanged, hiddenFiles,
                     &QAction::setChecked);
    menu->addSeparator();
    // The font items pass +1 or -1 with false; the reset item passes 0 with true.
    QObject::connect(addCommand(menu, QStringLiteral("Aumentar fonte"), Command::increaseFont), &QAction::triggered,
                     &window, [&workspace] { workspace.adjustFontSize(1, false); });
    QObject::connect(addCommand(menu, QStringLiteral("Diminuir fonte"), Command::decreaseFont), &QAction::triggered,
                     &window, [&workspace] { workspace.adjustFontSize(-1, false); });
    QObject::connect(addCommand(menu, QStringLiteral("Fonte padrão"), Command::resetFont), &QAction::triggered,
                     &window, [&workspace] { workspace.adjustFontSize(0, true); });
    // Checks mirror the workspace, overriding whatever the click toggled.
    state.updates.push_back([&workspace, assistant, explorer] {
        assistant->setChecked(workspace.showAssistant());
        explorer->setChecked(workspace.showExplorer());
    });

    // The themes are chosen in the "Temas" pane and the toolbar's theme
    // menu; this entry opens that pane.
    menu->addSeparator();
    QAction *themes = menu->addAction(QStringLiteral("Ajustes de temas…"));
    QObject::connect(themes, &QAction::triggered, &window, [&application] {
        SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::themes);
        if (application.openSettings)
            application.openSettings();
    });
    // Like Settings, enabled once at build time.
    themes->setEnabled(bool(application.openSettings));
}

void buildSessionMenu(QMenuBar *bar, MainWindow &window, MenuState &state)
{
    Workspace &workspace = window.workspace();
    QMenu *menu = bar->addMenu(QStringLiteral("Sessão"));
    QAction *claude = menu->addAction(QStringLiteral("Iniciar Claude Code"));
    // Each item launches the named tool in the workspace; enabled only while the selected tab's
    // shell is ready.
    QObject::connect(claude, &QAction::triggered, &window, [&workspace] { workspace.launchTool(QStringLiteral("claude")); });
    QAction *codex = menu->addAction(QStringLiteral("Iniciar Codex"));
    QObject::connect(codex, &QAction::triggered, &window, [&workspace] { workspace.launchTool(QStringLiteral("codex")); });
    menu->addSeparator();
    QAction *restart = addCommand(menu, QStringLiteral("Reiniciar sessão"), Command::restartSession);
    QObject::connect(restart, &QAction::triggered, &window, [&workspace] { workspace.restartSession(); });
    QAction *reconnect = addCommand(menu, QStringLiteral("Reconectar"), Command::reconnect);
    // Reconnect runs the same restart; it differs only in being enabled just for a remote active
    // profile.
    QObject::connect(reconnect, &QAction::triggered, &window, [&workspace] { workspace.restartSession(); });
    menu->addSeparator();
    QObject::connect(addCommand(menu, QStringLiteral("Aba anterior"), Command::previousTab), &QAction::triggered,
                     &window, [&workspace] { workspace.selectAdjacentTab(-1); });
    QObject::connect(addCommand(menu, QStringLiteral("Próxima aba"), Command::nextTab), &QAction::triggered, &window,
                     [&workspace] { workspace.selectAdjacentTab(1); });
    menu->addSeparator();
    QAction *rename = addCommand(menu, QStringLiteral("Renomear aba"), Command::renameTab);
    QObject::connect(rename, &QAction::triggered, &window, [&workspace] { workspace.beginRenamingTab(); });
    // The colours choose for the tab selected when one is picked.
    auto *tabColor = new LabelColorMenu(std::nullopt, [&workspace](const std::optional<LabelColor> &color) {
        if (TerminalTab *tab = workspace.selectedTab())
            workspace.setColor(color, tab->id());
    }, menu);
    tabColor->setTitle(QStringLiteral("Cor da aba"));
    menu->addMenu(tabColor);
    // Each time it opens, the menu marks the selected tab's current colour, or none.
    QObject::connect(tabColor, &QMenu::aboutToShow, &window, [&workspace, tabColor] {
        const TerminalTab *tab = workspace.selectedTab();
        tabColor->setSelection(tab ? tab->color() : std::nullopt);
    });
    QAction *nameWindow = addCommand(menu, QStringLiteral("Nomear janela…"), Command::nameWindow);
    QObject::connect(nameWindow, &QAction::triggered, &window, [&workspace] { workspace.setEditingWindowLabel(true); });
    auto *windowColor = new LabelColorMenu(std::nullopt, [&workspace](const std::optional<LabelColor> &color) {
        workspace.setWindowColor(color);
    }, menu);
    windowColor->setTitle(QStringLiteral("Cor da janela"));
    menu->addMenu(windowColor);
    QObject::connect(windowColor, &QMenu::aboutToShow, &window,
                     [&workspace, windowColor] { windowColor->setSelection(workspace.windowLabel().color); });
    menu->addSeparator();
    QAction *destination = addCommand(menu, QStringLiteral("Escrever para o Assistente"), Command::toggleDestination);
    QObject::connect(destination, &QAction::triggered, &window,
                     [&workspace] { workspace.perform(AssistantPanelAction::toggleDestination); });
    QAction *agent = addCommand(menu, QStringLiteral("Agente no terminal"), Command::toggleAgent);
    agent->setCheckable(true);
    // With no tab the check is cleared; otherwise the toggle's outcome is presented and the check
    // set from agentIsActive, until the next sync resets it.
    QObject::connect(agent, &QAction::triggered, &window, [&workspace, agent] {
        TerminalTab *tab = workspace.selectedTab();
        if (!tab) {
            agent->setChecked(false);
            return;
        }
        workspace.presentAgentOutcome(workspace.toggleAgent(*tab), *tab);
        agent->setChecked(workspace.agentIsActive(*tab));
    });
    QObject::connect(addCommand(menu, QStringLiteral("Focar a barra"), Command::focusInput), &QAction::triggered,
                     &window, [&window] { window.focusInput(); });
    QAction *toggleKeyboard =
        addCommand(menu, QStringLiteral("Alternar teclado entre barra e terminal"), Command::toggleKeyboardOwner);
    QObject::connect(toggleKeyboard, &QAction::triggered, &window, [&window] { window.toggleKeyboardOwner(); });
    QAction *interrupt = addCommand(menu, QStringLiteral("Interromper (Ctrl+C)"), Command::interrupt);
    QObject::connect(interrupt, &QAction::triggered, &window, [&workspace] {
        if (TerminalTab *tab = workspace.selectedTab())
            tab->interrupt();
    });

    // Tool launches need a ready shell, restart needs canRestart and reconnect also a remote
    // profile; labels gate renaming and colours; the destination title names the other mode; the
    // agent shows checked only when enabled and in assistant mode; keyboard switch and interrupt
    // need a running session.
    state.updates.push_back([&workspace, claude, codex, restart, reconnect, rename, tabColor, nameWindow,
                             windowColor, destination, agent, toggleKeyboard, interrupt] {
        TerminalTab *tab = workspace.selectedTab();
        TerminalSession *session = tab ? &tab->session() : nullptr;
        const bool ready = session && session->isShellReady();
        claude->setEnabled(ready);
        codex->setEnabled(ready);
        const bool canRestart = session && session->canRestart();
        restart->setEnabled(canRestart);
        reconnect->setEnabled(canRestart && isRemote(workspace.activeProfile()));
        const bool labels = labelsEnabled();
        rename->setEnabled(labels && tab);
        tabColor->setEnabled(labels && tab);
        nameWindow->setEnabled(labels);
        windowColor->setEnabled(labels);
        destination->setEnabled(tab);
        destination->setText(tab && tab->mode() == ComposerMode::assistant
                                 ? QStringLiteral("Escrever para o Terminal")
                                 : QStringLiteral("Escrever para o Assistente"));
        agent->setEnabled(tab);
        agent->setChecked(tab && tab->agentEnabled() && tab->mode() == ComposerMode::assistant);
        const bool running = session && session->isRunning();
        toggleKeyboard->setEnabled(running);
        interrupt->setEnabled(running);
    });
}

void buildBlocksMenu(QMenuBar *bar, MainWindow &window, MenuState &state)
{
    QMenu *menu = bar->addMenu(QStringLiteral("Blocos"));
    // Navigation goes through the current focus widget, and only when the window shows a session.
    const auto navigation = [&window](BlockDirection direction) {
        if (TerminalSession *session = window.session())
            BlockKeyRouting::perform(direction, QApplication::focusWidget(), session);
    };
    // Wraps a block action so that the session and its focused block are read when triggered; with
    // no session or no focused block it does nothing.
    const auto onFocusedBlock = [&window](auto action) {
        return [&window, action] {
            TerminalSession *session = window.session();
            if (!session)
                return;
            if (const auto focused = session->focusedBlockID())
                action(*session, *focused);
        };
    };
    QAction *previous = addCommand(menu, QStringLiteral("Bloco anterior"), Command::previousBlock);
    QObject::connect(previous, &QAction::triggered, &window, [navigation] { navigation(BlockDirection::previous); });
    QAction *next = addCommand(menu, QStringLiteral("Próximo bloco"), Command::nextBlock);
    QObject::connect(next, &QAction::triggered, &window, [navigation] { navigation(BlockDirection::next); });
    menu->addSeparator();
    QAction *find = addCommand(menu, QStringLiteral("Buscar neste bloco"), Command::findInBlock);
    QObject::connect(find, &QAction::triggered, &window,
                     onFocusedBlock([](TerminalSession &session, std::uint64_t id) { session.searchInBlock(id); }));
    QAction *copyCommand = menu->addAction(QStringLiteral("Copiar comando do bloco"));
    QObject::connect(copyCommand, &QAction::triggered, &window,
                     onFocusedBlock([](TerminalSession &session, std::uint64_t id) { session.copyCommand(id); }));
    QAction *copyOutput = menu->addAction(QStringLiteral("Copiar saída do bloco"));
    QObject::connect(copyOutput, &QAction::triggered, &window,
                     onFocusedBlock([](TerminalSession &session, std::uint64_t id) { session.copyOutput(id); }));

    // Navigation follows canNavigateBlocks; the three block actions need a focused block.
    state.updates.push_back([&window, previous, next, find, copyCommand, copyOutput] {
        TerminalSession *session = window.session();
        const bool navigable = session && session->canNavigateBlocks();
        previous->setEnabled(navigable);
        next->setEnabled(navigable);
        const bool focused = session && session->focusedBlockID().has_value();
        find->setEnabled(focused);
        copyCommand->setEnabled(focused);
        copyOutput->setEnabled(focused);
    });
}

} // namespace

// The menu state is created first because every builder pushes its update onto it.
void buildMenuBar(MainWindow &window, Application &application)
{
    QMenuBar *bar = window.menuBar();
    auto *state = new MenuState(window);
    buildApplicationMenu(bar, window, application);
    buildFileMenu(bar, window, application, *state);
    buildEditMenu(bar, window, application, *state);
    buildViewMenu(bar, window, application, *state);
    buildSessionMenu(bar, window, *state);
    buildBlocksMenu(bar, window, *state);
    // The labels switch lives in the preferences; menus read it when shown too.
    for (QMenu *menu : bar->findChildren<QMenu *>())
        QObject::connect(menu, &QMenu::aboutToShow, state, [state] { state->sync(); });
    // Needed because the state's constructor synced before any updates existed; findChildren is
    // recursive, so the colour submenus also resync when they open.
    state->sync();
}

} // namespace ovix::app
