#include "Explorer/RemoteExplorerModel.h"

#include <QDir>
#include <QFileInfo>

namespace ovix {

RemoteExplorerModel::RemoteExplorerModel(QObject *parent)
    : QObject(parent)
{
}

void RemoteExplorerModel::shutdown()
{
    if (m_status == Status::idle)
        return;
    m_status = Status::idle;
    emit statusChanged();
}

namespace ExplorerNavigation {

bool sameFolder(const QString &left, const QString &right)
{
    // A folder that does not exist has no canonical form; its cleaned path
    // stands in for it.
    const auto resolved = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    };
    return resolved(left) == resolved(right);
}

} // namespace ExplorerNavigation

} // namespace ovix
