#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <dlfcn.h>
#include <link.h>

// Runs on the platform the environment names (xcb on the test's own X
// server), styled as the application styles itself. Listing the tests needs
// no display.
int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // The shared preferences of the run live in a folder of their own, never
    // in the user's configuration.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The run's profile has been through the first steps, so no first-run
    // sheet covers the windows these pictures are about.
    ovix::UserDefaults::standard().setValue(QStringLiteral("onboardingCompletedVersion"), 1);
    const int status = RUN_ALL_TESTS();
    // The GL driver is unloaded when the display closes; what it keeps for
    // the process would then be reported as leaks of a module without a
    // name. Kept mapped, its leaks carry its name for the suppressions.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
    return status;
}
