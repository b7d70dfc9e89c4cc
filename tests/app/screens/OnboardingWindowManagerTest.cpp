// The first-run sheet under a real window manager (openbox), where the
// window manager, not the application, decides what stacks above what and
// which window holds the keyboard: the sheet comes over the middle of its
// window, above it and holding the keyboard, and stays above when the
// window is clicked and when the window manager restarts.
#include "app/screens/XServer.h"

#include "app/AppProcessEnvironment.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

namespace xserver = ovix::test::xserver;
using ovix::test::waitUntil;

constexpr int kStartTimeoutMs = ovix::test::kAppStartTimeoutMs;

bool isAbove(quint32 upper, quint32 lower)
{
    const QList<quint32> order = xserver::stackingOrder();
    const qsizetype below = order.indexOf(lower);
    return below >= 0 && order.indexOf(upper) > below;
}

struct SheetAndWindow {
    xserver::Window window;
    xserver::Window sheet;
};

// The process's main window and the sheet that is its dialog, once the
// window manager manages both.
std::optional<SheetAndWindow> sheetAndWindow(qint64 pid)
{
    std::optional<xserver::Window> window, sheet;
    for (const xserver::Window &managed : xserver::managedWindowsOf(pid))
        (managed.transientFor ? sheet : window) = managed;
    if (!window || !sheet || sheet->transientFor != window->id)
        return std::nullopt;
    return SheetAndWindow{*window, *sheet};
}

TEST(OnboardingWindowManager, TheSheetStaysAboveItsWindowWhenTheWindowIsClickedOrTheManagerRestarts)
{
    xserver::WindowManager manager;
    if (!manager.isRunning())
        GTEST_SKIP() << manager.error().toStdString();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is part of scripts/setup";

    QTemporaryDir home, data, runtime;
    ASSERT_TRUE(home.isValid() && data.isValid() && runtime.isValid());
    QProcess app;
    app.setProcessEnvironment(
        ovix::test::appProcessEnvironment(QStringLiteral("xcb"), home.path(), data.path(), runtime.path()));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(OVIX_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(kStartTimeoutMs));

    // A fresh profile: the sheet comes over the middle of the window, above
    // it, with the keyboard.
    std::optional<SheetAndWindow> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = sheetAndWindow(app.processId())).has_value(); }, kStartTimeoutMs));
    const xserver::Window window = shown->window;
    const xserver::Window sheet = shown->sheet;
    EXPECT_TRUE(isAbove(sheet.id, window.id));
    EXPECT_EQ(sheet.geometry.size(), QSize(560, 420));
    EXPECT_TRUE(window.geometry.contains(sheet.geometry));
    EXPECT_LE((window.geometry.center() - sheet.geometry.center()).manhattanLength(), 40)
        << "sheet centre " << sheet.geometry.center().x() << "," << sheet.geometry.center().y() << ", window centre "
        << window.geometry.center().x() << "," << window.geometry.center().y();
    EXPECT_TRUE(waitUntil([&] { return xserver::activeWindow() == sheet.id; }, kStartTimeoutMs));

    // Another application's window over both, in the screen's corner.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Outra janela"));
    other.setGeometry(0, 0, 160, 120);
    other.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            other.raise();
            return isAbove(quint32(other.winId()), sheet.id);
        },
        kStartTimeoutMs));

    // A click on the window beside the sheet raises the window, and its
    // sheet with it, above the other window; the sheet takes the keyboard.
    const QPoint click(window.geometry.left() + 30, window.geometry.bottom() - 30);
    ASSERT_FALSE(sheet.geometry.contains(click));
    ASSERT_FALSE(QRect(0, 0, 400, 300).contains(click)) << "the other window, its decorations included";
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(click.x()),
                                          QString::number(click.y()), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return isAbove(window.id, quint32(other.winId())); }, kStartTimeoutMs));
    EXPECT_TRUE(isAbove(sheet.id, window.id));
    EXPECT_TRUE(waitUntil([&] { return xserver::activeWindow() == sheet.id; }, kStartTimeoutMs));
    EXPECT_TRUE(isAbove(sheet.id, window.id));
    other.hide();

    // A restarted window manager takes the windows as they are.
    ASSERT_TRUE(manager.restart()) << manager.error().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sheetAndWindow(app.processId()).has_value(); }, kStartTimeoutMs));
    EXPECT_TRUE(isAbove(sheet.id, window.id));

    ::kill(pid_t(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(kStartTimeoutMs));
}

} // namespace
