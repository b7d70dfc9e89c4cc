// The application as a process: a second launch hands its folder to the
// running instance, and SIGTERM ends it without a question, writing the
// window state and ending every shell.
#include "app/AppProcessEnvironment.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

// The children of `parent`, read from /proc.
QList<pid_t> childProcesses(pid_t parent)
{
    QList<pid_t> children;
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        bool numeric = false;
        const pid_t pid = entries.fileName().toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(path + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read
        // after its closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children.append(pid);
    }
    return children;
}

class ApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_data.isValid() && m_runtime.isValid());
        m_environment = ovix::test::appProcessEnvironment(QStringLiteral("offscreen"), m_home.path(), m_data.path(),
                                                          m_runtime.path());
    }

    std::unique_ptr<QProcess> launch(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(OVIX_APP_BINARY), arguments);
        return process;
    }

    QJsonArray savedTabs() const
    {
        QFile file(m_data.filePath(QStringLiteral("workspace.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("tabs")].toArray();
    }

    QTemporaryDir m_home;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
};

TEST_F(ApplicationProcess, ASecondLaunchOpensATabAndSigtermEndsEverything)
{
    auto first = launch({});
    ASSERT_TRUE(first->waitForStarted(10000));
    const QString socket = m_runtime.filePath(QStringLiteral("ovix/instance.sock"));
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFile::exists(socket); }, 30000)) << "the instance listens";

    const QString folder = m_home.filePath(QStringLiteral("obra"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto second = launch({folder});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << "handed over";
    EXPECT_EQ(first->state(), QProcess::Running);

    // Two shells: the first tab's and the folder's.
    const pid_t pid = pid_t(first->processId());
    QList<pid_t> shells;
    ASSERT_TRUE(ovix::test::waitUntil(
        [&] {
            shells = childProcesses(pid);
            return shells.size() >= 2;
        },
        30000))
        << shells.size();

    ::kill(pid, SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000)) << "SIGTERM asks nothing";
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    const QJsonArray tabs = savedTabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[1].toObject()[QStringLiteral("directory")].toString(), folder);
    for (const pid_t shell : shells)
        EXPECT_TRUE(ovix::test::waitUntil([&] { return ::kill(shell, 0) != 0; }, 10000)) << "shell " << shell;
}

} // namespace
