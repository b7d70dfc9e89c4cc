#pragma once

#include "UI/Settings/GeneralSettingsView.h"

namespace ovix::app {

// The bindings the "Geral" pane names, from the shortcut table, which the
// views may not read themselves.
GeneralSettingsView::ShortcutTexts generalSettingsShortcutTexts();

} // namespace ovix::app
