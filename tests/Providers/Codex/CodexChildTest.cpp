// A given-up Codex child that has not ended yet: the application keeps it,
// and ending the application ends and reaps the child too.

#include "Providers/CodexChild.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace ovix {
namespace {

TEST(CodexChild, AGivenUpChildBelongsToTheApplicationWhichEndsIt)
{
    auto spawned = CodexChild::spawn({QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, {}, QStringLiteral("/")});
    ASSERT_TRUE(spawned.hasValue());
    CodexChildHandle handle = std::move(*spawned);
    const pid_t pid = handle->pid();
    const QPointer<QObject> child(handle.get());
    handle.reset();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->parent(), QCoreApplication::instance());
    EXPECT_EQ(::kill(pid, 0), 0) << "giving it up does not end it";

    // What the application's end does to its children.
    delete child.data();
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH) << "killed and reaped, not left a zombie";
}

} // namespace
} // namespace ovix
