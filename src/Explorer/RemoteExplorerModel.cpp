#include "Explorer/RemoteExplorerModel.h"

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

} // namespace ovix
