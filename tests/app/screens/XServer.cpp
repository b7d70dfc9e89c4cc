/*
 * Asks the X server itself what it shows by running xwininfo and xprop, keeping their output and
 * pulling numbers and window ids out of it with regular expressions. windowsOf walks the root
 * window's children. managedWindowsOf, stackingOrder and activeWindow read root properties that a
 * window manager sets, so without one they find nothing. WindowManager runs openbox in a home of
 * its own, and start returns true only once openbox has announced itself; stop terminates it and
 * then kills it. shoot, near and countNear take pictures of the screen and check them.
 */
#include "app/screens/XServer.h"

#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovix::test::xserver {

namespace {

// The output of an x11-utils tool; empty when it failed.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that takes over 10 seconds, crashes or exits non-zero gives empty text, so callers
    // treat failure like no output.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int field(const QString &text, const QString &name)
{
    // For the name "Width", a line "  Width: 640" captures 640; escaping makes names with spaces
    // or dashes match literally, and a missing field captures nothing, which toInt turns into 0.
    const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)),
                                     QRegularExpression::MultilineOption);
    return pattern.match(text).captured(1).toInt();
}

} // namespace

std::optional<Window> window(quint32 id)
{
    const QString text = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    // Empty text means xwininfo failed, for example because the window no longer exists.
    if (text.isEmpty())
        return std::nullopt;
    Window found;
    found.id = id;
    found.geometry = QRect(field(text, QStringLiteral("Absolute upper-left X")),
                           field(text, QStringLiteral("Absolute upper-left Y")), field(text, QStringLiteral("Width")),
                           field(text, QStringLiteral("Height")));
    // Unmapped windows are still returned, only with viewable false.
    found.viewable = text.contains(QStringLiteral("Map State: IsViewable"));
    return found;
}

namespace {

// Window `id` when process `pid` shows it, with the window it belongs to.
std::optional<Window> shownWindowOf(quint32 id, qint64 pid)
{
    const QString property =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_PID")});
    // xprop prints "_NET_WM_PID(CARDINAL) = 1234"; the "= " prefix keeps pid 234 from matching,
    // and a window without the property prints no such ending.
    if (!property.trimmed().endsWith(QStringLiteral("= ") + QString::number(pid)))
        return std::nullopt;
    std::optional<Window> info = window(id);
    if (!info || !info->viewable)
        return std::nullopt;
    const QString owner =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_TRANSIENT_FOR")});
    static const QRegularExpression ownerId(QStringLiteral("window id # (0x[0-9a-f]+)"));
    // Without WM_TRANSIENT_FOR the regex finds no id and transientFor stays empty.
    if (const QRegularExpressionMatch match = ownerId.match(owner); match.hasMatch())
        info->transientFor = match.captured(1).toUInt(nullptr, 16);
    return info;
}

} // namespace

QList<Window> windowsOf(qint64 pid)
{
    QList<Window> found;
    const QString tree = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    // Only indented lines that begin with a hex id count, which skips xwininfo's header lines.
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    for (auto it = child.globalMatch(tree); it.hasNext();) {
        bool ok = false;
        // An id that does not fit in 32 bits fails the conversion and is skipped.
        const quint32 id = it.next().captured(1).toUInt(&ok, 16);
        if (!ok)
            continue;
        if (const std::optional<Window> info = shownWindowOf(id, pid))
            found.append(*info);
    }
    return found;
}

namespace {

// The window ids of a root property holding a list of windows.
QList<quint32> rootWindows(const QString &property)
{
    const QString text = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    QList<quint32> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    // Scanning from '#' skips the property's name, so "window id # 0x400001, 0x600003" gives two
    // ids; an unset property has no '#' and gives none.
    const qsizetype start = text.indexOf(QLatin1Char('#'));
    if (start < 0)
        return ids;
    for (auto it = id.globalMatch(text, start); it.hasNext();)
        ids.append(it.next().captured(0).toUInt(nullptr, 16));
    return ids;
}

} // namespace

QList<quint32> stackingOrder()
{
    return rootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
}

QList<Window> managedWindowsOf(qint64 pid)
{
    QList<Window> found;
    for (const quint32 id : stackingOrder()) {
        if (const std::optional<Window> info = shownWindowOf(id, pid))
            found.append(*info);
    }
    return found;
}

std::optional<quint32> activeWindow()
{
    const QList<quint32> active = rootWindows(QStringLiteral("_NET_ACTIVE_WINDOW"));
    // An id of 0 means the window manager names no active window.
    if (active.isEmpty() || active.front() == 0)
        return std::nullopt;
    return active.front();
}

// home gives openbox HOME and XDG folders that last as long as this object, so it reads no user
// configuration; process is the running openbox.
struct WindowManager::Private {
    QTemporaryDir home;
    QProcess process;
};

WindowManager::WindowManager()
    : d(new Private)
{
    // The outcome goes into m_error, which isRunning and error report.
    start();
}

WindowManager::~WindowManager()
{
    // This runs before d is deleted because stop uses d->process.
    stop();
    delete d;
}

bool WindowManager::start()
{
    m_error.clear();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("openbox is not installed");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), d->home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), d->home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), d->home.filePath(QStringLiteral("cache")));
    d->process.setProcessEnvironment(environment);
    // openbox's error output goes straight to the test's own error output.
    d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    d->process.start(program, {QStringLiteral("--sm-disable")});
    if (!d->process.waitForStarted(10000)) {
        m_error = QStringLiteral("openbox did not start: ") + d->process.errorString();
        return false;
    }
    // It announces itself once it manages the screen: the window it names
    // exists (one that ended leaves its announcement naming a window gone).
    const bool managing = waitUntil(
        [this] {
            // Returning true when openbox has exited ends the wait early; the check after the wait
            // tells that apart from success.
            if (d->process.state() != QProcess::Running)
                return true;
            const QList<quint32> named = rootWindows(QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
            return !named.isEmpty() && window(named.front()).has_value();
        },
        60000);
    if (!managing || d->process.state() != QProcess::Running) {
        m_error = QStringLiteral("openbox did not take the screen");
        // This ends an openbox that is running but never announced itself.
        stop();
        return false;
    }
    return true;
}

void WindowManager::stop()
{
    if (d->process.state() == QProcess::NotRunning)
        return;
    d->process.terminate();
    // openbox gets 10 seconds to end after terminate before it is killed.
    if (!d->process.waitForFinished(10000)) {
        d->process.kill();
        d->process.waitForFinished(10000);
    }
}

bool WindowManager::restart()
{
    // Stopping first frees the screen so the new openbox can take it.
    stop();
    return start();
}

QImage shoot(QWidget &widget, const QString &name)
{
    QWidget &top = *widget.window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&top)) << name.toStdString();
    QCoreApplication::sendPostedEvents();
    // Painted and handed to the server now; the picture is asked for on the
    // same connection, so the server has drawn it by then.
    top.repaint();
    const QRect frame = top.frameGeometry();
    // The grab is from the root window (id 0) over the frame rectangle, so anything drawn on top
    // of the window is captured too.
    const QImage image = top.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QStringLiteral(OVIX_SCREENS_DIR);
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    return image;
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    // With tolerance 2, (100,100,100) is near (102,99,100) but not near (103,100,100); alpha is
    // ignored.
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    int count = 0;
    // Clipping keeps every pixelColor call inside the image, and an area wholly outside it counts
    // 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++count;
        }
    }
    return count;
}

} // namespace ovix::test::xserver
