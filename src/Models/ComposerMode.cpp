/*
 * Maps each composer mode to the raw text a saved tab stores for it.
 */
#include "Models/ComposerMode.h"

namespace ovix {

QString rawValue(ComposerMode mode)
{
    switch (mode) {
    case ComposerMode::terminal:
        return QStringLiteral("terminal");
    case ComposerMode::assistant:
        return QStringLiteral("assistant");
    }
    Q_UNREACHABLE();
}

} // namespace ovix
