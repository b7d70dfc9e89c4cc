#pragma once

#include "Theme/ThemeTokens.h"

#include <QPalette>

class QWidget;

namespace ovix {

// The widget palette of a window in the theme's colours: the menu bar, status
// line, fields and menus match the terminal, dark with a dark theme and light
// with a light one, whatever the desktop's own palette is.
QPalette themePalette(const ThemeTokens &tokens);

// Gives `window` the palette of `tokens`, its menus included (popups do not
// take their parent's palette by themselves). Main thread.
void applyThemePalette(QWidget *window, const ThemeTokens &tokens);

} // namespace ovix
