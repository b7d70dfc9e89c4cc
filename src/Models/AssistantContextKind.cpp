/*
 * Maps each context kind to the fixed string that names it, one case per enumerator, with
 * Q_UNREACHABLE for values outside the enum.
 */
#include "Models/AssistantContextKind.h"

namespace ovix {

QString rawValue(AssistantContextKind kind)
{
    switch (kind) {
    case AssistantContextKind::commands: return QStringLiteral("commands");
    case AssistantContextKind::screen: return QStringLiteral("screen");
    case AssistantContextKind::selection: return QStringLiteral("selection");
    case AssistantContextKind::directory: return QStringLiteral("directory");
    case AssistantContextKind::host: return QStringLiteral("host");
    }
    Q_UNREACHABLE();
}

} // namespace ovix
