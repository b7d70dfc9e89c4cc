/*
 * Builds the frame both remote explorers share and runs their two operation slots. The constructor
 * stacks the header, the folder bar, a divider, the content stack (list, progress, failure) and a
 * second divider in one column; the hidden-files toggle and footer are created but left for the
 * subclass to place. Each slot holds at most one operation with a ticket from one counter shared
 * by both slots; starting stops the older one, and `endSlot` accepts only the current ticket. A
 * subclass `render` calls `showListing` and `renderCommon`; `setShowHidden` and `closePreview`
 * trigger it.
 */
#include "UI/Explorer/RemoteExplorerPanel.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Explorer/ExplorerWidgets.h"
#include "UI/Explorer/RemoteEntryList.h"
#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/Explorer/RemotePreviewSheet.h"
#include "UI/ThemeScope.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

// `m_progress`, `m_failure` and `m_list` are children of the content stack; `m_hidden` and
// `m_footer` are not added to any layout here.
RemoteExplorerPanel::RemoteExplorerPanel(const QFont &title, const QFont &caption, const QString &footer,
                                         QWidget *parent)
    : ThemedView(parent)
    , m_symbol(new AssistantSymbolView(QStringLiteral("network"), 16, this))
    , m_title(new QLabel(this))
    , m_refresh(remoteExplorerButton(QStringLiteral("Atualizar arquivos remotos"),
                                     QStringLiteral("Atualizar arquivos remotos"), this))
    , m_parent(remoteExplorerButton(QStringLiteral("Pasta acima"), QStringLiteral("Pasta acima"), this))
    , m_path(new QLabel(this))
    , m_content(new QStackedWidget(this))
    , m_progress(new RemoteProgressView(QStringLiteral("Lendo via SFTP…"), m_content))
    , m_failure(new RemoteUnavailableView(QStringLiteral("Arquivos indisponíveis"), QStringLiteral("network.slash"),
                                          QStringLiteral("Tentar novamente"), m_content))
    , m_list(new QListView(m_content))
    , m_listModel(new RemoteEntryListModel(this))
    , m_delegate(new RemoteEntryDelegate(this))
    , m_hidden(new QCheckBox(QStringLiteral("Mostrar arquivos ocultos"), this))
    , m_footer(new QLabel(footer, this))
    , m_sheet(new RemotePreviewSheet(this))
    , m_column(new QVBoxLayout(this))
    , m_folderBar(new QHBoxLayout)
{
    // Needed for the `Window` colour set in `restyle` to paint the panel's background.
    setAutoFillBackground(true);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(m_symbol);
    // Targets and aliases are the user's own words: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(title);
    // An ignored horizontal policy keeps a long title from widening the panel; the label is cut
    // instead.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_refresh->setAutoRaise(true);
    header->addWidget(m_refresh);
    m_column->addLayout(header);

    m_folderBar->setContentsMargins(10, 0, 10, 10);
    m_folderBar->addWidget(m_parent, 0, Qt::AlignVCenter);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(caption);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setFocusPolicy(Qt::NoFocus);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At most two lines: with 16 px line spacing the path label is capped at 34 px.
    m_path->setMaximumHeight(2 * QFontMetrics(m_path->font()).lineSpacing() + 2);
    m_folderBar->addWidget(m_path, 1);
    m_column->addLayout(m_folderBar);
    m_column->addWidget(remoteExplorerDivider(this));

    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    // The view measures one row and reuses it, which holds because the delegate's size hint is the
    // same for every row.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    // Right-clicks go to `showRowMenu` with a position in viewport coordinates.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list is added first, so the stack shows it until `showListing` picks another page.
    m_content->addWidget(m_list);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_failure);
    m_column->addWidget(m_content, 1);
    m_column->addWidget(remoteExplorerDivider(this));

    m_hidden->setFont(caption);
    m_hidden->setFocusPolicy(Qt::NoFocus);

    // `setShowHidden` ignores an unchanged value, so `renderCommon` setting the box back does not
    // loop.
    connect(m_hidden, &QCheckBox::toggled, this, &RemoteExplorerPanel::setShowHidden);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_listModel->visible().size())
            open(m_listModel->entry(index.row()));
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &RemoteExplorerPanel::showRowMenu);
    // However the sheet closes, its read stops and the selection clears.
    connect(m_sheet, &QDialog::finished, this, &RemoteExplorerPanel::closePreview);
    connect(m_sheet, &RemotePreviewSheet::insertRequested, this, &RemoteExplorerPanel::insertFromSheet);
}

RemoteExplorerPanel::~RemoteExplorerPanel()
{
    // The sheet goes with the children, after the explorer's own parts: it
    // must not call back into them.
    disconnect(m_sheet, nullptr, this, nullptr);
}

std::uint64_t RemoteExplorerPanel::startSlot(std::optional<Slot> &slot, Stop stop)
{
    stopSlot(slot);
    // The counter is pre-incremented and shared: a request gets 1, a preview 2, the next request
    // 3, and a late result carrying 1 is refused.
    slot.emplace(Slot{++m_nextTicket, std::move(stop)});
    return slot->ticket;
}

void RemoteExplorerPanel::stopSlot(std::optional<Slot> &slot)
{
    // Out of the member first: stopping may resume the awaiting code, which
    // must find the slot free.
    if (auto running = std::exchange(slot, std::nullopt)) {
        // A slot may be started with an empty stop function.
        if (running->stop)
            running->stop();
    }
}

bool RemoteExplorerPanel::endSlot(std::optional<Slot> &slot, std::uint64_t ticket)
{
    // A stale ticket leaves the slot untouched, so the newer operation keeps running.
    if (!slot || slot->ticket != ticket)
        return false;
    // No stop call here: the operation has already finished.
    slot.reset();
    return true;
}

std::uint64_t RemoteExplorerPanel::startRequest(Stop stop)
{
    return startSlot(m_request, std::move(stop));
}

std::uint64_t RemoteExplorerPanel::startPreviewRead(Stop stop)
{
    return startSlot(m_previewRead, std::move(stop));
}

void RemoteExplorerPanel::cancelRequest()
{
    stopSlot(m_request);
}

void RemoteExplorerPanel::cancelPreviewRead()
{
    stopSlot(m_previewRead);
}

bool RemoteExplorerPanel::endRequest(std::uint64_t ticket)
{
    return endSlot(m_request, ticket);
}

bool RemoteExplorerPanel::endPreviewRead(std::uint64_t ticket)
{
    return endSlot(m_previewRead, ticket);
}

void RemoteExplorerPanel::showPreviewSheet(const RemoteEntry &entry)
{
    // Cleared first so the previous entry's text or error never appears for the new one.
    m_preview.reset();
    m_previewError.reset();
    m_selected = entry;
    m_sheet->showEntry(entry);
    // An already open sheet is reused for the new entry rather than opened again.
    if (!m_sheet->isVisible())
        m_sheet->open();
}

void RemoteExplorerPanel::closePreview()
{
    cancelPreviewRead();
    m_selected.reset();
    render();
}

void RemoteExplorerPanel::insertFromSheet()
{
    if (m_selected && m_insertPath)
        m_insertPath(m_selected->path);
    // Rejecting emits `finished`, which runs `closePreview`.
    m_sheet->reject();
}

void RemoteExplorerPanel::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    render();
}

QMenu *RemoteExplorerPanel::rowMenu(int row, QWidget *parent)
{
    // Out of range still returns an empty menu, which `showRowMenu` then deletes.
    if (row < 0 || row >= m_listModel->visible().size())
        return new QMenu(parent);
    return remoteEntryMenu(m_listModel->entry(row), m_insertPath, parent);
}

void RemoteExplorerPanel::showRowMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    QMenu *menu = rowMenu(index.row(), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // An empty menu is never shown, so it would never close and delete itself; it is deleted here.
    if (menu->isEmpty())
        delete menu;
    else
        menu->popup(m_list->viewport()->mapToGlobal(position));
}

QWidget *RemoteExplorerPanel::shownContent() const
{
    return m_content->currentWidget();
}

void RemoteExplorerPanel::restyle()
{
    const ThemeTokens tokens = this->tokens();
    const QColor chrome = toQColor(tokens.chrome);
    const QColor accent = toQColor(tokens.accent);
    const QColor secondary = toQColor(tokens.textSecondary);
    const QColor text = toQColor(tokens.textPrimary);
    QPalette palette = this->palette();
    // `Base` matches `Window`, so the list's background blends with the panel's.
    palette.setColor(QPalette::Window, chrome);
    palette.setColor(QPalette::Base, chrome);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    setPalette(palette);
    m_symbol->set(QStringLiteral("network"), 16, accent);
    m_refresh->setIcon(ExplorerWidgets::buttonIcon(QStringLiteral("arrow.clockwise"), text, secondary, 16));
    m_parent->setIcon(ExplorerWidgets::buttonIcon(QStringLiteral("arrow.up"), text, secondary, 16));
    m_delegate->setColors(accent, secondary, text);
    m_failure->setColors(secondary, secondary);
    m_sheet->setColors(accent, secondary);
    QPalette footer = m_footer->palette();
    footer.setColor(QPalette::WindowText, secondary);
    m_footer->setPalette(footer);
    applyOverlayScrollers(m_list, tokens);
    applyOverlayScrollers(m_sheet->textView(), tokens);
    // The delegate reads its colours at paint time, so the visible rows must repaint.
    m_list->viewport()->update();
}

void RemoteExplorerPanel::showListing()
{
    // Loading wins over an error: a retry while an error is still set shows the progress.
    if (m_loading) {
        m_content->setCurrentWidget(m_progress);
    } else if (m_error) {
        m_failure->setDescription(*m_error);
        m_content->setCurrentWidget(m_failure);
    } else {
        m_content->setCurrentWidget(m_list);
    }
}

void RemoteExplorerPanel::renderCommon()
{
    // Filtering is redone from the full `m_entries` on each render, so toggling hidden files needs
    // no new listing.
    m_listModel->setEntries(m_entries, m_showHidden);
    if (m_hidden->isChecked() != m_showHidden)
        m_hidden->setChecked(m_showHidden);
    // The sheet's content is only updated while an entry is selected.
    if (m_selected)
        m_sheet->setContent(m_preview, m_previewError);
    emit stateChanged();
}

} // namespace ovix
