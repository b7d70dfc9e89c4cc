/*
 * Builds and runs one top-level window over the workspace it claims from the application's
 * registry under a fresh id. The constructor sizes the window, installs the theme scope and sets
 * up the input coordinator. It then builds the toolbar, the content and the menus, and connects
 * the workspace's signals so that showSelectedTab, updateTitle, tintToolBar and updateToolBar keep
 * the view in step. showSelectedTab replaces the per-tab TerminalTabContent and its signal
 * connections each time the selection changes. The show, paint, resize, activation and close
 * events handle placement, saving the size, label settings, onboarding and close confirmation;
 * close confirmation goes through the registry and the application.
 */
#include "app/MainWindow.h"

#include "Account/AccountStore.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/TextSize.h"
#include "Platform/UserDefaults.h"
#include "Support/StartupTrace.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeStore.h"
#include "UI/Assistant/AgentSignIn.h"
#include "UI/Assistant/AssistantPanel.h"
#include "UI/Assistant/AssistantContextConsentSheet.h"
#include "UI/CloseConfirmationAlert.h"
#include "UI/Composer/ComposerSizing.h"
#include "UI/Composer/ComposerTextView.h"
#include "UI/Composer/DestinationBar.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/LayoutProbe.h"
#include "UI/Permissions/OnboardingPresenter.h"
#include "UI/PortugueseFileColumns.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/TerminalContainerView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "UI/ThemedProminentButton.h"
#include "UI/Workspace/AssistantToggle.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/NoticeToast.h"
#include "UI/Workspace/TabStrip.h"
#include "UI/Workspace/ThemeMenuButton.h"
#include "UI/Workspace/WindowTitleButton.h"
#include "Updates/AppUpdater.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/LabelPreferences.h"
#include "Workspace/TabSettings.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/TerminationPolicy.h"
#include "Workspace/TitleSize.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/AppShortcuts.h"
#include "app/Application.h"
#include "app/MenuBar.h"
#include "app/TabDrag.h"
#include "app/WindowGeometry.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace ovix::app {

namespace {

// How long after a resize event rememberSize runs, through m_sizeTimer.
constexpr std::chrono::milliseconds kSizeSettleDelay{500};
// Sets the assistant toggle apart from the other actions.
constexpr int kToolBarGap = 12;
// Profile names in the "Nova aba" menu are at most this wide.
constexpr int kProfileMenuTextWidth = 320;

} // namespace

// The id is made fresh for each window, so claim(m_id) gives this window its own registry entry.
// m_workspace is set in the initializer list, before any body code uses it.
MainWindow::MainWindow(Application &application, QWidget *parent)
    : QMainWindow(parent)
    , m_application(application)
    , m_id(QUuid::createUuid())
    , m_workspace(&application.registry().claim(m_id))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(WindowMetrics::kMinimumSize.toSize());
    // The default size holds unless a size is remembered for the primary screen's available area.
    // With no primary screen, the default is kept.
    QSizeF size = WindowMetrics::kDefaultSize;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        if (const auto remembered = WindowSizeMemory::newWindowSize(screen->availableGeometry(),
                                                                    UserDefaults::standard()))
            size = *remembered;
    }
    resize(size.toSize());

    // The window hands the store's tokens down to every view below it.
    ThemeScope *scope = ThemeScope::install(this);
    // The tokens are set now and again on every store change, so the views under the scope start
    // with the current theme and follow it.
    scope->setTokens(ThemeStore::shared().tokens());
    connect(&ThemeStore::shared(), &ThemeStore::tokensChanged, scope,
            [scope] { scope->setTokens(ThemeStore::shared().tokens()); });

    m_input = new InputCoordinator(this);
    // The document's editor is the input bar's; the coordinator moves the
    // keyboard between it and the terminal.
    m_input->editorFor = [](const ComposerSession &document) {
        // The dynamic_cast gives null when the document's editor is not a QPlainTextEdit.
        return dynamic_cast<QPlainTextEdit *>(document.editor());
    };
    // While the selected tab's shell has ended its bar keeps the keyboard:
    // typing there must not reach the toolbar's title or any other control.
    m_input->restingViewFor = [this](const TerminalTab &tab) -> QWidget * {
        // Only the tab this window shows has a destination bar here; any other tab gets null.
        if (!m_tabContent || &m_tabContent->tab() != &tab)
            return nullptr;
        return m_tabContent->destinationBar();
    };
    m_input->attach(this);
    m_sizing = new ComposerSizing(UserDefaults::standard(), this);

    // Both build steps must come before the connections and calls below. updateTitle uses the host
    // label and title button made in buildToolBar, and showSelectedTab uses the pages and tab
    // layout made in buildContent.
    buildToolBar();
    buildContent();
    buildMenuBar(*this, m_application);
    new TabDragController(*this, m_application);
    // The chrome follows the theme, not the desktop: in automatic mode the
    // desktop's palette may be light under a dark theme.
    applyThemePalette(this, scope->tokens());
    // The toolbar is tinted again as well, because its fill is worked out from the same tokens.
    connect(scope, &ThemeScope::tokensChanged, this, [this, scope] {
        applyThemePalette(this, scope->tokens());
        tintToolBar();
    });

    Workspace &workspace = *m_workspace;
    // tabsChanged also leads here. showSelectedTab only refreshes the title when the selected tab
    // and its view are unchanged.
    connect(&workspace, &Workspace::selectedTabIDChanged, this, &MainWindow::showSelectedTab);
    connect(&workspace, &Workspace::tabsChanged, this, &MainWindow::showSelectedTab);
    connect(&workspace, &Workspace::windowLabelChanged, this, &MainWindow::updateTitle);
    connect(&workspace, &Workspace::windowLabelChanged, this, &MainWindow::tintToolBar);
    connect(&workspace, &Workspace::showExplorerChanged, this, &MainWindow::updateToolBar);
    connect(&workspace, &Workspace::pendingCloseTabIDChanged, this, &MainWindow::askToClosePendingTab);
    // The flag works as a one-shot request: it is reset at once and the settings window opened.
    // The early return ignores the change that the reset itself may signal.
    connect(&workspace, &Workspace::showSettingsChanged, this, [this] {
        if (!m_workspace->showSettings())
            return;
        m_workspace->setShowSettings(false);
        if (m_application.openSettings)
            m_application.openSettings();
    });
    // The label switch and the title size apply in every window at once,
    // the windows behind the settings included.
    connect(&TabSettingsNotifier::shared(), &TabSettingsNotifier::changed, this, [this](const QString &key) {
        // Other keys are ignored. readLabelSettings reads both the label switch and the title size
        // together.
        if (key == QLatin1String(LabelPreferences::kEnabledKey) || key == QLatin1String(kTabTitleSizeKey))
            readLabelSettings();
    });
    // Runs once here so the first tab, or the empty page, is in place before the window is shown.
    showSelectedTab();
    updateToolBar();
}

MainWindow::~MainWindow()
{
    // Cuts the per-tab connections made in showSelectedTab, whose senders belong to the tab and
    // not to this window.
    for (const QMetaObject::Connection &connection : m_tabConnections)
        disconnect(connection);
}

TerminalSession *MainWindow::session() const
{
    // Null while no tab is shown.
    return m_tab ? &m_tab->session() : nullptr;
}

void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Janela"));
    // The toolbar cannot be moved, floated or hidden: its toggle action is hidden and the window
    // offers no context menu.
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_explorerAction = m_toolBar->addAction(QStringLiteral("Arquivos"));
    m_explorerAction->setCheckable(true);
    m_explorerAction->setToolTip(
        AppShortcuts::helpText(QStringLiteral("Mostrar arquivos da sessão"), AppShortcuts::Command::toggleExplorer));
    connect(m_explorerAction, &QAction::triggered, this,
            [this](bool checked) { m_workspace->setShowExplorer(checked); });
    // widgetForAction may return null, so the accessible name is set only when a button exists.
    if (QWidget *button = m_toolBar->widgetForAction(m_explorerAction))
        button->setAccessibleName(QStringLiteral("Mostrar ou ocultar arquivos"));

    // Expanding spacers on both sides centre the title button and host label between the actions.
    auto *left = new QWidget(m_toolBar);
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(left);
    // The window's name while labels are on; the host alone otherwise.
    m_titleButton = new WindowTitleButton(*m_workspace, m_toolBar);
    m_titleButton->setShortcutText(AppShortcuts::display(AppShortcuts::Command::nameWindow));
    // The actions returned by addWidget are kept so updateTitle can hide one of the title button
    // and the host label and show the other.
    m_titleButtonAction = m_toolBar->addWidget(m_titleButton);
    m_host = new QLabel(m_toolBar);
    m_host->setTextFormat(Qt::PlainText);
    m_hostAction = m_toolBar->addWidget(m_host);
    auto *right = new QWidget(m_toolBar);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(right);

    auto *newTab = new QToolButton(m_toolBar);
    newTab->setText(QStringLiteral("Nova aba"));
    newTab->setPopupMode(QToolButton::InstantPopup);
    auto *newTabMenu = new QMenu(newTab);
    newTab->setMenu(newTabMenu);
    // The menu is rebuilt each time it opens, so the profiles and the enabled states match the
    // workspace at that moment.
    connect(newTabMenu, &QMenu::aboutToShow, this, [this, newTabMenu] {
        newTabMenu->clear();
        // This one answer enables or disables both "Duplicar aba" and "Nova aba na mesma pasta".
        const bool canOpen = m_workspace->canOpenTab(std::nullopt);
        newTabMenu->addAction(QStringLiteral("Duplicar aba"), this, [this] { m_workspace->duplicateTab(); })
            ->setEnabled(canOpen);
        newTabMenu->addAction(QStringLiteral("Nova aba na mesma pasta"), this,
                              [this] { m_workspace->newTabInSameFolder(); })
            ->setEnabled(canOpen);
        newTabMenu->addSeparator();
        // A long name is elided (Ajustes shows it whole), and an "&" is shown
        // as typed, never taken for a mnemonic.
        const QFontMetrics metrics(newTabMenu->font());
        for (const Profile &profile : m_workspace->profiles()) {
            const QUuid id = profile.id;
            const QString shown = metrics.elidedText(profile.name, Qt::ElideRight, kProfileMenuTextWidth);
            // Example: a profile named "A&B" becomes the text "A&&B", which the menu draws as A&B
            // with no mnemonic.
            newTabMenu->addAction(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")), this,
                                  [this, id] { m_workspace->newTab(id); });
        }
        newTabMenu->addSeparator();
        QAction *manage = newTabMenu->addAction(QStringLiteral("Gerenciar perfis…"), this, [this] {
            // On the selected tab's profile, the one this window works with.
            if (const TerminalTab *tab = m_workspace->selectedTab())
                SettingsNavigation::shared().setRequestedPane(SettingsSelection::profile(tab->profileID()));
            if (m_application.openSettings)
                m_application.openSettings();
        });
        // Without an openSettings handler, the entry is shown but disabled.
        manage->setEnabled(bool(m_application.openSettings));
    });
    m_toolBar->addWidget(newTab);

    auto *themeMenu = new ThemeMenuButton(ThemeStore::shared(), m_toolBar);
    // The themes entry asks for the "Temas" pane, then opens the window.
    if (m_application.openSettings)
        themeMenu->setOpenThemeSettings([this] {
            SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::themes);
            if (m_application.openSettings)
                m_application.openSettings();
        });
    m_toolBar->addWidget(themeMenu);

    QAction *settings = m_toolBar->addAction(QStringLiteral("Ajustes"), this, [this] {
        if (m_application.openSettings)
            m_application.openSettings();
    });
    // The tooltip shows the settings shortcut, which comes from settingsShortcut() and not from a
    // Command value.
    settings->setToolTip(QStringLiteral("Ajustes · ") + AppShortcuts::display(AppShortcuts::settingsShortcut()));
    settings->setEnabled(bool(m_application.openSettings));

    auto *gap = new QWidget(m_toolBar);
    gap->setFixedWidth(kToolBarGap);
    m_toolBar->addWidget(gap);
    auto *assistant = new AssistantToggle(*m_workspace, m_toolBar);
    assistant->setShortcutText(AppShortcuts::display(AppShortcuts::Command::toggleAssistant));
    m_toolBar->addWidget(assistant);
}

void MainWindow::buildContent()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabStrip = new TabStrip(*m_workspace, central);
    m_tabStrip->setNewTabShortcutText(AppShortcuts::display(AppShortcuts::Command::newTab));
    layout->addWidget(m_tabStrip);
    // Return from the tab strip's keyboard navigation puts focus in the shown terminal. With no
    // session, nothing happens.
    connect(m_tabStrip, &TabStrip::keyboardReturnRequested, this, [this] {
        if (TerminalSession *current = session())
            current->terminalView()->setFocus();
    });
    auto *divider = new QFrame(central);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    m_content = new QWidget(central);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    layout->addWidget(m_content, 1);
    // The explorer pane is on the left and the pages on the right. Neither side can be collapsed,
    // and only the pages take extra width as the window grows.
    m_split = new QSplitter(Qt::Horizontal, m_content);
    contentLayout->addWidget(m_split);
    m_split->setChildrenCollapsible(false);
    m_explorerPane = new QWidget(m_split);
    m_explorerPane->setMinimumWidth(200);
    m_explorerPane->setMaximumWidth(560);
    m_explorerPane->hide();
    // Page 0 holds the tab content and page 1 the empty state. showSelectedTab switches between
    // them by these indices, so the order in which they are added matters.
    m_pages = new QStackedWidget(m_split);
    m_pages->setMinimumWidth(520);
    m_split->setStretchFactor(1, 1);
    // Notices take their own room above the content, so the terminal's
    // first row stays in sight.
    m_toast = new NoticeToast(*m_workspace, m_content);
    // Inserted at index 0, so the toast sits above the splitter rather than over it.
    contentLayout->insertWidget(0, m_toast);

    m_tabPage = new QWidget(m_pages);
    m_tabLayout = new QVBoxLayout(m_tabPage);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(0);
    m_pages->addWidget(m_tabPage);

    auto *empty = new QWidget(m_pages);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto *emptyTitle = new QLabel(QStringLiteral("Seu espaço de trabalho"), empty);
    QFont titleFont = emptyTitle->font();
    titleFont = TextSize::scaled(titleFont, 1.4);
    titleFont.setBold(true);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto *emptyText =
        new QLabel(QStringLiteral("Abra uma aba para começar uma sessão local ou conectar um perfil SSH."), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    auto *emptyButton = new ThemedProminentButton(QStringLiteral("Nova aba"), empty);
    // The empty-state button opens a tab with the workspace's default choice, because newTab is
    // called with no profile.
    connect(emptyButton, &QPushButton::clicked, this, [this] { m_workspace->newTab(); });
    emptyLayout->addWidget(emptyButton, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_pages->addWidget(empty);

    setCentralWidget(central);

}

void MainWindow::showSelectedTab()
{
    TerminalTab *selected = m_workspace->selectedTab();
    // If the same tab is still shown, or there is still no tab, only the title may have changed. A
    // selected tab that has no content yet falls through and gets a view.
    if (selected == m_tab && (m_tabContent || !selected)) {
        updateTitle();
        return;
    }
    // The previous tab's connections are cut before m_tab changes, so that tab's signals no longer
    // update this window.
    for (const QMetaObject::Connection &connection : m_tabConnections)
        disconnect(connection);
    m_tabConnections.clear();
    if (m_tabContent) {
        // Out of the page at once: until its deferred deletion it would share
        // the page with the new view, whose terminal (and shell) would be
        // sized for half the room first.
        m_tabLayout->removeWidget(m_tabContent);
        m_tabContent->hide();
        m_tabContent->deleteLater();
        m_tabContent = nullptr;
    }
    m_tab = selected;
    if (!selected) {
        // Index 1 is the empty workspace page.
        m_pages->setCurrentIndex(1);
        m_input->reconcile(nullptr, false, false);
        updateTitle();
        updateExplorerColumn();
        emit shownTabChanged();
        return;
    }
    m_pages->setCurrentIndex(0);
    // Each tab gets a view of its own; the view starts the session once it
    // hosts the terminal.
    TerminalTabContent::Environment environment;
    environment.input = m_input;
    environment.sizing = m_sizing;
    environment.themes = &ThemeStore::shared();
    environment.keys = keyLabels();
    environment.openSettings = m_application.openSettings;
    environment.account = &AccountStore::shared();
    // The lambda captures the workspace pointer rather than the window, so sign-in uses only that
    // workspace and the account store.
    environment.assistant.signInForAgent = [workspace = m_workspace](TerminalTab &tab, QWidget *parent) {
        presentAgentSignIn(*workspace, tab, AccountStore::shared(), parent);
    };
    environment.assistant.makePanel = [this](TerminalTab &tab, QWidget *parent) -> QWidget * {
        auto *panel = AssistantPanel::forTab(*m_workspace, tab, [this] {
            SettingsNavigation::shared().setRequestedPane(SettingsSelection::Kind::assistant);
            if (m_application.openSettings)
                m_application.openSettings();
        }, keyLabels(), parent);
        LayoutProbe::shared().track(QStringLiteral("assistantPanel"), panel);
        return panel;
    };
    // The consent sheet stays while the tab's flag holds; its settings link
    // opens the assistant's pane.
    environment.assistant.askContextConsent = [this](TerminalTab &tab, QWidget *parent) {
        presentContextConsent(*m_workspace, tab, parent, m_application.openSettings);
    };
    // The last profile whose id matches the tab's wins. If none matches, profile stays empty and
    // the content is built without one.
    std::optional<Profile> profile;
    for (const Profile &candidate : m_workspace->profiles()) {
        if (candidate.id == selected->profileID())
            profile = candidate;
    }
    m_tabContent = new TerminalTabContent(*m_workspace, *selected, profile, environment, m_tabPage);
    m_tabLayout->addWidget(m_tabContent, 1);
    TerminalSession &tabSession = selected->session();
    // This and the next two connections keep the window title in step with the session title, the
    // host and the tab's custom title. They are kept in m_tabConnections so the next switch can
    // cut them.
    m_tabConnections.push_back(connect(&tabSession, &TerminalSession::titleChanged, this, &MainWindow::updateTitle));
    m_tabConnections.push_back(connect(&tabSession, &TerminalSession::hostChanged, this, &MainWindow::updateTitle));
    m_tabConnections.push_back(connect(selected, &TerminalTab::customTitleChanged, this, &MainWindow::updateTitle));
    // The explorer beside a local tab follows the ssh typed in it, and the
    // local explorer comes and goes with the shell's local context.
    for (auto signal : {&TerminalSession::remoteTrackerChanged, &TerminalSession::historyContextChanged,
                        &TerminalSession::presentationRevisionChanged})
        m_tabConnections.push_back(connect(&tabSession, signal, this, &MainWindow::updateExplorerColumn));
    // The coordinator is updated before the title and explorer, on both paths through this method.
    m_input->reconcile(selected, false, false);
    updateTitle();
    updateExplorerColumn();
    // Emitted on both paths, only after the title and the explorer column have been updated.
    emit shownTabChanged();
}

// The display texts of the composer's commands. They are built fresh for each tab content and each
// assistant panel, so both show the current bindings.
ComposerKeyLabels MainWindow::keyLabels()
{
    using Command = AppShortcuts::Command;
    ComposerKeyLabels keys;
    keys.interrupt = AppShortcuts::display(Command::interrupt);
    keys.toggleKeyboardOwner = AppShortcuts::display(Command::toggleKeyboardOwner);
    keys.toggleAssistant = AppShortcuts::display(Command::toggleAssistant);
    keys.toggleDestination = AppShortcuts::display(Command::toggleDestination);
    keys.toggleAgent = AppShortcuts::display(Command::toggleAgent);
    keys.focusInput = AppShortcuts::display(Command::focusInput);
    keys.restartSession = AppShortcuts::display(Command::restartSession);
    keys.reconnect = AppShortcuts::display(Command::reconnect);
    return keys;
}

// Order of precedence: the window label's title (labels on), then the tab's custom title (labels
// on), then the session title, then "OVIX" with no tab. Example: labels off and window titled
// "Build" gives the session title.
QString MainWindow::titleText() const
{
    const bool labels = m_labelsEnabled;
    if (labels && m_workspace->windowLabel().title)
        return *m_workspace->windowLabel().title;
    if (const TerminalTab *selected = m_workspace->selectedTab()) {
        if (labels && selected->customTitle())
            return *selected->customTitle();
        return selected->session().title();
    }
    return QStringLiteral("OVIX");
}

void MainWindow::updateTitle()
{
    setWindowTitle(titleText());
    const TerminalTab *selected = m_workspace->selectedTab();
    // With no tab, the host text is "Terminal".
    const QString host = selected ? selected->session().host() : QStringLiteral("Terminal");
    m_host->setText(host);
    m_host->setAccessibleName(QStringLiteral("Host da sessão: ") + host);
    m_titleButton->setHost(host);
    // The labels switch shows one of the title button and the host label, never both.
    m_titleButtonAction->setVisible(m_labelsEnabled);
    m_hostAction->setVisible(!m_labelsEnabled);
}

void MainWindow::readLabelSettings()
{
    const UserDefaults &defaults = UserDefaults::standard();
    const bool enabled = LabelPreferences::enabled(defaults);
    // Only when labels change from on to off: an open tab rename is ended and window label editing
    // is stopped.
    if (!enabled && m_labelsEnabled) {
        if (const auto renaming = m_workspace->renamingTabID())
            m_workspace->endRenamingTab(*renaming);
        m_workspace->setEditingWindowLabel(false);
    }
    m_labelsEnabled = enabled;
    m_tabStrip->setLabelsEnabled(enabled);
    // The title size is read on every call, whatever the labels switch is.
    m_tabStrip->setTitleSize(currentTabTitleSize(defaults));
    updateTitle();
    tintToolBar();
}

void MainWindow::tintToolBar()
{
    // The window's colour tints its toolbar while labels are shown.
    const LabelPalette palette{ThemeScope::tokensFor(this)};
    // With labels off, std::nullopt asks the palette for the toolbar colour that has no label
    // colour.
    const ThemeColor fill = palette.toolbar(m_labelsEnabled ? m_workspace->windowLabel().color : std::nullopt);
    QPalette toolbarPalette = m_toolBar->palette();
    toolbarPalette.setColor(QPalette::Window, toQColor(fill));
    m_toolBar->setPalette(toolbarPalette);
    // Without auto fill, the Window colour set in the palette would not be painted behind the
    // toolbar.
    m_toolBar->setAutoFillBackground(true);
}

void MainWindow::updateToolBar()
{
    m_explorerAction->setChecked(m_workspace->showExplorer());
    m_explorerPane->setVisible(m_workspace->showExplorer());
}

void MainWindow::askToClosePendingTab()
{
    const std::optional<QUuid> pending = m_workspace->pendingCloseTabID();
    // Does nothing when no close is pending or a dialog is already open, so another change to the
    // pending id while the dialog runs is ignored.
    if (!pending || m_askingToClose)
        return;
    const QUuid id = *pending;
    const bool closesWindow = m_workspace->closesWindowWithTab(id);
    QString message;
    if (const TerminalTab *tab = m_workspace->tab(id)) {
        // A message is built only when the workspace reports a close risk. Otherwise the dialog
        // body is empty.
        if (const auto risk = m_workspace->closeRisk(id)) {
            const QString title = m_labelsEnabled && tab->customTitle() ? *tab->customTitle() : tab->session().title();
            message = TerminationPolicy::closeTabMessage(*risk, title, closesWindow).value_or(QString());
        }
    }
    // While the application is asking to quit, the pending close is dropped and the quit is
    // requested instead, before any dialog is shown.
    if (m_application.isAskingToQuit()) {
        m_workspace->setPendingCloseTabID(std::nullopt);
        m_application.requestQuit();
        return;
    }
    // The WindowQuestion lasts for the whole dialog and ends with this method.
    const Application::WindowQuestion asking(m_application);
    m_askingToClose = true;
    const bool confirmed = runCloseConfirmationAlert(
        {closesWindow ? QStringLiteral("Fechar aba e janela?") : QStringLiteral("Fechar aba?"), message,
         closesWindow ? QStringLiteral("Fechar aba e janela") : QStringLiteral("Fechar aba")},
        this);
    m_askingToClose = false;
    // The pending id is cleared whatever the answer, so a later request for the same tab asks
    // again.
    m_workspace->setPendingCloseTabID(std::nullopt);
    if (confirmed)
        m_workspace->closeTab(id);
}

void MainWindow::focusInput()
{
    m_input->focusInput();
}

void MainWindow::toggleKeyboardOwner()
{
    if (TerminalTab *selected = m_workspace->selectedTab())
        m_input->toggleKeyboardOwner(*selected);
}

void MainWindow::closeSelectedTab()
{
    // With no tab selected, the command closes the window itself.
    if (const auto selected = m_workspace->selectedTabID())
        m_workspace->requestCloseTab(*selected);
    else
        close();
}

bool MainWindow::canFindOutput() const
{
    // Finding only applies while the shown tab is in terminal mode.
    return m_tab && m_tab->mode() == ComposerMode::terminal;
}

void MainWindow::findOutput()
{
    if (canFindOutput())
        m_tab->session().findOutput();
}

void MainWindow::chooseDirectory()
{
    // The dialog is opened with open() rather than exec(), so it does not block here, and it
    // deletes itself when closed.
    auto *dialog = new QFileDialog(this, QStringLiteral("Escolher pasta local"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Abrir pasta"));
    PortugueseFileColumns::install(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The QPointer guards against the workspace being gone before a folder is picked. An empty
    // path is ignored.
    QPointer<Workspace> workspace(m_workspace);
    connect(dialog, &QFileDialog::fileSelected, this, [workspace](const QString &path) {
        if (workspace && !path.isEmpty())
            workspace->openDirectory(path);
    });
    dialog->open();
}

void MainWindow::applyPlacement(const QRect &frame)
{
    QList<WindowPlacement::Screen> screens;
    std::optional<qsizetype> main;
    // Every screen is listed with its full and available areas, and the primary screen's index is
    // noted. main stays empty when no screen is the primary.
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen())
            main = screens.size();
        screens.append({screen->geometry(), screen->availableGeometry()});
    }
    // The frame is first clamped vertically to the screens, then placed.
    placeFrame(WindowPlacement::clampYDown(frame, screens, main));
}

void MainWindow::placeFrame(const QRect &frame)
{
    QList<WindowPlacement::Framed> others;
    // The other visible windows give frame-against-client samples that help work out the
    // decorations.
    for (MainWindow *window : m_application.windows()) {
        if (window != this && window->isVisible())
            others.append({window->frameGeometry(), window->geometry()});
    }
    // setGeometry takes the client area, so the frame wanted is turned back into a client
    // rectangle through the decoration margins.
    const QMargins decorations = WindowPlacement::decorations({frameGeometry(), geometry()}, others);
    setGeometry(WindowPlacement::geometryForFrame(frame, decorations));
}

void MainWindow::keepOnScreen()
{
    // Without decorations no window manager placed the window (or none is
    // there to keep it reachable): it stays where it was put. The offscreen
    // platform draws frames of its own but has no screen anyone looks at.
    const QMargins decorations = WindowPlacement::decorations({frameGeometry(), geometry()}, {});
    const QScreen *shownOn = screen();
    // Maximized, full-screen and minimized windows are left where they are, as is a window with no
    // screen.
    if (decorations.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen") || !shownOn || isMaximized() || isFullScreen() || isMinimized())
        return;
    const QRect frame = WindowPlacement::onScreen(frameGeometry(), shownOn->availableGeometry(), decorations);
    // The window moves only when onScreen changed the frame.
    if (frame != frameGeometry())
        setGeometry(WindowPlacement::geometryForFrame(frame, decorations));
}

void MainWindow::rememberSize()
{
    // Neither full-screen sizes nor hidden windows are remembered.
    if (isFullScreen() || !isVisible())
        return;
    WindowSizeMemory::remember(size(), UserDefaults::standard());
}

bool MainWindow::event(QEvent *event)
{
    // The base class handles the event first. The first-paint check below then runs only once,
    // guarded by m_frameShown.
    const bool handled = QMainWindow::event(event);
    // The window paints first of its widgets, and the platform sends the
    // frame to the display only once the event loop's pass ends: a timer
    // started now fires in a later pass, after that.
    if (event->type() == QEvent::Paint && !m_frameShown) {
        m_frameShown = true;
        QTimer::singleShot(0, this, [this] {
            StartupTrace::mark("first frame shown");
            keepOnScreen();
            emit firstFrameShown();
        });
    }
    return handled;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    readLabelSettings();
    // exchange returns the old flag, so only the first show applies a placement stored in the
    // registry for this id.
    if (!std::exchange(m_shownOnce, true)) {
        if (const auto placement = m_application.registry().takePlacement(m_id))
            applyPlacement(*placement);
    }
    // The application is told of every show, not only the first.
    m_application.windowShown(*this);
    // The summary's automatic-updates row only when the application's
    // updater can check at all; this build's has no framework, so none.
    if (!m_onboarding) {
        // The presenter is made on the first show and told of each show. Its callback gives
        // nullopt when the updater cannot check, and otherwise the updater's automatic-checks
        // setting.
        m_onboarding = new OnboardingPresenter(PermissionsModel::shared(), this, [this]() -> std::optional<bool> {
            const AppUpdater &updater = m_application.updater();
            if (!updater.isAvailable())
                return std::nullopt;
            return updater.automaticallyChecks();
        });
    }
    m_onboarding->windowShown();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Each resize starts m_sizeTimer with the settle delay before rememberSize runs.
    m_sizeTimer.start(std::chrono::duration_cast<Duration>(kSizeSettleDelay), [this] { rememberSize(); });
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // On becoming active, the window reads the label settings again, since they may have changed
    // while another window was in front, and saves its size.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        readLabelSettings();
        rememberSize();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // While the application is quitting, the close goes straight to the base class, with no
    // confirmation, no saved size and no closed signal.
    if (!m_application.isQuitting()) {
        // The registry decides whether this window may close, using the callback to answer any
        // confirmation it needs.
        const bool mayClose = m_application.registry().shouldClose(m_id, [this](const CloseConfirmation &confirmation) {
            // The quit's question covers this window's work too.
            if (m_application.isAskingToQuit()) {
                m_application.requestQuit();
                // Answering false keeps the window open while the quit's own question is pending.
                return false;
            }
            const Application::WindowQuestion asking(m_application);
            return m_application.ask(confirmation, this);
        });
        if (!mayClose) {
            event->ignore();
            return;
        }
        // The size is saved and closed emitted only once the close has been allowed.
        rememberSize();
        emit closed();
    }
    QMainWindow::closeEvent(event);
}

} // namespace ovix::app
