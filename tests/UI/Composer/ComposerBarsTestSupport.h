#pragma once

// What the tests of the tab's bars share: the key labels the application's
// shortcut table gives, and a dark and a light theme.
#include "Theme/Theme.h"
#include "Theme/ThemeTokens.h"
#include "UI/Composer/ComposerKeyLabels.h"

namespace ovix::test {

inline ComposerKeyLabels linuxKeyLabels()
{
    ComposerKeyLabels keys;
    keys.interrupt = QStringLiteral("Ctrl+Shift+X");
    keys.toggleKeyboardOwner = QStringLiteral("Ctrl+Shift+K");
    keys.toggleAssistant = QStringLiteral("Ctrl+Shift+J");
    keys.toggleDestination = QStringLiteral("Ctrl+Shift+A");
    keys.toggleAgent = QStringLiteral("Ctrl+Shift+I");
    keys.focusInput = QStringLiteral("Ctrl+Shift+L");
    keys.restartSession = QStringLiteral("Ctrl+Shift+R");
    keys.reconnect = QStringLiteral("Ctrl+Shift+S");
    return keys;
}

inline ThemeTokens composerLightTokens()
{
    Theme theme = Theme::fallback();
    theme.id = "light";
    theme.appearance = Theme::Appearance::light;
    theme.background = ThemeColor(250, 250, 250);
    theme.foreground = ThemeColor(30, 30, 30);
    return ThemeTokens(theme);
}

} // namespace ovix::test
