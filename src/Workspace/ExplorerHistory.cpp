/*
 * Records leaving a folder: repeats in a row collapse into one entry, back keeps the newest fifty,
 * and forward empties.
 */
#include "Workspace/ExplorerHistory.h"

namespace ovix {

void ExplorerHistory::visit(const QString &folder)
{
    if (back.isEmpty() || back.constLast() != folder)
        back.append(folder);
    if (back.size() > kBackLimit)
        back.remove(0, back.size() - kBackLimit);
    forward.clear();
}

} // namespace ovix
