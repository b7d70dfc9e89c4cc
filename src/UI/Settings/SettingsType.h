#pragma once

#include <QFont>

// The two fonts of the settings screens beyond their base size, each made
// once on first use. Main thread (fonts need the application).
namespace ovix::SettingsType {

// Fields that hold a path, an identifier or a command: the fixed-width
// font at 14 px.
const QFont &code();
// Group headings: the system font at 14 px, semibold.
const QFont &heading();

} // namespace ovix::SettingsType
