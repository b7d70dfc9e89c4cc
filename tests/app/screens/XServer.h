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

// Waits until `widget`'s window is on screen, paints it at once and takes
// its picture from the server's screen, saved in the build tree as
// NAME.png. The picture's origin is the window's top-left corner.
QImage shoot(QWidget &widget, const QString &name);

// Channel by channel within `tolerance`.
bool near(const QColor &actual, const QColor &expected, int tolerance = 2);
// How many pixels of `area` are near `colour`.
int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 2);

} // namespace ovix::test::xserver
