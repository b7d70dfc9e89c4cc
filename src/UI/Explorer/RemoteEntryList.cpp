/*
 * Turns a remote folder's entries into the rows a QListView shows and paints each row.
 * `setEntries` filters out dot-names unless hidden files are shown and resets the model only when
 * the visible list really changed. `data` and `flags` serve the shown name, a tip and disabled
 * state for repaired names, and the row index as `EntryRole`. The delegate paints from the same
 * model, dimming rows whose flags lack `ItemIsEnabled`, and gives every row the same size hint.
 */
#include "UI/Explorer/RemoteEntryList.h"

#include "Explorer/ExplorerNames.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Explorer/ExplorerRules.h"
#include "UI/Explorer/RemoteExplorerParts.h"

#include <QFontMetrics>
#include <QPainter>

namespace ovix {

namespace {

// Row insets in pixels around the symbol and name: 12 on each side, 6 above and below.
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 6;
constexpr int kSpacing = 8;
constexpr int kSymbolSide = 16;

} // namespace

QString RemoteEntryListModel::lossyNameTip()
{
    return ExplorerRules::lossyNameNote();
}

RemoteEntryListModel::RemoteEntryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// A name is hidden when it starts with a dot: ".ssh" is dropped and "a.txt" kept unless
// `showHidden` is set.
void RemoteEntryListModel::setEntries(const QList<RemoteEntry> &entries, bool showHidden)
{
    QList<RemoteEntry> visible;
    if (showHidden) {
        visible = entries;
    } else {
        visible.reserve(entries.size());
        for (const RemoteEntry &entry : entries) {
            if (!entry.name.startsWith(u'.'))
                visible.append(entry);
        }
    }
    // `renderCommon` calls this on every render, so an unchanged list returns here and the view
    // does not rebuild its rows.
    if (visible == m_visible)
        return;
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
}

int RemoteEntryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant RemoteEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const RemoteEntry &entry = m_visible.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ExplorerNames::shown(entry.name);
    case Qt::ToolTipRole:
        return entry.hasLossyName ? QVariant(lossyNameTip()) : QVariant();
    case EntryRole:
        // The row indexes `m_visible` and holds only until the next model reset.
        return QVariant::fromValue(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags RemoteEntryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return Qt::NoItemFlags;
    // A repaired name cannot be opened: the bytes it stands for are unknown.
    return m_visible.at(index.row()).hasLossyName ? Qt::NoItemFlags : Qt::ItemIsEnabled;
}

void RemoteEntryDelegate::setColors(const QColor &accent, const QColor &secondary, const QColor &text)
{
    m_accent = accent;
    m_secondary = secondary;
    m_text = text;
}

QString RemoteEntryDelegate::symbolFor(const RemoteEntry &entry)
{
    // A directory is tested first, so an entry that is both directory and symlink gets the folder
    // symbol.
    if (entry.isDirectory)
        return QStringLiteral("folder");
    if (entry.isSymlink)
        return QStringLiteral("link");
    return QStringLiteral("doc.text");
}

void RemoteEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const RemoteEntryListModel *>(index.model());
    if (!model || index.row() >= model->visible().size())
        return;
    const RemoteEntry &entry = model->entry(index.row());
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    // For a 300 × 29 row the box is 276 × 16: 12 px off each side, 6 off the top, 7 off the
    // bottom, the extra pixel being the row gap from `sizeHint`.
    const QRect box = option.rect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY - 1);
    painter->save();
    if (!enabled)
        painter->setOpacity(0.5);
    const QRectF symbol(box.left(), box.center().y() - kSymbolSide / 2.0, kSymbolSide, kSymbolSide);
    paintAssistantSymbol(*painter, symbolFor(entry), symbol, entry.isDirectory ? m_accent : m_secondary);
    const QFont font = m_font.value_or(RemoteExplorerFonts::callout());
    painter->setFont(font);
    // Before `setColors` runs, the text colour is invalid and the palette's text colour is used.
    painter->setPen(m_text.isValid() ? m_text : option.palette.color(QPalette::Text));
    const QRect text(box.left() + kSymbolSide + kSpacing, box.top(), box.width() - kSymbolSide - kSpacing, box.height());
    const QString shown = QFontMetrics(font).elidedText(ExplorerNames::shown(entry.name), Qt::ElideMiddle, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize RemoteEntryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // With a 14 px font the line is 16 (the symbol's side), so the row is 16 + 12 + 1 = 29 px
    // high.
    const int line = std::max(QFontMetrics(m_font.value_or(RemoteExplorerFonts::callout())).height(), kSymbolSide);
    // One more pixel: the gap between rows.
    return {kSymbolSide + kSpacing + 2 * kPaddingX, line + 2 * kPaddingY + 1};
}

} // namespace ovix
