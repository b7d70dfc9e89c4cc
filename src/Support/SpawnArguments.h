#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace ovix {

// A program and its arguments as the C strings posix_spawn takes, prepared
// before the child exists and alive as long as this value.
class SpawnArguments
{
public:
    SpawnArguments(const QString &program, const QStringList &arguments)
    {
        m_storage.reserve(std::size_t(arguments.size()) + 1);
        m_storage.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            m_storage.push_back(argument.toLocal8Bit());
        for (QByteArray &argument : m_storage)
            m_argv.push_back(argument.data());
        m_argv.push_back(nullptr);
    }
    SpawnArguments(const SpawnArguments &) = delete;
    SpawnArguments &operator=(const SpawnArguments &) = delete;

    const char *path() const { return m_storage.front().constData(); }
    char *const *argv() const { return m_argv.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_argv;
};

// Gives the child /dev/null for its three standard streams.
inline void addNullStandardStreams(posix_spawn_file_actions_t &actions)
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
}

} // namespace ovix
