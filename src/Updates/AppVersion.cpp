/*
 * Turns the build's version texts into optional fields, where trimmed empty text means none. It
 * also renders them as an identifier for other programs and as a display line.
 */
#include "Updates/AppVersion.h"

#include "Updates/BuildConfiguration.h"

namespace ovix {

namespace {

std::optional<QString> givenText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

AppVersion AppVersion::current()
{
    return fromBuild(QString::fromUtf8(build::kVersion), QString::fromUtf8(build::kBuildNumber));
}

AppVersion AppVersion::fromBuild(const QString &version, const QString &build)
{
    // Trimming first makes whitespace-only text count as absent.
    return {givenText(version.trimmed()), givenText(build.trimmed())};
}

QString AppVersion::identifier() const
{
    return version.value_or(QStringLiteral("dev"));
}

QString AppVersion::displayText() const
{
    // A build number without a version is never shown.
    if (!version)
        return QStringLiteral("Versão não definida (build sem versão)");
    if (!build)
        return QStringLiteral("Versão ") + *version;
    return QStringLiteral("Versão %1 (build %2)").arg(*version, *build);
}

} // namespace ovix
