#pragma once

#include <QLoggingCategory>

// Start-up milestones with the time since the process began, in the debug
// level of "dev.ovix.terminal.startup" (off unless the logging rules turn it
// on: QT_LOGGING_RULES="dev.ovix.terminal.startup.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace ovix::StartupTrace {

// Milliseconds since the kernel started this process (exec included).
double sinceProcessStart();
// Logs `what` with that time, when the category is on.
void mark(const char *what);
// Marks the first expose and the first paint of any window, when the
// category is on.
void watchFirstFrame();

} // namespace ovix::StartupTrace
