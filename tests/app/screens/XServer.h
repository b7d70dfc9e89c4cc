#pragma once

// What the test's X server shows and holds, asked of the server itself: the
// pictures come from its screen, the windows' places and sizes from
// xwininfo and xprop (x11-utils). Main thread.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace ovix::test::xserver {

struct Window {
    quint32 id = 0;
    QRect geometry; // on the root window, without decorations (there is no window manager)
    bool viewable = false;
    // The window it is a dialog or sheet of (WM_TRANSIENT_FOR), if any.
    std::optional<quint32> transientFor;
};

// One window as the server has it; none when it is gone.
std::optional<Window> window(quint32 id);
// The viewable top-level windows of process `pid` (_NET_WM_PID).
QList<Window> windowsOf(qint64 pid);

// Under a window manager: the windows it manages (_NET_CLIENT_LIST_STACKING)
// that belong to process `pid`, bottom to top. Their geometry is the
// window's own, on the root window, without decorations.
QList<Window> managedWindowsOf(qint64 pid);
// Every managed window, bottom to top.
QList<quint32> stackingOrder();
// The window holding the keyboard as the window manager says
// (_NET_ACTIVE_WINDOW); none without one.
std::optional<quint32> activeWindow();

// openbox on the test's X server, started with its default configuration in
// a home of its own, for as long as this lives. Ends it when it goes.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Whether it manages the screen (it announced itself on the root
    // window); otherwise why not.
    bool isRunning() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Ends it and starts another, as a desktop restarting its window
    // manager does; false when the new one did not come up.
    bool restart();

private:
    bool start();
    void stop();

    struct Private;
    Private *d;
    QString m_error;
};

// Waits until `widget`'s window is on screen, paints it at once and takes
// its picture from the server's screen, saved in the build tree as
// NAME.png. The picture's origin is the window's top-left corner.
QImage shoot(QWidget &widget, const QString &name);

// Channel by channel within `tolerance`.
bool near(const QColor &actual, const QColor &expected, int tolerance = 2);
// How many pixels of `area` are near `colour`.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 2);

} // namespace ovix::test::xserver
