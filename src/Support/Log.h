#pragma once

#include <QLoggingCategory>

// Log categories, "dev.ovix.terminal.<area>". Never log a secret.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcCleanup)
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
// The system's and SQLite's own texts for failures shown in Portuguese; debug
// lines, off unless the logging rules turn them on.
Q_DECLARE_LOGGING_CATEGORY(lcDataFolder)
