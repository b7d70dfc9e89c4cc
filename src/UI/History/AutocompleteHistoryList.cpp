/*
 * Builds the history browser over an AutocompleteHistoryModel. The widget never loads or edits
 * history itself: it forwards each request (filter, show more, pin, remove, restore, clear) to the
 * model and redraws from the model's change signals. HistoryTableModel turns the model's entries
 * into table rows. The selection is read and restored as entry ids, so it survives a refresh that
 * reorders or drops rows. A removal of one line runs at once, while several lines or a clear first
 * go through a window-modal question, and each kind of question exists at most once at a time.
 */
#include "UI/History/AutocompleteHistoryList.h"

#include "Platform/TextSize.h"
#include "UI/History/AutocompleteHistoryModel.h"
#include "UI/History/HistoryTableModel.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsQuestion.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr int kNoteSize = 12;

// A note line: small text in the secondary colour.
void styleHistoryNote(QLabel *label)
{
    QFont font = label->font();
    font.setPixelSize(kNoteSize + 2);
    label->setFont(font);
    // The colour comes from the palette's PlaceholderText role rather than a fixed value, so it
    // changes with the palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    // Plain text, so a label that carries user text, such as a search query, never renders it as
    // rich text.
    label->setTextFormat(Qt::PlainText);
}

QPushButton *borderlessButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    return button;
}

QWidget *stateFrame(QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setMinimumHeight(150);
    return frame;
}

// A window-modal question whose destructive button Return never presses.
QMessageBox *destructiveQuestion(QWidget *parent, const QString &title, const QString &message,
                                 const QString &destructive, QPushButton **destructiveButton)
{
    auto *box = new QMessageBox(parent);
    // The box deletes itself when closed, which turns the caller's QPointer to it back into null
    // and lets a new question be asked.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Callers show it with open(), so the question blocks only this window and returns at once;
    // the answer arrives through the button's clicked signal.
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    shapeSettingsQuestion(box);
    *destructiveButton = box->addButton(destructive, QMessageBox::DestructiveRole);
    (*destructiveButton)->setAutoDefault(false);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so Return and Escape both dismiss the box
    // without acting.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

} // namespace

AutocompleteHistoryList::AutocompleteHistoryList(AutocompleteHistoryModel &model, const QList<Profile> &profiles,
                                                 QUndoStack *undoStack, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_profileList(profiles)
    , m_undoStack(undoStack)
    , m_tableModel(new HistoryTableModel(model, this))
{
    // The layout must exist before buildControls, buildFooter and buildMessageRow, which all
    // append to layout(); the order of calls here is the top-to-bottom order of the rows.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *intro = new QLabel(QStringLiteral(
        "Estes são os comandos que você enviou pela barra e que alimentam a sugestão enquanto você digita. "
        "Remover um comando daqui faz com que ele deixe de ser sugerido."), this);
    styleHistoryNote(intro);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    buildControls();

    m_area = new QStackedWidget(this);
    m_progress = stateFrame(m_area);
    auto *progressLayout = new QVBoxLayout(m_progress);
    auto *spinner = new QProgressBar(m_progress);
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);

    m_empty = stateFrame(m_area);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = m_emptyTitle->font();
    titleFont.setBold(true);
    titleFont = TextSize::scaled(titleFont, 1.3);
    m_emptyTitle->setFont(titleFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyDescription = new QLabel(m_empty);
    styleHistoryNote(m_emptyDescription);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyDescription);
    emptyLayout->addStretch();

    m_table = new QTableView(m_area);
    m_table->setModel(m_tableModel);
    m_table->setMinimumHeight(240);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    // Only the command column stretches; the other three keep fixed widths, so long commands take
    // the spare room and are elided in the middle.
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::command, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::where, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::uses, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::lastUse, QHeaderView::Fixed);
    m_table->horizontalHeader()->resizeSection(HistoryTableModel::where, 110);
    m_table->horizontalHeader()->resizeSection(HistoryTableModel::uses, 52);
    m_table->horizontalHeader()->resizeSection(HistoryTableModel::lastUse, 110);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click outside any row, or on a row whose entryID is null, opens nothing; otherwise popup
    // returns at once and the menu deletes itself when closed.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QModelIndex index = m_table->indexAt(point);
        if (!index.isValid() || m_tableModel->entryID(index.row()).isNull())
            return;
        QMenu *menu = contextMenu(index.row());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(point));
    });
    auto *deleteAction = new QAction(m_table);
    deleteAction->setShortcut(QKeySequence::Delete);
    // WidgetShortcut binds Delete to the table only, so pressing it in the search field edits the
    // text instead of removing history.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAction, &QAction::triggered, this, &AutocompleteHistoryList::requestRemoval);
    m_table->addAction(deleteAction);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AutocompleteHistoryList::updateFooter);

    m_area->addWidget(m_progress);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_table);
    layout->addWidget(m_area, 1);

    buildFooter();
    layout->addSpacing(2);
    buildMessageRow();

    // totalChanged takes the same path as entriesChanged because both the rows and the count label
    // depend on it.
    connect(&m_model, &AutocompleteHistoryModel::entriesChanged, this, &AutocompleteHistoryList::entriesChanged);
    connect(&m_model, &AutocompleteHistoryModel::totalChanged, this, &AutocompleteHistoryList::entriesChanged);
    connect(&m_model, &AutocompleteHistoryModel::hasLoadedChanged, this, [this] {
        updateArea();
        updateFooter();
    });
    connect(&m_model, &AutocompleteHistoryModel::isLoadingMoreChanged, this, [this] {
        // m_showMore is null whenever the table has no show-more row.
        if (m_showMore)
            m_showMore->setEnabled(!m_model.isLoadingMore());
    });
    connect(&m_model, &AutocompleteHistoryModel::queryChanged, this, [this] {
        // This comparison and the one in the search field's textChanged handler stop the field and
        // the model from feeding the same query back to each other.
        if (m_search->text() != m_model.query())
            m_search->setText(m_model.query());
        updateArea();
    });
    connect(&m_model, &AutocompleteHistoryModel::profileIDChanged, this, [this] {
        syncProfilePicker();
        updateFooter();
    });
    connect(&m_model, &AutocompleteHistoryModel::pinMessageChanged, this, &AutocompleteHistoryList::updateMessageRow);
    connect(&m_model, &AutocompleteHistoryModel::lastRemovalChanged, this,
            &AutocompleteHistoryList::updateMessageRow);
    connect(&m_model, &AutocompleteHistoryModel::searchFocusRequestChanged, this, [this] {
        // A request while the field is in no shown window does nothing.
        if (m_search->isVisible())
            m_search->setFocus(Qt::ShortcutFocusReason);
    });

    // Brings every part in line with the model's current state, since the connections above react
    // only to later changes.
    refreshTable();
    updateArea();
    updateFooter();
    updateMessageRow();
}

void AutocompleteHistoryList::buildControls()
{
    auto *picker = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Perfil"), this);
    m_profiles = new QComboBox(this);
    label->setBuddy(m_profiles);
    picker->addWidget(label);
    picker->addWidget(m_profiles, 1);
    // layout() is the QVBoxLayout made in the constructor, so the cast holds only because
    // buildControls runs after it.
    static_cast<QVBoxLayout *>(layout())->addLayout(picker);
    syncProfilePicker();
    connect(m_profiles, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_profiles->itemData(index);
        m_model.setProfileID(data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt);
    });

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Buscar no histórico"));
    m_search->setAccessibleName(QStringLiteral("Buscar no histórico"));
    m_search->setClearButtonEnabled(true);
    markSettingsSearchField(m_search);
    m_search->setText(m_model.query());
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_model.query())
            m_model.setQuery(text);
    });
    layout()->addWidget(m_search);
}

void AutocompleteHistoryList::buildFooter()
{
    auto *footer = new QHBoxLayout;
    m_remove = borderlessButton(QStringLiteral("Remover"), this);
    m_remove->setToolTip(QStringLiteral("Remover do histórico"));
    m_remove->setAccessibleName(QStringLiteral("Remover do histórico"));
    connect(m_remove, &QPushButton::clicked, this, &AutocompleteHistoryList::requestRemoval);
    m_pin = borderlessButton(QStringLiteral("Fixar como manual"), this);
    m_pin->setToolTip(QStringLiteral("Copia o comando para os comandos manuais; ele continua no histórico"));
    // Pins the selection as it is at click time and leaves it selected.
    connect(m_pin, &QPushButton::clicked, this, [this] { m_model.pin(selection()); });
    m_count = new QLabel(this);
    styleHistoryNote(m_count);
    m_clear = borderlessButton(QStringLiteral("Limpar histórico deste perfil"), this);
    connect(m_clear, &QPushButton::clicked, this, &AutocompleteHistoryList::confirmClear);
    footer->addWidget(m_remove);
    footer->addWidget(m_pin);
    footer->addStretch(1);
    footer->addWidget(m_count);
    footer->addWidget(m_clear);
    static_cast<QVBoxLayout *>(layout())->addLayout(footer);
}

void AutocompleteHistoryList::buildMessageRow()
{
    m_undoBanner = new QWidget(this);
    auto *banner = new QHBoxLayout(m_undoBanner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    m_undoMessage = new QLabel(m_undoBanner);
    styleHistoryNote(m_undoMessage);
    m_undo = borderlessButton(QStringLiteral("Desfazer"), m_undoBanner);
    m_undo->setToolTip(QStringLiteral("Põe de volta o que acabou de ser removido (%1)")
                           .arg(undoShortcut().toString(QKeySequence::NativeText)));
    m_undo->setAccessibleName(QStringLiteral("Desfazer a remoção"));
    connect(m_undo, &QPushButton::clicked, this, [this] {
        // The removal as it is when the button acts, not when it was shown.
        if (const auto removal = m_model.lastRemoval())
            m_model.restore(*removal);
    });
    banner->addWidget(m_undoMessage);
    banner->addWidget(m_undo);
    banner->addStretch(1);
    // The pin outcome shares this row with the undo banner; updateMessageRow shows at most one of
    // them.
    m_pinMessage = new QLabel(this);
    styleHistoryNote(m_pinMessage);
    layout()->addWidget(m_undoBanner);
    layout()->addWidget(m_pinMessage);
}

void AutocompleteHistoryList::setProfiles(const QList<Profile> &profiles)
{
    // An equal list changes nothing, so repeated calls do not rebuild the picker.
    if (m_profileList == profiles)
        return;
    m_profileList = profiles;
    syncProfilePicker();
    updateFooter();
}

void AutocompleteHistoryList::syncProfilePicker()
{
    // Blocks the combo's signals while it is cleared and refilled, so the rebuild reports no index
    // changes.
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    m_profiles->addItem(QStringLiteral("Todos"));
    int current = 0;
    for (const Profile &profile : std::as_const(m_profileList)) {
        m_profiles->addItem(profile.name, profile.id);
        if (m_model.profileID() == profile.id)
            current = m_profiles->count() - 1;
    }
    m_profiles->setCurrentIndex(current);
}

// --- selection ---

QSet<QUuid> AutocompleteHistoryList::selection() const
{
    QSet<QUuid> ids;
    // Rows whose entryID is null are skipped, so the set holds only entries the model can act on.
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
        const QUuid id = m_tableModel->entryID(index.row());
        if (!id.isNull())
            ids.insert(id);
    }
    return ids;
}

void AutocompleteHistoryList::setSelection(const QSet<QUuid> &ids)
{
    QItemSelection rows;
    for (const QUuid &id : ids) {
        // Ids no longer in the table have a rowOf below zero and are dropped.
        const int row = m_tableModel->rowOf(id);
        if (row >= 0)
            rows.select(m_tableModel->index(row, 0), m_tableModel->index(row, HistoryTableModel::columnCount_ - 1));
    }
    // ClearAndSelect replaces the old selection, so an empty set clears it.
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    // Called directly because an unchanged selection emits no selectionChanged, while the count
    // text may still need an update.
    updateFooter();
}

void AutocompleteHistoryList::entriesChanged()
{
    // Lines still shown stay selected; lines that vanished drop out.
    const QSet<QUuid> kept = selection();
    refreshTable();
    setSelection(kept);
    updateArea();
    updateFooter();
}

void AutocompleteHistoryList::refreshTable()
{
    m_tableModel->refresh();
    // Spans are tied to row numbers, so the old show-more span is dropped before the row count may
    // change.
    m_table->clearSpans();
    m_showMore = nullptr;
    if (!m_tableModel->hasMoreRow())
        return;
    // The show-more row is the last row; it spans every column and hosts the button as an index
    // widget.
    const int row = m_tableModel->rowCount() - 1;
    m_table->setSpan(row, 0, 1, HistoryTableModel::columnCount_);
    m_showMore = borderlessButton(QStringLiteral("Mostrar mais"), m_table);
    m_showMore->setAccessibleName(QStringLiteral("Mostrar mais comandos do histórico"));
    // The button stays disabled while an earlier show-more load is still running.
    m_showMore->setEnabled(!m_model.isLoadingMore());
    connect(m_showMore, &QPushButton::clicked, this, [this] { m_model.showMore(); });
    m_table->setIndexWidget(m_tableModel->index(row, 0), m_showMore);
}

QSet<QUuid> AutocompleteHistoryList::target(int row) const
{
    const QUuid id = m_tableModel->entryID(row);
    const QSet<QUuid> selected = selection();
    // Example: with a and b selected, right-clicking a acts on {a, b}, while right-clicking c acts
    // on {c} alone.
    if (selected.contains(id))
        return selected;
    return {id};
}

QMenu *AutocompleteHistoryList::contextMenu(int row)
{
    auto *menu = new QMenu(this);
    // The ids are fixed when the menu is built, so both actions use them even if the selection
    // changes while the menu is open.
    const QSet<QUuid> ids = target(row);
    connect(menu->addAction(QStringLiteral("Fixar como manual")), &QAction::triggered, this,
            [this, ids] { m_model.pin(ids); });
    connect(menu->addAction(QStringLiteral("Remover do histórico")), &QAction::triggered, this, [this, ids] {
        // The selection is set first because removeSelection, confirmRemoval and removalTitle all
        // read the ids from the selection.
        setSelection(ids);
        if (ids.size() < 2)
            removeSelection();
        else
            confirmRemoval();
    });
    return menu;
}

void AutocompleteHistoryList::requestRemoval()
{
    const QSet<QUuid> ids = selection();
    if (ids.isEmpty())
        return;
    if (ids.size() == 1)
        removeSelection();
    else
        confirmRemoval();
}

void AutocompleteHistoryList::removeSelection()
{
    const QSet<QUuid> ids = selection();
    // The selection is cleared and the footer disabled before the asynchronous removal starts, so
    // those buttons cannot resend the same ids while the model works.
    m_table->selectionModel()->clearSelection();
    updateFooter();
    // m_undoStack is a QPointer, so a stack destroyed meanwhile is passed as null.
    m_model.remove(ids, m_undoStack);
}

void AutocompleteHistoryList::confirmRemoval()
{
    // While a removal question is open, a second request is ignored; the pointer becomes null
    // again once the self-deleting box closes.
    if (m_removalDialog)
        return;
    QPushButton *remove = nullptr;
    m_removalDialog = destructiveQuestion(
        this, removalTitle(),
        QStringLiteral("Eles deixam de ser sugeridos. Depois você pode desfazer com %1.")
            .arg(undoShortcut().toString(QKeySequence::NativeText)),
        QStringLiteral("Remover"), &remove);
    // removeSelection reads the selection when Remover is clicked, not when the box opened.
    connect(remove, &QPushButton::clicked, this, &AutocompleteHistoryList::removeSelection);
    m_removalDialog->open();
}

void AutocompleteHistoryList::confirmClear()
{
    // Uses the same one-dialog-at-a-time rule as confirmRemoval.
    if (m_clearDialog)
        return;
    QPushButton *clear = nullptr;
    m_clearDialog = destructiveQuestion(
        this, QStringLiteral("Limpar o histórico de ") + profileName() + QStringLiteral("?"),
        QStringLiteral("Todos os comandos guardados para este perfil serão apagados. Isso não pode ser desfeito."),
        QStringLiteral("Limpar histórico"), &clear);
    // The model clears the whole profile, so the selection is dropped beforehand.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_table->selectionModel()->clearSelection();
        updateFooter();
        m_model.clear();
    });
    m_clearDialog->open();
}

// --- texts ---

QString AutocompleteHistoryList::countLabelText() const
{
    const std::int64_t total = m_model.total();
    // The noun follows total, not the number loaded. Example: 50 of 120 loaded with more to fetch
    // gives "50 de 120 comandos", while a total of 1 gives "1 comando".
    const QString noun = total == 1 ? QStringLiteral("comando") : QStringLiteral("comandos");
    if (m_model.hasMore())
        return QStringLiteral("%1 de %2 %3").arg(m_model.entries().size()).arg(total).arg(noun);
    return QStringLiteral("%1 %2").arg(total).arg(noun);
}

QString AutocompleteHistoryList::removalTitle() const
{
    // Counts the current selection, which contextMenu and requestRemoval have already set before
    // asking.
    return QStringLiteral("Remover %1 comandos do histórico?").arg(selection().size());
}

QString AutocompleteHistoryList::profileName() const
{
    // With no profile id, or one missing from the list, the generic text below is returned.
    if (m_model.profileID()) {
        for (const Profile &profile : m_profileList) {
            if (profile.id == *m_model.profileID())
                return profile.name;
        }
    }
    return QStringLiteral("este perfil");
}

// --- state shown ---

void AutocompleteHistoryList::updateArea()
{
    // Order of precedence: progress until the first load finishes, then the table if any entry
    // exists, otherwise the empty page.
    if (!m_model.hasLoaded()) {
        m_area->setCurrentWidget(m_progress);
        return;
    }
    if (!m_model.entries().isEmpty()) {
        m_area->setCurrentWidget(m_table);
        return;
    }
    // An empty query means there is no history at all; otherwise the search matched nothing and
    // the query is quoted back.
    if (m_model.query().isEmpty()) {
        m_emptyTitle->setText(QStringLiteral("Nenhum comando no histórico"));
        m_emptyDescription->setText(QStringLiteral("O histórico é preenchido pelos comandos enviados pela barra."));
    } else {
        m_emptyTitle->setText(QStringLiteral("Nada encontrado"));
        m_emptyDescription->setText(QStringLiteral("Nenhum comando contém \u201C") + m_model.query()
                                    + QStringLiteral("\u201D."));
    }
    m_area->setCurrentWidget(m_empty);
}

void AutocompleteHistoryList::updateFooter()
{
    const bool any = !selection().isEmpty();
    m_remove->setEnabled(any);
    m_pin->setEnabled(any);
    m_count->setText(countLabelText());
    m_clear->setEnabled(m_model.profileID() && m_model.total() > 0);
    m_clear->setToolTip(m_model.profileID() ? QStringLiteral("Apaga todo o histórico do perfil")
                                            : QStringLiteral("Escolha um perfil para limpar o histórico dele"));
}

void AutocompleteHistoryList::updateMessageRow()
{
    // A pending removal's banner takes the row; the pin message shows only when no removal is
    // pending and its text is not empty.
    const auto &removal = m_model.lastRemoval();
    m_undoBanner->setVisible(removal.has_value());
    if (removal)
        m_undoMessage->setText(removal->message());
    const auto &pin = m_model.pinMessage();
    const bool showPin = !removal && pin && !pin->isEmpty();
    m_pinMessage->setVisible(showPin);
    // Text and accessible name are blanked while hidden, so no stale outcome stays readable.
    m_pinMessage->setText(showPin ? *pin : QString());
    m_pinMessage->setAccessibleName(showPin ? *pin : QString());
}

void AutocompleteHistoryList::focusSearch()
{
    // Goes through the model; the constructor's searchFocusRequestChanged handler then gives the
    // field focus.
    m_model.requestSearchFocus();
}

} // namespace ovix
