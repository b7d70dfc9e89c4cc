#pragma once

#include <QString>

namespace ovix::OVIXPaths {

// The data folder: "OVIX_DATA_DIR" when set and not empty (taken as is),
// else "OVIX" under the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share). Worked out on every call; nothing is created here.
QString support();

} // namespace ovix::OVIXPaths
