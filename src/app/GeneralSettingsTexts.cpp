/*
 * Fills the "Geral" pane's shortcut texts with the display strings for the new-tab, duplicate-tab,
 * rename-tab and name-window commands, taken from the shortcut table.
 */
#include "app/GeneralSettingsTexts.h"

#include "app/AppShortcuts.h"

namespace ovix::app {

GeneralSettingsView::ShortcutTexts generalSettingsShortcutTexts()
{
    using AppShortcuts::Command;
    GeneralSettingsView::ShortcutTexts texts;
    texts.newTab = AppShortcuts::display(Command::newTab);
    texts.duplicateTab = AppShortcuts::display(Command::duplicateTab);
    texts.renameTab = AppShortcuts::display(Command::renameTab);
    texts.nameWindow = AppShortcuts::display(Command::nameWindow);
    return texts;
}

} // namespace ovix::app
