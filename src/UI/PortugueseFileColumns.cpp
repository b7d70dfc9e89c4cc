#include "UI/PortugueseFileColumns.h"

#include "Platform/PortugueseLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace ovix {

namespace {

// QFileSystemModel's columns.
enum Column { kName = 0, kSize = 1, kKind = 2, kModified = 3 };

// Room around a cell's text: the view's margins and a little air.
constexpr int kCellPadding = 16;

// `text` with every digit made the font's widest one, so any value of the
// same form fits where it fits.
int widestWidth(const QFontMetrics &metrics, QString text)
{
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    }
    for (QChar &c : text) {
        if (c.isDigit())
            c = widest;
    }
    return metrics.horizontalAdvance(text);
}

} // namespace

void PortugueseFileColumns::install(QFileDialog &dialog)
{
    dialog.setProxyModel(new PortugueseFileColumns(&dialog));
    // A new model gives the detail view's columns their default widths,
    // narrower than a date in this format: each column gets room for its
    // title and its longest form of value.
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    const QFontMetrics metrics(details->font());
    const QLocale locale = PortugueseLocale::locale();
    const QDateTime late(QDate(2000, 12, 28), QTime(20, 58));
    const int widths[] = {
        metrics.horizontalAdvance(QStringLiteral("wwwwwwwwwwwwwwwwwwwwwwwwww")),
        widestWidth(metrics, locale.formattedDataSize(999999999)),
        metrics.horizontalAdvance(QStringLiteral("Arquivo mp3")),
        widestWidth(metrics, locale.toString(late, QLocale::ShortFormat)),
    };
    for (int column = 0; column < header->count() && column < int(std::size(widths)); ++column)
        header->resizeSection(column, std::max(header->sectionSizeHint(column), widths[column] + kCellPadding));
}

QVariant PortugueseFileColumns::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files || role != Qt::DisplayRole || index.column() == kName)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const bool folder = files->isDir(source);
    switch (index.column()) {
    case kSize:
        if (!folder)
            return PortugueseLocale::locale().formattedDataSize(files->size(source));
        break;
    case kKind:
        if (folder)
            return QStringLiteral("Pasta");
        break;
    case kModified:
        return PortugueseLocale::locale().toString(files->lastModified(source), QLocale::ShortFormat);
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}

} // namespace ovix
