/*
 * Defines the log categories declared in the header; every one is enabled from debug up, except
 * lcDataFolder, which starts at info.
 */
#include "Support/Log.h"

Q_LOGGING_CATEGORY(lcEngine, "dev.ovix.terminal.engine")
Q_LOGGING_CATEGORY(lcLaunch, "dev.ovix.terminal.launch")
Q_LOGGING_CATEGORY(lcHistory, "dev.ovix.terminal.history")
Q_LOGGING_CATEGORY(lcCleanup, "dev.ovix.terminal.cleanup")
Q_LOGGING_CATEGORY(lcAccount, "dev.ovix.terminal.account")
Q_LOGGING_CATEGORY(lcPreferences, "dev.ovix.terminal.preferences")
Q_LOGGING_CATEGORY(lcDataFolder, "dev.ovix.terminal.data", QtInfoMsg)
