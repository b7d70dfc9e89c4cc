#include "Support/Log.h"

Q_LOGGING_CATEGORY(lcEngine, "dev.ovix.terminal.engine")
Q_LOGGING_CATEGORY(lcLaunch, "dev.ovix.terminal.launch")
