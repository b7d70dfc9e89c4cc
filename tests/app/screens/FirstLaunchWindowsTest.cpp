// A first launch with folders, as the file manager's entries make it, shows
// exactly one window holding them: the launch window takes the folders, and
// no empty window comes with it; the first-run sheet sits on that window.
#include "app/screens/XServer.h"

#include "app/AppProcessEnvironment.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

namespace xserver = ovix::test::xserver;
using ovix::test::waitUntil;

constexpr int kFirstLaunchTimeoutMs = ovix::test::kAppStartTimeoutMs;

TEST(FirstLaunch, FoldersOpenInExactlyOneWindow)
{
    const struct {
        const char *name;
        QStringList options;
    } cases[] = {
        {"ovix PASTA", {}},
        {"ovix --new-window PASTA", {QStringLiteral("--new-window")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, data, runtime;
        ASSERT_TRUE(home.isValid() && data.isValid() && runtime.isValid());
        const QString folder = home.filePath(QStringLiteral("obra"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QProcessEnvironment environment =
            ovix::test::appProcessEnvironment(QStringLiteral("xcb"), home.path(), data.path(), runtime.path());
        const auto start = [&](const QStringList &arguments) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral(OVIX_APP_BINARY), arguments);
            return process;
        };

        auto first = start(c.options + QStringList{folder});
        ASSERT_TRUE(first->waitForStarted(kFirstLaunchTimeoutMs));
        ASSERT_TRUE(waitUntil([&] { return !xserver::windowsOf(first->processId()).isEmpty(); }, kFirstLaunchTimeoutMs));
        // A plain second launch is answered once the first has done all its
        // start-up work, its windows included; it brings none of its own.
        auto reopen = start({});
        ASSERT_TRUE(reopen->waitForFinished(kFirstLaunchTimeoutMs));
        EXPECT_EQ(reopen->exitCode(), 0);
        // A fresh profile: the one main window carries the first-run sheet.
        ASSERT_TRUE(waitUntil([&] { return xserver::windowsOf(first->processId()).size() >= 2; }, kFirstLaunchTimeoutMs));
        const QList<xserver::Window> windows = xserver::windowsOf(first->processId());
        QList<xserver::Window> mains = windows;
        mains.removeIf([](const xserver::Window &window) { return window.transientFor.has_value(); });
        ASSERT_EQ(mains.size(), 1);
        ASSERT_EQ(windows.size(), 2);
        const xserver::Window &sheet = windows.front().transientFor ? windows.front() : windows.back();
        EXPECT_EQ(sheet.transientFor, mains.front().id);
        EXPECT_EQ(sheet.geometry.size(), QSize(560, 420));

        ::kill(pid_t(first->processId()), SIGTERM);
        ASSERT_TRUE(first->waitForFinished(kFirstLaunchTimeoutMs));
        QFile state(data.filePath(QStringLiteral("workspace.json")));
        ASSERT_TRUE(state.open(QIODevice::ReadOnly));
        QStringList directories;
        for (const QJsonValue &tab : QJsonDocument::fromJson(state.readAll()).object()[QStringLiteral("tabs")].toArray())
            directories.append(tab.toObject()[QStringLiteral("directory")].toString());
        EXPECT_TRUE(directories.contains(folder)) << "the one window holds the folder: "
                                                  << directories.join(u' ').toStdString();
    }
}

} // namespace
