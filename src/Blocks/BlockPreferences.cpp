/*
 * Holds the single blocks switch, read once from user defaults at construction. On each change it
 * stores the value and pushes it to every applier still alive in the weak list. Registering an
 * applier applies the current value to it at once.
 */
#include "Blocks/BlockPreferences.h"

#include "Platform/UserDefaults.h"

namespace ovix {

BlockPreferences::BlockPreferences(UserDefaults &defaults) : m_defaults(defaults)
{
    // Anything but a stored Bool reads as the default and stays in place.
    const QVariant stored = defaults.value(QString::fromLatin1(kKey));
    if (stored.typeId() == QMetaType::Bool)
        m_enabled = stored.toBool();
}

BlockPreferences &BlockPreferences::shared()
{
    static BlockPreferences store(UserDefaults::standard());
    return store;
}

void BlockPreferences::setEnabled(bool enabled)
{
    // Returning early keeps a repeated value from rewriting the defaults or re-applying to every
    // applier.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
    m_defaults.setValue(QString::fromLatin1(kKey), enabled);
    for (BlocksApplicable *applier : m_appliers.live())
        applier->applyBlocks(enabled);
}

void BlockPreferences::registerApplier(BlocksApplicable *applier)
{
    if (m_appliers.insert(applier))
        applier->applyBlocks(m_enabled);
}

} // namespace ovix
