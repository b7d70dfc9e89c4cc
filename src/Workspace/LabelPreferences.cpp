/*
 * Reads the labels switch from user defaults: only a stored Bool counts, so absent or differently
 * typed values read as true.
 */
#include "Workspace/LabelPreferences.h"

#include "Platform/UserDefaults.h"

#include <QVariant>

namespace ovix {

bool LabelPreferences::enabled(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QString::fromLatin1(kEnabledKey));
    if (value.typeId() != QMetaType::Bool)
        return true;
    return value.toBool();
}

} // namespace ovix
