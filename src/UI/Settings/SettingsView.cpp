/*
 * Builds and runs the settings window. The constructor fills a placeholder draft, registers one
 * pane factory per hosted selection kind, lays out a warning label above a splitter of the sidebar
 * and a stacked detail (profile editor or scrolling pane host), and adds window-wide undo, redo
 * and find actions. showDetail destroys the shown pane and builds a new one from its factory on
 * every call. Workspace signals rebuild the sidebar and re-check the stored font size, and the
 * workspace's destruction deletes the window. Closing passes through closeEvent, which asks about
 * unsaved changes unless m_closeConfirmed was set for that one close.
 */
#include "UI/Settings/SettingsView.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantController.h"
#include "Assistant/AssistantPreferences.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/UserDefaults.h"
#include "Blocks/BlockPreferences.h"
#include "History/CustomCompletionStore.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeStore.h"
#include "UI/Account/AccountSettingsView.h"
#include "UI/Assistant/AssistantSettingsView.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/Permissions/PermissionsSettingsView.h"
#include "UI/Settings/CursorSettingsView.h"
#include "UI/Settings/ProfileEditorView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Settings/ThemeSettingsView.h"
#include "UI/Settings/UpdateSettingsView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "Updates/AppUpdater.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace ovix {

// Precedence by example: status "Salvo", isError false and unsaved changes give success with
// "Salvo"; an empty status with unsaved changes gives the unsaved note; no status and no changes
// give Kind::none.
SettingsFooterStatus settingsFooterStatus(const std::optional<QString> &status, bool isError, bool hasUnsavedChanges)
{
    using Kind = SettingsFooterStatus::Kind;
    // An empty string counts as no status, so it never hides the unsaved note.
    if (status && !status->isEmpty())
        return {isError ? Kind::error : Kind::success, *status};
    if (hasUnsavedChanges)
        return {Kind::unsaved, QStringLiteral("Alterações não salvas")};
    return {};
}

// m_selection is still empty here, so the showDetail call at the end puts the editor page up with
// no pane built.
SettingsView::SettingsView(Workspace &workspace, AppUpdater &updater, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_workspace(&workspace)
    , m_updater(updater)
    , m_themes(ThemeStore::shared())
    , m_navigation(SettingsNavigation::shared())
    , m_controller(new AssistantController(this))
    , m_undoStack(new QUndoStack(this))
{
    // Until the window shows, the draft is a placeholder of its own.
    m_draft.id = QUuid::createUuid();
    m_draft.name = QStringLiteral("Pessoal");
    m_draft.directory = QDir::homePath();
    m_draft.shell = Workspace::defaultShell();
    m_draft.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
    m_draft.saveHistory = true;
    m_draft.fontSize = Profile::kDefaultFontSize;

    using Kind = SettingsSelection::Kind;
    // Only kinds present in this map are hosted: hostedPanes() and hosts() both read it, and
    // showDetail builds from it.
    m_paneFactories[Kind::account] = [](QWidget *parent) -> QWidget * {
        return new AccountSettingsView(AccountStore::shared(), ThemeStore::shared(), parent);
    };
    m_paneFactories[Kind::assistant] = [](QWidget *parent) -> QWidget * {
        return new AssistantSettingsView(AssistantPreferences::shared(), AccountStore::shared(), parent);
    };
    // The lambdas that capture this read m_workspace when they run, so a pane built after
    // setWorkspace uses the new workspace. This one takes the workspace's own completion store
    // when it has one, otherwise the shared store, and is the only pane given the undo stack.
    m_paneFactories[Kind::autocomplete] = [this](QWidget *parent) -> QWidget * {
        CustomCompletionStore &store =
            m_workspace->customCompletions ? *m_workspace->customCompletions : CustomCompletionStore::shared();
        return new AutocompleteSettingsView(*m_workspace, store, m_undoStack, m_historySearch, parent);
    };
    // The shortcut texts are copied in when the pane is built; setGeneralShortcutTexts only stores
    // them, so a "Geral" pane already showing keeps the texts it was built with.
    m_paneFactories[Kind::general] = [this](QWidget *parent) -> QWidget * {
        auto *pane = new GeneralSettingsView(*m_workspace, parent);
        pane->setShortcutTexts(m_generalShortcutTexts);
        return pane;
    };
    m_paneFactories[Kind::terminal] = [](QWidget *parent) -> QWidget * {
        return new CursorSettingsView(CursorPreferences::shared(), RenderingPreferences::shared(),
                                      BlockPreferences::shared(), ThemeStore::shared(), parent);
    };
    m_paneFactories[Kind::themes] = [](QWidget *parent) -> QWidget * {
        return new ThemeSettingsView(ThemeStore::shared(), parent);
    };
    m_paneFactories[Kind::updates] = [this](QWidget *parent) -> QWidget * {
        return new UpdateSettingsView(m_updater, UpdateSettingsView::buildFeedHost(), parent);
    };
    m_paneFactories[Kind::permissions] = [](QWidget *parent) -> QWidget * {
        return new PermissionsSettingsView(PermissionsModel::shared(), parent);
    };

    setWindowTitle(QStringLiteral("Ajustes"));
    setFixedSize(kWidth, kHeight);
    // The scope must be installed before applyTheme, which looks it up with ThemeScope::find and
    // uses the result at once.
    ThemeScope::install(this);
    applyTheme();
    connect(&m_themes, &ThemeStore::tokensChanged, this, &SettingsView::applyTheme);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Hidden until updatePreferencesWarning finds a read failure when the window shows.
    m_preferencesWarning = settingsError(new QLabel(this));
    m_preferencesWarning->setContentsMargins(20, 10, 20, 10);
    // As tall as its wrapped lines: the window's fixed height goes to the
    // split below it.
    m_preferencesWarning->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_preferencesWarning->hide();
    layout->addWidget(m_preferencesWarning);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Neither side can be dragged down to zero width; the sidebar and detail minimums hold
    // instead.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter, 1);
    m_sidebar = new SettingsSidebar(*this, m_splitter);
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_sidebar->setMaximumWidth(kSidebarMaximum);
    m_detail = new QStackedWidget(m_splitter);
    m_detail->setMinimumWidth(kDetailMinimum);
    // The detail stack has two pages, the editor and the pane host; showDetail only switches
    // between them and swaps the host's widget.
    m_editor = new ProfileEditorView(*this, m_detail);
    m_detail->addWidget(m_editor);
    m_paneHost = new QScrollArea(m_detail);
    m_paneHost->setWidgetResizable(true);
    m_paneHost->setFrameShape(QFrame::NoFrame);
    // Tab goes through the pane's controls, not through its frame.
    m_paneHost->setFocusPolicy(Qt::NoFocus);
    m_detail->addWidget(m_paneHost);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // With the fixed 820 px width the initial split is 190 px sidebar and 630 px detail; the
    // splitter still keeps each side inside its own minimum and maximum width.
    m_splitter->setSizes({kSidebarIdeal, kWidth - kSidebarIdeal});

    // Not a terminal: plain Ctrl is free for the usual editing keys here.
    QAction *undo = m_undoStack->createUndoAction(this, QStringLiteral("Desfazer"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = m_undoStack->createRedoAction(this, QStringLiteral("Refazer"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    auto *find = new QAction(QStringLiteral("Buscar no histórico…"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, this, &SettingsView::findInHistory);
    // Window context lets these keys fire from any control of this window, but not from other
    // windows.
    for (QAction *action : {undo, redo, find}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    watchWorkspace();
    // A request arriving while hidden stays in the navigation; showEvent takes it when the window
    // next shows.
    connect(&m_navigation, &SettingsNavigation::requestedPaneChanged, this, [this] {
        if (isVisible() && m_navigation.requestedPane())
            openRequestedPane();
    });
    showDetail();
}

// Old connections are dropped first, so after a workspace switch the previous workspace can
// neither trigger profilesChanged nor delete this window.
void SettingsView::watchWorkspace()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_workspaceConnections))
        disconnect(connection);
    m_workspaceConnections = {
        connect(m_workspace, &Workspace::profilesChanged, this, &SettingsView::profilesChanged),
        // The panes' models hold the workspace: the window never outlives it.
        connect(m_workspace, &QObject::destroyed, this, [this] { delete this; }),
    };
}

void SettingsView::setWorkspace(Workspace &workspace)
{
    // Same workspace: nothing to rebuild, and the pane keeps its state.
    if (m_workspace == &workspace)
        return;
    m_workspace = &workspace;
    watchWorkspace();
    // A pane is built for one workspace; the profile editor reads it afresh.
    // The history's search text is the user's, not the workspace's: the
    // rebuilt pane starts with it.
    if (m_selection && m_selection->kind() != SettingsSelection::Kind::profile) {
        // The query is read before showDetail deletes the pane, and m_historySearch is cleared
        // after the rebuild so that later fresh builds start empty.
        if (const AutocompleteSettingsView *pane = autocompletePane())
            m_historySearch = pane->history().query();
        showDetail();
        m_historySearch.clear();
    }
    // Rebuilds the sidebar from the new workspace's profiles and tells listeners the baseline list
    // moved.
    profilesChanged();
}

SettingsView::~SettingsView()
{
    // The panes go first, while the window they look up is whole.
    delete m_pane;
}

void SettingsView::setGeneralShortcutTexts(const GeneralSettingsView::ShortcutTexts &texts)
{
    // Only stored; it reaches the "Geral" pane the next time one is built.
    m_generalShortcutTexts = texts;
}

void SettingsView::setCloseKeys(const QList<QKeySequence> &keys)
{
    // Deleting the previous actions also takes them off this widget, so repeated calls never pile
    // up bindings; an empty list leaves the window with no close keys.
    qDeleteAll(m_closeActions);
    m_closeActions.clear();
    if (keys.isEmpty())
        return;
    auto *close = new QAction(QStringLiteral("Fechar janela"), this);
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    // Connected to close(), so the keys go through closeEvent and its unsaved-changes question
    // like the title-bar button.
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    m_closeActions.append(close);
}

// Keeps applicationPanes() order and drops every item whose kind has no factory here.
QList<SettingsSelection::PaneItem> SettingsView::hostedPanes() const
{
    QList<SettingsSelection::PaneItem> panes;
    for (const SettingsSelection::PaneItem &item : SettingsSelection::applicationPanes()) {
        if (m_paneFactories.contains(item.pane))
            panes.append(item);
    }
    return panes;
}

bool SettingsView::hosts(const SettingsSelection &selection) const
{
    // A profile selection is always hosted; other kinds only with a registered factory.
    return selection.kind() == SettingsSelection::Kind::profile || m_paneFactories.contains(selection.kind());
}

QMessageBox *SettingsView::shown(const QPointer<QMessageBox> &question)
{
    // Null both once the dialog is deleted (the QPointer clears) and while it still exists but is
    // hidden.
    return question && question->isVisible() ? question.data() : nullptr;
}

AutocompleteSettingsView *SettingsView::autocompletePane() const
{
    // Null when no pane is shown or the shown pane is another kind.
    return qobject_cast<AutocompleteSettingsView *>(m_pane.data());
}

void SettingsView::findInHistory()
{
    if (AutocompleteSettingsView *pane = autocompletePane())
        pane->findInHistory();
}

void SettingsView::applyTheme()
{
    const ThemeTokens &tokens = m_themes.tokens();
    // Tokens go to the scope first, for the widgets that read it, then into the window palette,
    // which every child inherits unless it sets its own.
    ThemeScope::find(this)->setTokens(tokens);
    // The whole window takes the accent as its tint: selected rows, checked
    // boxes and focus draw in it.
    QPalette palette = themePalette(tokens);
    palette.setColor(QPalette::Highlight, toQColor(tokens.accentFill));
    palette.setColor(QPalette::HighlightedText, toQColor(tokens.onAccent));
    setPalette(palette);
}

void SettingsView::showDetail()
{
    // A missing selection or a profile selection means the editor page.
    const bool onPane = m_selection && m_selection->kind() != SettingsSelection::Kind::profile;
    // Each pane is built anew when chosen, as a fresh view with no state
    // left from the last time.
    if (QWidget *old = m_paneHost->takeWidget()) {
        if (qobject_cast<AutocompleteSettingsView *>(old))
            m_undoStack->clear();
        delete old;
    }
    if (onPane) {
        const auto factory = m_paneFactories.find(m_selection->kind());
        // A kind without a factory still switches to the host, which stays empty; hosts() keeps
        // such selections out.
        if (factory != m_paneFactories.end()) {
            m_pane = factory->second(m_paneHost);
            m_paneHost->setWidget(m_pane);
        }
        m_detail->setCurrentWidget(m_paneHost);
        return;
    }
    m_detail->setCurrentWidget(m_editor);
}

void SettingsView::profilesChanged()
{
    m_sidebar->rebuild();
    // followZoom runs only when the stored size differs from the last one seen, e.g. 13 to 14
    // calls followZoom(14); profile edits that leave the size alone skip it.
    const std::optional<double> stored = storedFontSize();
    if (stored != m_lastStoredFontSize) {
        m_lastStoredFontSize = stored;
        followZoom(stored);
    }
    // The remove button and the save buttons read the list too.
    emit baselineChanged();
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimised, and keep
    // the current selection and draft.
    if (event->spontaneous())
        return;
    // Every showing starts again at the selected tab's profile.
    std::optional<SettingsSelection> initial;
    // The selected tab's profile wins, else the first profile; with no profiles the selection
    // becomes none.
    if (const TerminalTab *tab = m_workspace->selectedTab())
        initial = SettingsSelection::profile(tab->profileID());
    else if (!m_workspace->profiles().isEmpty())
        initial = SettingsSelection::profile(m_workspace->profiles().first().id);
    // Only a changed selection rebuilds the detail, syncs the sidebar and signals; the draft is
    // reloaded either way.
    if (initial != m_selection) {
        m_selection = initial;
        m_lastStoredFontSize = storedFontSize();
        showDetail();
        m_sidebar->sync();
        emit selectionChanged();
    }
    loadProfile();
    // Taken after loadProfile so a requested pane or profile moves away from the freshly loaded
    // draft.
    openRequestedPane();
    updatePreferencesWarning();
}

void SettingsView::updatePreferencesWarning()
{
    // Said once, at the top, rather than after every change: each one
    // applies for this run and none reaches the file.
    const UserDefaults &defaults = UserDefaults::standard();
    const std::optional<QString> failure = defaults.readFailure();
    if (!failure) {
        m_preferencesWarning->hide();
        return;
    }
    // Trailing periods go so the reason fits inside the sentence's parentheses: "bad syntax.."
    // becomes "bad syntax".
    QString reason = failure->trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    m_preferencesWarning->setText(
        QStringLiteral("As preferências não podem ser salvas até que o arquivo %1 seja corrigido (%2). As mudanças "
                       "feitas em Ajustes valem só até fechar o OVIX.")
            .arg(defaults.filePath(), reason));
    m_preferencesWarning->show();
}

void SettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Each running task is cancelled and its optional emptied, so a later check sees no task.
    for (std::optional<CancellationSource> *task : {&loginTask, &modelTask, &keyTask}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
}

void SettingsView::closeEvent(QCloseEvent *event)
{
    // std::exchange both reads and clears the flag, so a confirmation covers exactly one close.
    if (std::exchange(m_closeConfirmed, false) || !hasUnsavedChanges()) {
        event->accept();
        return;
    }
    // Ignoring keeps the window open while askBeforeClosing puts the question up.
    event->ignore();
    askBeforeClosing();
}

void SettingsView::closeAsking(std::function<void(bool closed)> answered)
{
    if (!hasUnsavedChanges()) {
        close();
        // With nothing unsaved, closeEvent accepts, so the answer is whether the window is now
        // hidden.
        answered(!isVisible());
        return;
    }
    // The callback waits in m_closeAnswers; several callers may queue while one question shows.
    m_closeAnswers.push_back(std::move(answered));
    askBeforeClosing();
}

void SettingsView::closeDiscardingChanges()
{
    // Nobody waits for an answer any more.
    m_closeAnswers.clear();
    // Rejected dismisses each shown question without running its confirming action.
    for (const QPointer<QMessageBox> &question : {m_guardDialog, m_closeDialog, m_clearDialog, m_deleteDialog}) {
        if (question)
            question->done(QDialog::Rejected);
    }
    if (m_chooser)
        m_chooser->close();
    // The flag makes closeEvent accept without asking; it is reset afterwards so it never outlives
    // this call, whichever way close() went.
    m_closeConfirmed = true;
    close();
    m_closeConfirmed = false;
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    // What reaches the window is what no control took.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::escapePressed()
{
    QWidget *focus = focusWidget();
    if (focus && isSettingsSearchField(focus)) {
        // The static_cast relies on isSettingsSearchField accepting only QLineEdit widgets.
        auto *field = static_cast<QLineEdit *>(focus);
        if (!field->text().isEmpty()) {
            field->clear();
            return;
        }
    }
    // A non-empty field needs a second Escape to close; close() then goes through the
    // unsaved-changes question.
    close();
}

} // namespace ovix
