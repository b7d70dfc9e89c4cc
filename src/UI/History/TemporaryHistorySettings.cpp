/*
 * Builds a settings window whose sidebar list drives a stack of pages, and keeps at most one such
 * window per workspace. The constructor builds only the autocomplete page up front. It connects
 * the list's row changes to paneChosen, which builds the account and assistant pages the first
 * time they are chosen and then switches the stack to them. openTemporaryHistorySettings finds a
 * workspace's window in a static hash or creates one there, and the window's destroyed signal
 * removes that entry again.
 */
#include "UI/History/TemporaryHistorySettings.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantPreferences.h"
#include "History/CustomCompletionStore.h"
#include "Theme/ThemeStore.h"
#include "UI/Account/AccountSettingsView.h"
#include "UI/Assistant/AssistantSettingsView.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace ovix {

namespace {

// In the order of the settings window's sidebar.
enum PaneRow { accountRow, assistantRow, autocompleteRow };

// Each pane sits in a frameless scroll area that resizes its widget to the viewport, so a tall
// pane scrolls instead of stretching the window.
QScrollArea *paneScroller(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

// A function-local static creates one hash for the process on first call. The values are QPointer,
// so a lookup yields null once a window is deleted.
QHash<const Workspace *, QPointer<TemporaryHistorySettingsWindow>> &openHistoryWindows()
{
    static QHash<const Workspace *, QPointer<TemporaryHistorySettingsWindow>> windows;
    return windows;
}

} // namespace

TemporaryHistorySettingsWindow::TemporaryHistorySettingsWindow(Workspace &workspace, CustomCompletionStore &store,
                                                               QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_undoStack(new QUndoStack(this))
{
    setWindowTitle(QStringLiteral("Configurações"));
    resize(760, 820);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list = new QListWidget(this);
    // Items are added in PaneRow order, and paneChosen maps rows to pages through those enum
    // values, so the two must change together.
    m_list->addItems({AccountSettingsView::kTitle, AssistantSettingsView::kTitle, QStringLiteral("Autocompletar")});
    m_list->setFixedWidth(180);
    m_list->setAccessibleName(QStringLiteral("Painéis"));
    layout->addWidget(m_list);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    QScrollArea *scroll = paneScroller(m_pages);
    // The autocomplete pane shares the window's undo stack, which the undo and redo actions below
    // drive.
    m_pane = new AutocompleteSettingsView(workspace, store, m_undoStack, scroll);
    scroll->setWidget(m_pane);
    m_autocompletePage = scroll;
    m_pages->addWidget(scroll);
    // The row is chosen before the connect, so paneChosen does not run for it. The stack already
    // shows the autocomplete page because it was the first widget added.
    m_list->setCurrentRow(autocompleteRow);
    connect(m_list, &QListWidget::currentRowChanged, this, &TemporaryHistorySettingsWindow::paneChosen);

    // Not a terminal: plain Ctrl is free for the usual editing keys here.
    QAction *undo = m_undoStack->createUndoAction(this, QStringLiteral("Desfazer"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = m_undoStack->createRedoAction(this, QStringLiteral("Refazer"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    auto *find = new QAction(QStringLiteral("Buscar no histórico…"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, m_pane, &AutocompleteSettingsView::findInHistory);
    // WindowShortcut lets the shortcuts fire from any focused child of this window, and addAction
    // puts them on the window so they are active at all.
    for (QAction *action : {undo, redo, find}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    // The pane's models hold the workspace: the window never outlives it.
    connect(&workspace, &QObject::destroyed, this, [this] { delete this; });
}

void TemporaryHistorySettingsWindow::showAccount()
{
    m_list->setCurrentRow(accountRow);
}

void TemporaryHistorySettingsWindow::showAssistant()
{
    m_list->setCurrentRow(assistantRow);
}

void TemporaryHistorySettingsWindow::showAutocomplete()
{
    m_list->setCurrentRow(autocompleteRow);
}

// Any row that is neither the account nor the assistant row falls through to the autocomplete
// page, including -1 when the selection is cleared.
void TemporaryHistorySettingsWindow::paneChosen(int row)
{
    if (row == accountRow) {
        // A page is built only on its first choice; later choices reuse it, and pages stay in the
        // stack once added.
        if (!m_account) {
            QScrollArea *scroll = paneScroller(m_pages);
            m_account = new AccountSettingsView(AccountStore::shared(), ThemeStore::shared(), scroll);
            scroll->setWidget(m_account);
            m_pages->addWidget(scroll);
            m_accountPage = scroll;
        }
        m_pages->setCurrentWidget(m_accountPage);
        return;
    }
    if (row == assistantRow) {
        if (!m_assistant) {
            QScrollArea *scroll = paneScroller(m_pages);
            m_assistant = new AssistantSettingsView(AssistantPreferences::shared(), AccountStore::shared(), scroll);
            scroll->setWidget(m_assistant);
            m_pages->addWidget(scroll);
            m_assistantPage = scroll;
        }
        m_pages->setCurrentWidget(m_assistantPage);
        return;
    }
    m_pages->setCurrentWidget(m_autocompletePage);
}

// The window has no parent, so it is a top-level window. WA_DeleteOnClose deletes it when closed,
// its destroyed handler drops its key, and the next call then builds a fresh window.
TemporaryHistorySettingsWindow *openTemporaryHistorySettings(Workspace &workspace, CustomCompletionStore *store)
{
    auto &windows = openHistoryWindows();
    TemporaryHistorySettingsWindow *window = windows.value(&workspace);
    if (!window) {
        // A null store falls back to the shared one. The store is read only on creation, so it is
        // ignored while the workspace's window is open.
        window = new TemporaryHistorySettingsWindow(workspace, store ? *store : CustomCompletionStore::shared());
        window->setAttribute(Qt::WA_DeleteOnClose);
        windows.insert(&workspace, window);
        // The key is captured as a plain pointer because the workspace may already be gone by the
        // time the window is destroyed.
        const Workspace *key = &workspace;
        QObject::connect(window, &QObject::destroyed, [key] { openHistoryWindows().remove(key); });
    }
    // Together these calls bring an existing window to the front and give it focus, as well as
    // showing a new one.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace ovix
