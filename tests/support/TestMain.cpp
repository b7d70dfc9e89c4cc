#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// Every test executable runs with a QApplication on the offscreen platform,
// so widget tests need no display.
int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The shared preferences of the run live in a folder of their own, never
    // in the user's configuration.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
