#pragma once

#include "Providers/AssistantFailure.h"
#include "Support/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovix::CodexProgram {

// The preference that names the program (an absolute path); when set, it is
// the only place looked at.
inline constexpr const char *kPathPreference = "ovix.assistant.codexPath";

// Where the program is looked for without the preference, in order. No
// search of PATH: the program runs with the user's ChatGPT credentials, so
// only these well-known places are trusted.
QStringList defaultLocations(const QString &userHome);

// The program to run: the preferred path when set (alone), else the first
// executable regular file of the default locations; otherwise the setup
// text that says where it was looked for.
Expected<QString, AssistantFailure> locate(const std::optional<QString> &preferred, const QString &userHome);
QString setupText(const std::optional<QString> &preferred);

// The command line after the program: 26 "-c" overrides, then the app-server
// on standard input and output with a strict configuration.
QStringList arguments();

// The child's whole environment ("NAME=value"): only the kept variables of
// `inherited`, a fixed PATH led by the program's own folder when it is not
// in it, and CODEX_HOME.
QStringList environment(const QString &home, const QString &program, const QMap<QString, QString> &inherited);

} // namespace ovix::CodexProgram
