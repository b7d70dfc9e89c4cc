#include "Support/OVIXPaths.h"

#include <QDir>

namespace ovix::OVIXPaths {

QString support()
{
    const QByteArray override = qgetenv("OVIX_DATA_DIR");
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    // QStandardPaths would add the application's name; the folder is ours to name.
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/OVIX");
}

} // namespace ovix::OVIXPaths
