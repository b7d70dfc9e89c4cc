#include "UI/History/TemporaryHistorySettings.h"

#include "History/CustomCompletionStore.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>

namespace ovix {

namespace {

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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pane = new AutocompleteSettingsView(workspace, store, m_undoStack, scroll);
    scroll->setWidget(m_pane);
    layout->addWidget(scroll);

    // Not a terminal: plain Ctrl is free for the usual editing keys here.
    QAction *undo = m_undoStack->createUndoAction(this, QStringLiteral("Desfazer"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = m_undoStack->createRedoAction(this, QStringLiteral("Refazer"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    auto *find = new QAction(QStringLiteral("Buscar no histórico…"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find, &QAction::triggered, m_pane, &AutocompleteSettingsView::findInHistory);
    for (QAction *action : {undo, redo, find}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    // The pane's models hold the workspace: the window never outlives it.
    connect(&workspace, &QObject::destroyed, this, [this] { delete this; });
}

TemporaryHistorySettingsWindow *openTemporaryHistorySettings(Workspace &workspace, CustomCompletionStore *store)
{
    auto &windows = openHistoryWindows();
    TemporaryHistorySettingsWindow *window = windows.value(&workspace);
    if (!window) {
        window = new TemporaryHistorySettingsWindow(workspace, store ? *store : CustomCompletionStore::shared());
        window->setAttribute(Qt::WA_DeleteOnClose);
        windows.insert(&workspace, window);
        const Workspace *key = &workspace;
        QObject::connect(window, &QObject::destroyed, [key] { openHistoryWindows().remove(key); });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace ovix
