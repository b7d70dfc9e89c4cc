#pragma once

#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace ovix::test {

// How long a launched OVIX may take to start (exec, listen, show its
// window). The sanitizer build under a full parallel test run can take
// tens of seconds; every wait ends on its marker, so a generous bound
// costs nothing when the start is quick.
constexpr int kAppStartTimeoutMs = 90000;

// The environment of an `ovix` started by a test: its own home, data and
// private runtime folder, test mode, on `platform`. Leaks are the unit
// tests' business; in a process test the outcome is the point.
inline QProcessEnvironment appProcessEnvironment(const QString &platform, const QString &home, const QString &data,
                                                 const QString &runtime)
{
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("OVIX_DATA_DIR"), data);
    environment.insert(QStringLiteral("OVIX_INITIAL_DIRECTORY"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("OVIX_TEST_MODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

} // namespace ovix::test
