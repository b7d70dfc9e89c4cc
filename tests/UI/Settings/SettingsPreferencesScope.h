#pragma once

// Points the standard preferences at a folder of the test's own for its
// lifetime, as a fresh run would find them, and back afterwards.
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace ovix::test {

struct StandardPreferencesScope {
    QTemporaryDir folder;
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");

    StandardPreferencesScope()
    {
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        UserDefaults::reopenStandard();
    }
    ~StandardPreferencesScope()
    {
        qputenv("XDG_CONFIG_HOME", previous);
        UserDefaults::reopenStandard();
    }

    static UserDefaults &defaults() { return UserDefaults::standard(); }
    // What a new run reads from the file, once the pending writes are out.
    static QVariant storedValue(const char *key)
    {
        QCoreApplication::processEvents();
        UserDefaults::standard().sync();
        UserDefaults fresh(UserDefaults::standardPath());
        return fresh.value(QString::fromLatin1(key));
    }
};

} // namespace ovix::test
