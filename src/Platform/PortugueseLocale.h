#pragma once

#include <QLocale>

// The application speaks Brazilian Portuguese: its own texts are written in
// it, and Qt's own texts (file dialogs, standard buttons, the line edits'
// context menus) and dates follow.
namespace ovix::PortugueseLocale {

// Portuguese (Brazil), whatever the system's locale: dates are shown in it.
QLocale locale();

// Makes it the default locale, so every date, number and name Qt formats
// with QLocale() reads in Portuguese whatever the system's locale is. The
// system locale itself (and so the shells' environment) is left alone.
void makeDefault();

// Loads Qt's own Brazilian Portuguese translations (qtbase) from Qt's
// translations folder into the running application, once; later calls
// answer the first one. False when they are not installed (Debian:
// qt6-translations-l10n): Qt's texts then stay in English. Main thread,
// after the application object exists.
bool installQtTranslations();

} // namespace ovix::PortugueseLocale
