/*
 * Creates notices with fresh ids and decides which of them close on their own.
 */
#include "Workspace/Notice.h"

namespace ovix {

Notice Notice::make(QString message, Severity severity, Source source, std::optional<QUuid> tabID)
{
    return Notice{QUuid::createUuid(), std::move(message), severity, source, std::move(tabID)};
}

std::optional<std::chrono::seconds> Notice::autoDismissAfter() const
{
    // Only warnings get a delay of kAutoDismissDelay (six seconds); a critical notice returns no
    // delay and stays.
    if (severity == Severity::warning)
        return kAutoDismissDelay;
    return std::nullopt;
}

} // namespace ovix
