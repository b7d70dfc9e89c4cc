/*
 * Writes the tab settings into the preferences and announces each real change through one shared
 * notifier, so that every window hears of it.
 */
#include "Workspace/TabSettings.h"

#include "Platform/UserDefaults.h"
#include "Workspace/LabelPreferences.h"

#include <QVariant>

namespace ovix {

TabSettingsNotifier &TabSettingsNotifier::shared()
{
    // A function-local static, created on first use and shared by every caller.
    static TabSettingsNotifier notifier;
    return notifier;
}

namespace {

void store(UserDefaults &defaults, const char *key, const QVariant &value)
{
    const QString name = QString::fromLatin1(key);
    const QVariant stored = defaults.value(name);
    // A text "true" is not the Bool true: the type counts as much as the value.
    if (stored.typeId() == value.typeId() && stored == value)
        return;
    // Only a real change gets this far, so choosing the choice that is already stored writes
    // nothing and emits nothing.
    defaults.setValue(name, value);
    // The signal carries the key name, so listeners compare it against the same key constants the
    // writers use.
    emit TabSettingsNotifier::shared().changed(name);
}

} // namespace

namespace TabSettings {

void setNewTabPlacement(UserDefaults &defaults, NewTabPlacement placement)
{
    store(defaults, kNewTabPlacementKey, rawValue(placement));
}

void setLastTabClosePolicy(UserDefaults &defaults, LastTabClosePolicy policy)
{
    store(defaults, kLastTabClosePolicyKey, rawValue(policy));
}

void setTabTitleSize(UserDefaults &defaults, TitleSize size)
{
    store(defaults, kTabTitleSizeKey, rawValue(size));
}

void setLabelsEnabled(UserDefaults &defaults, bool enabled)
{
    // The switch goes in as a Bool QVariant, while the enum choices go in as their raw text.
    store(defaults, LabelPreferences::kEnabledKey, enabled);
}

} // namespace TabSettings

} // namespace ovix
