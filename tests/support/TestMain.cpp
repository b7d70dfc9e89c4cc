#include "Support/DataFolderWrites.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// What a run knows of its data folder is process-wide: each test starts as a
// fresh run would.
class FreshDataFolderState final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        ovix::DataFolderWrites::shared().reset();
        ovix::DataFolderWrites::shared().setErrorPrinter({});
    }
};

} // namespace

// Every test executable runs with a QApplication on the offscreen platform,
// so widget tests need no display; a test may give the platform options.
int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The shared preferences of the run live in a folder of their own, never
    // in the user's configuration.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolderState);
    return RUN_ALL_TESTS();
}
