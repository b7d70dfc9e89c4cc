#pragma once

namespace ovix {

class UserDefaults;

// Whether tab and window labels are shown; the General settings pane writes
// the switch, the main window reads it at every use.
struct LabelPreferences {
    static constexpr const char *kEnabledKey = "tabWindowLabelsEnabled";

    // True unless a Bool false is stored; any other stored value reads as
    // true and is left in place.
    static bool enabled(const UserDefaults &defaults);
};

} // namespace ovix
