#pragma once

#include "Workspace/LastTabClosePolicy.h"
#include "Workspace/NewTabPlacement.h"
#include "Workspace/TitleSize.h"

#include <QObject>
#include <QString>

namespace ovix {

class UserDefaults;

// Tells every listener that one of the tab settings was written. The
// preferences file has no change signal of its own, and the windows read the
// label switch and the title size only when shown or activated: through this
// every open window, active or not, applies a change at once. Main thread.
class TabSettingsNotifier final : public QObject
{
    Q_OBJECT

public:
    static TabSettingsNotifier &shared();

signals:
    // `key` is the preferences key that now holds another value.
    void changed(const QString &key);
};

// The writers of the tab settings: each stores the choice's raw value (the
// switch as a Bool) and notifies, only when the stored value differs.
namespace TabSettings {
void setNewTabPlacement(UserDefaults &defaults, NewTabPlacement placement);
void setLastTabClosePolicy(UserDefaults &defaults, LastTabClosePolicy policy);
void setTabTitleSize(UserDefaults &defaults, TitleSize size);
void setLabelsEnabled(UserDefaults &defaults, bool enabled);
} // namespace TabSettings

} // namespace ovix
