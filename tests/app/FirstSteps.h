#pragma once

// Profiles that have been through the first-run steps, left as the sheet's
// "Concluir" leaves them, for tests whose windows are not about that sheet:
// a window-modal sheet over them is not what a returning user meets.
#include "Permissions/PermissionsModel.h"
#include "Platform/UserDefaults.h"

#include <QString>

namespace ovix::test {

// The run's standard preferences, and no onboarding of an earlier test still
// asked for in the shared model. Call once the preferences file is opened.
inline void finishFirstSteps()
{
    PermissionsModel::shared().finishOnboarding();
}

// The preferences of an OVIX started with `home` (as appProcessEnvironment
// sets it up).
inline void finishFirstSteps(const QString &home)
{
    UserDefaults defaults(home + QStringLiteral("/.config/OVIX/preferences.json"));
    defaults.setValue(PermissionsModel::onboardingCompletedVersionKey, 1);
}

} // namespace ovix::test
