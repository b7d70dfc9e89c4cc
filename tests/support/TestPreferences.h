#pragma once

#include "Assistant/AssistantPreferences.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

namespace ovix::test {

// Assistant preferences over a preferences file of their own, removed with
// the object. For executables that link the assistant library.
struct TestAssistantPreferences {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("preferences.json"))};
    AssistantPreferences preferences{defaults};
};

} // namespace ovix::test
