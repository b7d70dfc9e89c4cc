/*
 * Draws and drives the explorer's tree rows. ExplorerRowDelegate paints item rows (disclosure
 * chevron, kind symbol, elided name) and empty-note rows itself, and gives every row kind a
 * height; busy and error rows are left blank for widgets. ExplorerTree binds an ExplorerTreeModel
 * to the view and hit-tests left clicks against the same rects the delegate paints, choosing
 * toggle or activate. It builds context menus from ExplorerRules and hangs a progress bar or an
 * error block with buttons on each busy or error row when rows are inserted or changed. Every row
 * action goes through the ExplorerRowActions callbacks from setActions, each checked before it is
 * called.
 */
#include "UI/Explorer/ExplorerRow.h"

#include "Explorer/ExplorerEntry.h"
#include "Explorer/ExplorerNames.h"
#include "Platform/Desktop.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ThemedView.h"
#include "UI/Explorer/ExplorerRules.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/ExplorerWidgets.h"
#include "UI/ThemeScope.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace ovix {

namespace {

// Layout in pixels: a 16-wide disclosure column, a 22-high minimum row, a 14-pixel name and
// symbol, a 6-pixel gap between them, and 10 pixels kept free at the right edge.
constexpr int kDisclosureWidth = 16;
constexpr int kDisclosureHeight = 22;
constexpr int kRowNamePixels = 14;
constexpr int kSymbolSpacing = 6;
constexpr int kRowTrailing = 10;

QFont rowFont(const QFont &base, int pixels)
{
    return TextSize::sized(base, pixels, QFont::Normal);
}

// The folder's depth of a busy, empty or error line.
int folderDepth(const ExplorerTreeModel &model, const QModelIndex &index)
{
    // These lines are children of the folder they describe, so one less than their own depth is
    // the folder's depth. Both the empty-note painting and decorate indent by it.
    return model.depth(index) - 1;
}

} // namespace

ExplorerRowDelegate::ExplorerRowDelegate(QTreeView &tree)
    : QStyledItemDelegate(&tree)
    , m_tree(tree)
{
}

QRect ExplorerRowDelegate::disclosureRect(const QRect &rect, int depth)
{
    // This helper is static and shared with mousePressEvent and the tooltip, so the clickable
    // chevron area is exactly the painted column: at depth 2 it starts at left plus lineIndent(2),
    // 16 wide and as tall as the row.
    return QRect(rect.left() + ExplorerRules::lineIndent(depth), rect.top(), kDisclosureWidth, rect.height());
}

QRect ExplorerRowDelegate::itemRect(const QRect &rect, int depth)
{
    const int left = rect.left() + ExplorerRules::lineIndent(depth) + kDisclosureWidth;
    // The name area begins after the disclosure column and ends kRowTrailing before the right
    // edge. For example, with left 0, right 199 and an indent of 20 it starts at 36 and is
    // 199-10-36 = 153 wide. The clamp turns a too-narrow row into an empty rect instead of a
    // negative width.
    return QRect(left, rect.top(), std::max(0, rect.right() - kRowTrailing - left), rect.height());
}

void ExplorerRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows of any model other than ExplorerTreeModel paint nothing.
    const auto *model = qobject_cast<const ExplorerTreeModel *>(index.model());
    if (!model)
        return;
    const ThemeTokens tokens = ThemeScope::tokensFor(&m_tree);
    const QColor secondary = toQColor(tokens.textSecondary);
    // Font, pen and fills below are set per row; save and restore keep them from leaking into the
    // next row painted.
    painter->save();
    // Only real entries get the hover fill; busy, empty and error lines stay flat.
    if (option.state & QStyle::State_MouseOver && model->kind(index) == ExplorerTreeModel::NodeKind::item) {
        QColor hover = toQColor(tokens.surface);
        painter->fillRect(option.rect, hover);
    }
    switch (model->kind(index)) {
    case ExplorerTreeModel::NodeKind::item: {
        const ExplorerEntry &entry = *model->entry(index);
        const int depth = model->depth(index);
        const ExplorerRules::RowKind kind = ExplorerRules::rowKind(entry);
        // A folder whose name does not reach it cannot open: no arrow.
        if (kind == ExplorerRules::RowKind::folder && !entry.hasLossyName) {
            const QRect disclosure = disclosureRect(option.rect, depth);
            // A 9-by-9 box centred on the disclosure column, so the chevron sits in the middle of
            // the 16-wide column at any row height.
            const QRectF box(disclosure.center().x() - 4.5, disclosure.center().y() - 4.5, 9, 9);
            paintAssistantSymbol(*painter, model->isExpanded(index) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                 box, secondary, true);
        }
        const QRect item = itemRect(option.rect, depth);
        const QColor symbolColor = ExplorerRules::accentSymbol(kind) ? toQColor(tokens.accent) : secondary;
        const QRectF symbol(item.left(), item.center().y() - kRowNamePixels / 2.0, kRowNamePixels, kRowNamePixels);
        // An entry with a lossy name is drawn entirely in the secondary colour, symbol and text,
        // matching that it can't be opened.
        paintAssistantSymbol(*painter, ExplorerRules::symbolName(kind), symbol, entry.hasLossyName ? secondary : symbolColor);
        const QFont font = rowFont(option.font, kRowNamePixels);
        painter->setFont(font);
        painter->setPen(entry.hasLossyName ? secondary : toQColor(tokens.textPrimary));
        // The text starts after the symbol and the gap. With the 153-wide item above it is
        // 153-14-6 = 133 wide.
        const QRect text(item.left() + kRowNamePixels + kSymbolSpacing, item.top(), item.width() - kRowNamePixels - kSymbolSpacing,
                         item.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(ExplorerNames::shown(entry.name()), Qt::ElideMiddle, text.width()));
        break;
    }
    case ExplorerTreeModel::NodeKind::empty: {
        painter->setFont(rowFont(option.font, ExplorerWidgets::kNotePixels));
        painter->setPen(secondary);
        // The note is indented to its folder's block indent, so it reads as content of that
        // folder.
        const QRect text = option.rect.adjusted(ExplorerRules::blockIndent(folderDepth(*model, index)), 0, 0, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        break;
    }
    case ExplorerTreeModel::NodeKind::busy:
    case ExplorerTreeModel::NodeKind::error:
        // Their widgets draw them.
        break;
    }
    painter->restore();
}

QSize ExplorerRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ExplorerTreeModel *>(index.model());
    // Every row spans the viewport's width; without an explorer model a row gets height 0.
    const int width = m_tree.viewport()->width();
    if (!model)
        return {width, 0};
    switch (model->kind(index)) {
    case ExplorerTreeModel::NodeKind::item:
        return {width, itemHeight(option.font)};
    case ExplorerTreeModel::NodeKind::empty:
        return {width, QFontMetrics(rowFont(option.font, ExplorerWidgets::kNotePixels)).height() + 8};
    case ExplorerTreeModel::NodeKind::busy:
        return {width, kDisclosureHeight};
    case ExplorerTreeModel::NodeKind::error:
        // Once decorate has set the error widget, the row follows that widget's height for the
        // current width, so wrapped error text fits. Before then the row is a fixed 44 (twice 22).
        if (QWidget *widget = m_tree.indexWidget(index))
            return {width, widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height()};
        return {width, kDisclosureHeight * 2};
    }
    return {width, kDisclosureHeight};
}

int ExplorerRowDelegate::itemHeight(const QFont &base) const
{
    if (m_itemHeight == 0 || base != m_measuredFont) {
        m_measuredFont = base;
        // The name padded by 6 above and below, never below the disclosure.
        m_itemHeight = std::max(kDisclosureHeight, QFontMetrics(rowFont(base, kRowNamePixels)).height() + 12);
    }
    return m_itemHeight;
}

ExplorerTree::ExplorerTree(ExplorerTreeModel &model, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
{
    setModel(&model);
    setItemDelegate(new ExplorerRowDelegate(*this));
    setHeaderHidden(true);
    // Rows draw their own indentation and disclosure.
    setIndentation(0);
    setRootIsDecorated(false);
    // The view never expands items on its own; expansion lives in the model and reaches the view
    // through expansionChanged.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Whole rows: the view then never sums the heights of the rows above
    // the shown ones, which a big folder would make a pass over all of it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The view mirrors the model's expansion, and updating the index repaints its chevron at once.
    connect(&model, &ExplorerTreeModel::expansionChanged, this, [this](const QModelIndex &index, bool expanded) {
        setExpanded(index, expanded);
        update(index);
    });
    // A change can turn a row into a busy or error line, so every row in the range is checked for
    // a widget; only the column of `from` is looked at.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            decorate(from.siblingAtRow(row));
    });
}

void ExplorerTree::setActions(ExplorerRowActions actions)
{
    // The comparison is made before the move replaces m_actions, and the model is told only when
    // showHidden actually changes.
    const bool hiddenChanged = actions.showHidden != m_actions.showHidden;
    m_actions = std::move(actions);
    if (hiddenChanged)
        m_model.setShowHidden(m_actions.showHidden);
}

void ExplorerTree::toggle(const QModelIndex &index)
{
    const ExplorerEntry *entry = m_model.entry(index);
    // Only openable folders toggle: real item rows that are directories and whose names were read
    // without loss.
    if (!entry || m_model.kind(index) != ExplorerTreeModel::NodeKind::item || !entry->isDirectory || entry->hasLossyName)
        return;
    if (m_model.isExpanded(index)) {
        m_model.collapse(index);
        return;
    }
    // A closed protected folder is never read here: the panel shows it with
    // its notice.
    if (m_actions.needsApproval && m_actions.needsApproval(entry->path())) {
        if (m_actions.navigate)
            m_actions.navigate(entry->path());
        return;
    }
    // The model expands; the view follows through the expansionChanged connection set up in the
    // constructor.
    m_model.expand(index);
}

void ExplorerTree::activate(const QModelIndex &index)
{
    const ExplorerEntry *entry = m_model.entry(index);
    if (!entry || m_model.kind(index) != ExplorerTreeModel::NodeKind::item || entry->hasLossyName)
        return;
    const ExplorerRules::RowKind kind = ExplorerRules::rowKind(*entry);
    // ExplorerRules decides per row kind whether a click moves the panel there or previews the
    // entry's URL.
    if (ExplorerRules::clickAction(kind) == ExplorerRules::RowClick::navigate) {
        if (m_actions.navigate)
            m_actions.navigate(entry->path());
    } else if (m_actions.preview) {
        m_actions.preview(entry->url);
    }
}

QMenu *ExplorerTree::menuFor(const QModelIndex &index, QWidget *parent)
{
    const ExplorerEntry *entry = m_model.entry(index);
    if (!entry || m_model.kind(index) != ExplorerTreeModel::NodeKind::item || entry->hasLossyName)
        return nullptr;
    auto *menu = new QMenu(parent);
    const ExplorerRules::RowKind kind = ExplorerRules::rowKind(*entry);
    const QString path = entry->path();
    const QUrl url = entry->url;
    // Actions are copied into the menu: the tree may rebuild them while it
    // is open.
    const ExplorerRowActions actions = m_actions;
    // Asked as the menu opens: a file manager may come or go meanwhile.
    const ExplorerRules::DesktopHandlers desktop{Desktop::canOpenFolders(), Desktop::canOpenFiles()};
    for (const ExplorerRules::MenuItem &item : ExplorerRules::rowMenu(kind, actions.canChangeDirectory, desktop)) {
        QAction *action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        const ExplorerRules::MenuAction what = item.action;
        // The lambda holds its own copies of the actions, path and URL, and uses the menu as
        // context, so the connection ends when the menu is deleted.
        connect(action, &QAction::triggered, menu, [actions, what, path, url] {
            switch (what) {
            case ExplorerRules::MenuAction::openHere:
                if (actions.navigate)
                    actions.navigate(path);
                break;
            case ExplorerRules::MenuAction::changeDirectory:
                if (actions.changeDirectory)
                    actions.changeDirectory(path);
                break;
            case ExplorerRules::MenuAction::preview:
                if (actions.preview)
                    actions.preview(url);
                break;
            case ExplorerRules::MenuAction::insertPath:
                if (actions.insertPath)
                    actions.insertPath(url);
                break;
            case ExplorerRules::MenuAction::copyPath:
                copyPath(path);
                break;
            case ExplorerRules::MenuAction::reveal:
                if (actions.reveal)
                    actions.reveal(url);
                break;
            case ExplorerRules::MenuAction::openDefault:
                // Opening is what the user asked for here, so any type opens
                // with its application, as in a file manager.
                if (actions.openDefault)
                    actions.openDefault(url);
                break;
            }
        });
    }
    return menu;
}

void ExplorerTree::copyPath(const QString &path)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first drops any earlier clipboard formats; the clipboard takes ownership of the new
    // QMimeData, so it isn't deleted here.
    clipboard->clear();
    auto *data = new QMimeData;
    data->setText(path);
    clipboard->setMimeData(data);
}

void ExplorerTree::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Other buttons, empty space and non-item rows get the default view handling.
    if (event->button() != Qt::LeftButton || !index.isValid() || m_model.kind(index) != ExplorerTreeModel::NodeKind::item) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QRect rect = visualRect(index);
    const ExplorerEntry *entry = m_model.entry(index);
    // The chevron area counts only for directories. A click in a file's disclosure column hits
    // neither rect and is only accepted.
    if (entry->isDirectory && ExplorerRowDelegate::disclosureRect(rect, m_model.depth(index)).contains(event->position().toPoint()))
        toggle(index);
    else if (ExplorerRowDelegate::itemRect(rect, m_model.depth(index)).contains(event->position().toPoint()))
        activate(index);
    // Accepting even when no rect was hit stops the base view from reacting to presses on item
    // rows.
    event->accept();
}

void ExplorerTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // One click acts; the second of a double click is another click.
    mousePressEvent(event);
}

void ExplorerTree::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuFor(indexAt(event->pos()), this);
    if (!menu)
        return;
    // The menu is parented to the tree; deleting it on close keeps one menu from piling up per
    // right-click. A row without a menu shows nothing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool ExplorerTree::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const ExplorerEntry *entry = m_model.entry(index);
        // Over anything but an item row, any shown tooltip is hidden and the event is taken.
        if (!entry || m_model.kind(index) != ExplorerTreeModel::NodeKind::item) {
            QToolTip::hideText();
            return true;
        }
        const QRect rect = visualRect(index);
        QString text;
        // The chevron tooltip follows the same rule as the painting: no arrow, and so no "expand"
        // help, for a lossy name.
        if (entry->isDirectory && !entry->hasLossyName
            && ExplorerRowDelegate::disclosureRect(rect, m_model.depth(index)).contains(help->pos()))
            text = m_model.isExpanded(index) ? QStringLiteral("Recolher") : QStringLiteral("Expandir aqui");
        else
            text = ExplorerRules::itemHelp(*entry);
        // Passing the row's rect lets the tooltip close once the pointer leaves that row.
        QToolTip::showText(help->globalPos(), text, viewport(), rect);
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void ExplorerTree::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // The base class runs first so the new rows exist in the view before widgets are attached to
    // them.
    QTreeView::rowsInserted(parent, start, end);
    for (int row = start; row <= end; ++row)
        decorate(m_model.index(row, 0, parent));
}

void ExplorerTree::decorate(const QModelIndex &index)
{
    const ExplorerTreeModel::NodeKind kind = m_model.kind(index);
    // Only busy and error lines get a widget; item and empty rows are drawn by the delegate.
    if (kind != ExplorerTreeModel::NodeKind::busy && kind != ExplorerTreeModel::NodeKind::error)
        return;
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    // Created without a parent; setIndexWidget puts it into the view's viewport.
    auto *line = new QWidget;
    line->setObjectName(kind == ExplorerTreeModel::NodeKind::busy ? QStringLiteral("explorerBusyLine")
                                                                  : QStringLiteral("explorerErrorLine"));
    const int indent = ExplorerRules::blockIndent(m_model.depth(index) - 1);
    if (kind == ExplorerTreeModel::NodeKind::busy) {
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(indent, 0, 0, 0);
        auto *busy = new QProgressBar(line);
        // A 0-to-0 range makes the bar an indeterminate busy indicator.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(48, 6);
        busy->setAccessibleName(QStringLiteral("Abrindo pasta…"));
        layout->addWidget(busy);
        layout->addStretch(1);
    } else {
        const QModelIndex folder = index.parent();
        const ExplorerDirectory *loader = m_model.loader(folder);
        // The full-disk-access offer depends on the folder's loader reporting that privacy denied
        // the read.
        const bool denied = loader && loader->privacyDenied();
        auto *layout = new QVBoxLayout(line);
        layout->setContentsMargins(indent, 2, kRowTrailing, 4);
        layout->setSpacing(4);
        auto *text = new QLabel(index.data().toString(), line);
        // Plain text, so the model's error message is shown as written and never read as rich
        // text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(rowFont(text->font(), ExplorerWidgets::kNotePixels));
        setTextColor(text, toQColor(tokens.textSecondary));
        layout->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        const QString path = folder.isValid() && m_model.entry(folder) ? m_model.entry(folder)->path() : QString();
        // The button appears when access was denied and either no canOpenFullDiskAccess check is
        // set or that check returns true.
        if (denied && (!m_actions.canOpenFullDiskAccess || m_actions.canOpenFullDiskAccess())) {
            auto *open = new QPushButton(m_actions.openFullDiskAccessTitle, line);
            // Unlike the context menu, this lambda reads m_actions when clicked, so actions set
            // later by setActions are the ones used.
            connect(open, &QPushButton::clicked, this, [this, path] {
                if (m_actions.openFullDiskAccess)
                    m_actions.openFullDiskAccess(path);
            });
            buttons->addWidget(open);
        }
        auto *retry = new QPushButton(QStringLiteral("Tentar novamente"), line);
        // A persistent index keeps pointing at the same row as rows around it change; if the row
        // is removed it turns invalid and the click does nothing.
        const QPersistentModelIndex persistent(index);
        connect(retry, &QPushButton::clicked, this, [this, persistent] {
            if (persistent.isValid())
                m_model.retry(persistent);
        });
        buttons->addWidget(retry);
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
    setIndexWidget(index, line);
    // The line's height follows its widget.
    scheduleDelayedItemsLayout();
}

} // namespace ovix
