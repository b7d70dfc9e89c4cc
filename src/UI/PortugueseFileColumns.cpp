#include "UI/PortugueseFileColumns.h"

#include "Platform/PortugueseLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace ovix {

namespace {

// QFileSystemModel's columns.
enum Column { kName = 0, kSize = 1, kKind = 2, kModified = 3 };

} // namespace

void PortugueseFileColumns::install(QFileDialog &dialog)
{
    dialog.setProxyModel(new PortugueseFileColumns(&dialog));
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
