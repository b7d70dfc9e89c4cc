#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

namespace ovix {

// Qt's file dialogs format their columns with the system's locale and name
// a folder's kind with a text Qt's Portuguese translations lack ("Folder").
// Put between a dialog and its file system model, this shows the kind, the
// size and the date in Portuguese (Brazil), whatever the system's locale.
// Main thread.
class PortugueseFileColumns final : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Gives `dialog` (Qt's own, not the desktop's) these columns.
    static void install(QFileDialog &dialog);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace ovix
