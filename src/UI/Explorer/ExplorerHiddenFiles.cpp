/*
 * A single app-wide switch for showing hidden files, stored in UserDefaults. setShown writes and
 * emits shownChanged only when the stored value differs.
 */
#include "UI/Explorer/ExplorerHiddenFiles.h"

#include "Platform/UserDefaults.h"

namespace ovix {

ExplorerHiddenFiles &ExplorerHiddenFiles::shared()
{
    static ExplorerHiddenFiles hiddenFiles;
    return hiddenFiles;
}

bool ExplorerHiddenFiles::shown() const
{
    const QVariant stored = UserDefaults::standard().value(kKey);
    // Any stored value that isn't a Bool, or a missing one, reads as false.
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

void ExplorerHiddenFiles::setShown(bool shown)
{
    if (this->shown() == shown)
        return;
    UserDefaults::standard().setValue(kKey, shown);
    emit shownChanged(shown);
}

} // namespace ovix
