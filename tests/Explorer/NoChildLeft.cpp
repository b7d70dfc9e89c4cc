// After every run of this program no child of it is left, running or
// zombie: each SFTP connection ends and reaps its own.

#include "support/ChildProcesses.h"


#include <gtest/gtest.h>

namespace {

class NoChildLeft : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // A closed connection's child gets half a second to end before it
        // is killed; its reaper may still be at work when the last test ends.
        const QStringList children = ovix::test::childrenLeftAfter(10000);
        EXPECT_TRUE(children.isEmpty()) << qPrintable(children.join(u'\n'));
    }
};

[[maybe_unused]] ::testing::Environment *const noChildLeft = ::testing::AddGlobalTestEnvironment(new NoChildLeft);

} // namespace
