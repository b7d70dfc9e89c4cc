#pragma once

#include <QString>

#include <optional>

namespace ovix {

// The application's version and build number, as the build set them.
struct AppVersion {
    std::optional<QString> version;
    std::optional<QString> build;

    // This program's: the project's version and the build number option.
    static AppVersion current();
    // From the build's texts, where an empty text means none was given.
    static AppVersion fromBuild(const QString &version, const QString &build);

    // The version handed to the shells and other programs: "dev" without one.
    QString identifier() const;
    // "Versão 1.4.0 (build 212)", "Versão 1.4.0", or, without a version,
    // "Versão não definida (build sem versão)".
    QString displayText() const;

    friend bool operator==(const AppVersion &, const AppVersion &) = default;
};

} // namespace ovix
