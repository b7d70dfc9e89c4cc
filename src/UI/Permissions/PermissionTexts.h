#pragma once

#include "Permissions/PermissionItem.h"

#include <QString>

// What the permission views say and offer for one permission, decided from
// the item, its status, whether a local-network request runs and whether
// the system can open anything for it. Shared by the onboarding sheet and
// the permissions page.
namespace ovix {

// The hint under a permission that is not granted; empty when granted.
QString permissionHint(PermissionItem item, PermissionStatus status);

// One button of a permission, as the view shows it.
struct PermissionButton {
    PermissionAction action = PermissionAction::continue_;
    QString title;
    bool enabled = true;
    // The busy indicator beside the title.
    bool busy = false;
    bool visible = true;

    friend bool operator==(const PermissionButton &, const PermissionButton &) = default;
};

// The sheet's primary button. An opener that can open nothing for the item
// turns into "Continuar", so no button ever does nothing.
PermissionButton onboardingPrimaryButton(PermissionItem item, PermissionStatus status, bool requesting,
                                         bool canOpenSystemSettings);

// The page's action button: the local-network request while it was never
// decided (never asked, or asked without an answer), else the item's opener,
// hidden when that can open nothing.
PermissionButton settingsActionButton(PermissionItem item, PermissionStatus status, bool requesting,
                                      bool canOpenSystemSettings);

QString waitingForAnswerText();

// Why opening the item's place in the system failed: nothing took it
// (`nothingTook`), or what took it gave up.
QString openFailureText(PermissionItem item, bool nothingTook);

} // namespace ovix
