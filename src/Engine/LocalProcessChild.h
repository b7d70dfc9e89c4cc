#pragma once

// The child's side of LocalProcess: what is prepared before fork and what
// the child runs between fork and exec. Internal to the engine.

#include "Engine/LocalProcess.h"

#include <QByteArray>

#include <csignal>
#include <cstddef>
#include <vector>

namespace ovix::engine::child {

// Which step of the child's setup failed, sent with errno through the
// close-on-exec pipe.
enum class ChildStep : int { Terminal = 1, Exec = 2 };

struct ChildReport {
    ChildStep step;
    int error;
};

// Everything the child touches, built before fork: after fork the child only
// makes async-signal-safe calls and allocates nothing.
struct ChildPlan {
    const char *path = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    char *const *directories = nullptr;
    std::size_t directoryCount = 0;
    const char *slavePath = nullptr;
    int reportFd = -1;
    int descriptorLimit = 1024;
    struct sigaction defaultAction {};
    sigset_t emptyMask{};
};




// The child's program, arguments, environment and folders as the C strings
// execve and chdir take, owned here until the child has exec'd.
class ChildCommand
{
public:
    explicit ChildCommand(const StartRequest &request);

    void fill(ChildPlan &plan) const
    {
        plan.path = m_path.constData();
        plan.argv = m_argv.data();
        plan.envp = m_envp.data();
        plan.directories = m_folderPointers.data();
        plan.directoryCount = m_folders.size();
    }

private:
    // NULL-terminated, pointing into `storage`.
    static std::vector<char *> pointers(std::vector<QByteArray> &storage);

    QByteArray m_path;
    std::vector<QByteArray> m_arguments;
    std::vector<QByteArray> m_environment;
    std::vector<QByteArray> m_folders;
    std::vector<char *> m_argv;
    std::vector<char *> m_envp;
    std::vector<char *> m_folderPointers;
};

// Writes the failed step and errno to the report pipe and exits.
[[noreturn]] void failChild(int reportFd, ChildStep step);
// Sets up the terminal, descriptors, signals and folder, then execs.
[[noreturn]] void runChild(ChildPlan plan);
// HOME from the child's environment, else ours.
QString homeOf(const QStringList &environment);

} // namespace ovix::engine::child
