/*
 * Gives each reasoning effort two texts: the raw value sent to the service and kept in the
 * preferences, and its lower-case Portuguese menu title. Both switches cover every case, so
 * Q_UNREACHABLE is reached only by a value outside the enum.
 */
#include "Models/OVIXAIEffort.h"

namespace ovix {

QString rawValue(OVIXAIEffort effort)
{
    switch (effort) {
    case OVIXAIEffort::low: return QStringLiteral("low");
    case OVIXAIEffort::medium: return QStringLiteral("medium");
    case OVIXAIEffort::high: return QStringLiteral("high");
    case OVIXAIEffort::xhigh: return QStringLiteral("xhigh");
    case OVIXAIEffort::max: return QStringLiteral("max");
    }
    Q_UNREACHABLE();
}

QString title(OVIXAIEffort effort)
{
    switch (effort) {
    case OVIXAIEffort::low: return QStringLiteral("baixo");
    case OVIXAIEffort::medium: return QStringLiteral("médio");
    case OVIXAIEffort::high: return QStringLiteral("alto");
    case OVIXAIEffort::xhigh: return QStringLiteral("muito alto");
    case OVIXAIEffort::max: return QStringLiteral("máximo");
    }
    Q_UNREACHABLE();
}

} // namespace ovix
