// The window size the user leaves is the size the next start opens with:
// the application as two processes on the test's X server, its window
// resized through the server, the sizes read back from the server.
#include "app/screens/XServer.h"

#include "app/AppProcessEnvironment.h"
#include "app/FirstSteps.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

namespace {

namespace xserver = ovix::test::xserver;
using ovix::test::waitUntil;

constexpr int kStartTimeoutMs = ovix::test::kAppStartTimeoutMs;

class RememberedWindowSize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_data.isValid() && m_runtime.isValid());
        // DISPLAY and XAUTHORITY come along: the test's own server.
        m_environment = ovix::test::appProcessEnvironment(QStringLiteral("xcb"), m_home.path(), m_data.path(),
                                                          m_runtime.path());
        // The windows here are the terminal's; no first-run sheet joins them.
        ovix::test::finishFirstSteps(m_home.path());
    }

    std::unique_ptr<QProcess> launch()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(OVIX_APP_BINARY), {});
        EXPECT_TRUE(process->waitForStarted(kStartTimeoutMs));
        return process;
    }

    // The process's main window once the server shows it.
    static std::optional<xserver::Window> mainWindow(const QProcess &process)
    {
        std::optional<xserver::Window> found;
        waitUntil(
            [&] {
                const QList<xserver::Window> windows = xserver::windowsOf(process.processId());
                if (!windows.isEmpty())
                    found = windows.front();
                return found.has_value();
            },
            kStartTimeoutMs);
        return found;
    }

    // "lastWindowSize" as the run stored it.
    std::optional<QSizeF> storedSize() const
    {
        QFile file(m_home.filePath(QStringLiteral(".config/OVIX/preferences.json")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonArray size =
            QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("lastWindowSize")].toArray();
        if (size.size() != 2)
            return std::nullopt;
        return QSizeF(size[0].toDouble(), size[1].toDouble());
    }

    static void end(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
};

TEST_F(RememberedWindowSize, TheSizeLeftByTheUserOpensTheNextRun)
{
    const QSize chosen(1000, 640);
    auto first = launch();
    const auto opened = mainWindow(*first);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->geometry.size(), QSize(1180, 780)) << "nothing remembered yet";

    // Resized from outside, as a window manager would.
    {
        std::unique_ptr<QWindow> foreign(QWindow::fromWinId(opened->id));
        foreign->resize(chosen);
    }
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = xserver::window(opened->id);
        return shown && shown->geometry.size() == chosen;
    }));
    ASSERT_TRUE(waitUntil([&] { return storedSize() == QSizeF(chosen); }, kStartTimeoutMs))
        << "stored: " << storedSize().value_or(QSizeF()).width() << "x" << storedSize().value_or(QSizeF()).height();
    end(*first);

    auto second = launch();
    const auto reopened = mainWindow(*second);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->geometry.size(), chosen);
    end(*second);
}

} // namespace
