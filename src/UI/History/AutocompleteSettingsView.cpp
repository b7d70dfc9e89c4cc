/*
 * Builds the suggestions pane from two halves that share one CustomCompletionStore: a history
 * browser driven by an AutocompleteHistoryModel, and a table editor for manual commands backed by
 * ManualCommandTableModel. Store signals funnel into storeChanged, which picks the table or the
 * empty page, sets the count and the error line, and refreshes the remove button. The history
 * model's profile and query signals funnel into keyChanged, which chooses between an immediate and
 * a delayed reload. The constructor runs both handlers once at its end, so the first reload and
 * the first store state happen without any signal.
 */
#include "UI/History/AutocompleteSettingsView.h"

#include "History/CustomCompletionStore.h"
#include "Platform/TextSize.h"
#include "UI/History/AutocompleteHistoryList.h"
#include "UI/History/ManualCommandTableModel.h"
#include "UI/Settings/SettingsForm.h"
#include "Workspace/Workspace.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace ovix {

namespace {

// Makes a flat button whose face is only a symbol, so the help text serves as both tooltip and
// accessible name. autoDefault is off so it never becomes the default button that Enter presses,
// and the fixed width of two line heights keeps it compact at any font size.
QPushButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(symbol, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFixedWidth(button->fontMetrics().height() * 2);
    return button;
}

// Cell editors that hand every keystroke to the store, as the fields of a
// form would, with the column's placeholder.
class ManualCommandDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Uses the base delegate's editor only as a QLineEdit; any other kind of editor yields no
    // editor at all.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!editor)
            return nullptr;
        // The placeholder matches the text the model shows for an empty cell in the same column,
        // so an empty editor looks like the cell it covers.
        editor->setPlaceholderText(index.column() == ManualCommandTableModel::command
                                       ? QStringLiteral("claude --dangerously-skip-permissions")
                                       : QStringLiteral("Descrição (opcional)"));
        // createEditor is const, but the connection needs a non-const object to emit commitData
        // from.
        auto *self = const_cast<ManualCommandDelegate *>(this);
        // textEdited fires for user edits only, not when the delegate fills the editor with the
        // current value, so opening an editor commits nothing. After that, every keystroke reaches
        // the model's setData and the store.
        connect(editor, &QLineEdit::textEdited, self, [self, editor] { emit self->commitData(editor); });
        return editor;
    }
};

} // namespace

AutocompleteSettingsView::AutocompleteSettingsView(Workspace &workspace, CustomCompletionStore &store,
                                                   QUndoStack *undoStack, const QString &search, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_store(store)
    , m_history(new AutocompleteHistoryModel(workspace, store, this))
    , m_commandModel(new ManualCommandTableModel(store, this))
{
    // This is set before keyChanged is connected, so the first value triggers no handler; the
    // explicit keyChanged call at the end turns it into the first, immediate reload.
    m_history->setQuery(search);
    auto *layout = new QVBoxLayout(this);

    auto *historySection = new QGroupBox(QStringLiteral("Histórico"), this);
    auto *historyLayout = new QVBoxLayout(historySection);
    // The list gets the workspace's profiles now, and again on every profilesChanged just below.
    m_list = new AutocompleteHistoryList(*m_history, workspace.profiles(), undoStack, historySection);
    historyLayout->addWidget(m_list);
    layout->addWidget(historySection, 1);
    connect(&workspace, &Workspace::profilesChanged, this, [this] { m_list->setProfiles(m_workspace.profiles()); });

    auto *manualSection = new QGroupBox(QStringLiteral("Comandos manuais"), this);
    auto *manualLayout = new QVBoxLayout(manualSection);
    auto *note = new QLabel(QStringLiteral(
        "Estes comandos aparecem como sugestão assim que você digita o começo deles, antes do que vem do histórico. "
        "Aperte Tab (ou a seta para a direita, com o cursor no fim) para aceitar a sugestão."), manualSection);
    settingsNote(note);
    manualLayout->addWidget(note);

    // Holds the table and the empty page; storeChanged shows exactly one of them.
    m_commandArea = new QStackedWidget(manualSection);
    m_commands = new QTableView(m_commandArea);
    m_commands->setModel(m_commandModel);
    m_commands->setItemDelegate(new ManualCommandDelegate(m_commands));
    m_commands->setMinimumHeight(220);
    m_commands->setAlternatingRowColors(true);
    m_commands->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_commands->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Any key press on a cell starts editing, as typing into a form field would.
    m_commands->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed);
    m_commands->setShowGrid(false);
    m_commands->verticalHeader()->hide();
    m_commands->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_commands->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AutocompleteSettingsView::updateButtons);
    m_empty = new QWidget(m_commandArea);
    m_empty->setMinimumHeight(150);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    auto *emptyTitle = new QLabel(QStringLiteral("Nenhum comando manual"), m_empty);
    QFont titleFont = emptyTitle->font();
    titleFont.setBold(true);
    titleFont = TextSize::scaled(titleFont, 1.3);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyText = new QLabel(QStringLiteral("Adicione, por exemplo, claude --dangerously-skip-permissions."),
                                 m_empty);
    settingsNote(emptyText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    m_commandArea->addWidget(m_commands);
    m_commandArea->addWidget(m_empty);
    manualLayout->addWidget(m_commandArea);

    auto *controls = new QHBoxLayout;
    m_add = symbolButton(QStringLiteral("+"), QStringLiteral("Adicionar comando"), manualSection);
    m_remove = symbolButton(QStringLiteral("\u2212"), QStringLiteral("Remover comando selecionado"), manualSection);
    connect(m_add, &QPushButton::clicked, this, &AutocompleteSettingsView::addEntry);
    connect(m_remove, &QPushButton::clicked, this, &AutocompleteSettingsView::removeSelectedEntries);
    m_count = new QLabel(manualSection);
    settingsNote(m_count);
    m_count->setWordWrap(false);
    controls->addWidget(m_add);
    controls->addWidget(m_remove);
    controls->addStretch(1);
    controls->addWidget(m_count);
    manualLayout->addLayout(controls);

    // Hidden unless the store reports an error; see storeChanged.
    m_errorLine = new QWidget(manualSection);
    auto *errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(m_errorLine);
    const int iconSize = fontMetrics().height();
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    m_error = new QLabel(m_errorLine);
    QFont errorFont = m_error->font();
    errorFont.setPixelSize(14);
    m_error->setFont(errorFont);
    // Plain text so the store's error message is never read as markup; selectable so it can be
    // copied.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    m_error->setPalette(red);
    errorLayout->addWidget(icon);
    errorLayout->addWidget(m_error, 1);
    manualLayout->addWidget(m_errorLine);
    layout->addWidget(manualSection);

    connect(&store, &CustomCompletionStore::entriesChanged, this, &AutocompleteSettingsView::storeChanged);
    connect(&store, &CustomCompletionStore::errorChanged, this, &AutocompleteSettingsView::storeChanged);
    connect(m_history, &AutocompleteHistoryModel::profileIDChanged, this, &AutocompleteSettingsView::keyChanged);
    connect(m_history, &AutocompleteHistoryModel::queryChanged, this, &AutocompleteSettingsView::keyChanged);
    // Both handlers run once by hand to bring the widgets and the history in line with the
    // starting state.
    storeChanged();
    keyChanged();
}

// A signal that leaves the key unchanged ends here. The first call (no key stored yet), and any
// change that leaves the search text empty, reloads at once; any other change waits kSearchDelay,
// a profile switch included while text is present. Each call first cancels a pending delayed
// reload, so clearing the field drops a reload still waiting for the old text.
void AutocompleteSettingsView::keyChanged()
{
    const AutocompleteHistoryModel::ReloadKey key = m_history->reloadKey();
    if (m_key == key)
        return;
    const bool first = !m_key;
    m_key = key;
    m_reload.cancel();
    if (first || key.query.isEmpty()) {
        m_history->reload();
        return;
    }
    // Typing reloads once, after the last keystroke of a burst.
    m_reload.start(kSearchDelay, [this] { m_history->reload(); });
}

// A count of 0 shows the empty page; the label reads "1 comando" for one entry and, for example,
// "0 comandos" or "3 comandos" otherwise. The remove button is recomputed here too, since the
// table may have changed under the selection.
void AutocompleteSettingsView::storeChanged()
{
    const qsizetype count = m_store.entries().size();
    m_commandArea->setCurrentWidget(count == 0 ? m_empty : static_cast<QWidget *>(m_commands));
    m_count->setText(count == 1 ? QStringLiteral("1 comando") : QString::number(count) + QStringLiteral(" comandos"));
    m_errorLine->setVisible(m_store.error().has_value());
    m_error->setText(m_store.error().value_or(QString()));
    updateButtons();
}

// The remove button is enabled only while some row is selected.
void AutocompleteSettingsView::updateButtons()
{
    m_remove->setEnabled(m_commands->selectionModel()->hasSelection());
}

// The store gets an empty command and note. row stays -1 when the table does not hold the new id,
// and then nothing is selected or edited. Otherwise the new row becomes the only selection and the
// current index, and the table takes focus before edit, so the editor opens in the command column
// with the keyboard in it.
void AutocompleteSettingsView::addEntry()
{
    const QUuid id = m_store.add(QString(), QString());
    const int row = m_commandModel->rowOf(id);
    if (row < 0)
        return;
    const QModelIndex index = m_commandModel->index(row, ManualCommandTableModel::command);
    m_commands->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_commands->setCurrentIndex(index);
    m_commands->setFocus(Qt::OtherFocusReason);
    m_commands->edit(index);
    updateButtons();
}

// Ids are collected before anything is removed, because the row-to-id mapping changes once the
// store drops entries. An empty selection leaves the store untouched.
void AutocompleteSettingsView::removeSelectedEntries()
{
    QSet<QUuid> ids;
    for (const QModelIndex &index : m_commands->selectionModel()->selectedRows())
        ids.insert(m_commandModel->entryID(index.row()));
    if (ids.isEmpty())
        return;
    m_store.remove(ids);
    m_commands->selectionModel()->clearSelection();
    updateButtons();
}

void AutocompleteSettingsView::findInHistory()
{
    m_history->requestSearchFocus();
}

} // namespace ovix
