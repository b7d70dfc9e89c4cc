#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ovix {
class UserDefaults;
}

namespace ovix::app {

// The sizes every main window keeps.
namespace WindowMetrics {
inline constexpr QSizeF kMinimumSize{800, 520};
inline constexpr QSizeF kDefaultSize{1180, 780};
} // namespace WindowMetrics

// The size of the window used last, kept under "lastWindowSize" as
// [width, height] and fitted to the screen for the next new window.
namespace WindowSizeMemory {
inline constexpr const char *kKey = "lastWindowSize";
std::optional<QSizeF> saved(const UserDefaults &defaults);
// Within the visible area (when it has one), never below the minimum.
QSizeF fitted(QSizeF size, const QRectF &visible);
std::optional<QSizeF> newWindowSize(const QRectF &visible, const UserDefaults &defaults);
// Finite, positive sizes only; an equal stored size is not written again.
void remember(QSizeF size, UserDefaults &defaults);
} // namespace WindowSizeMemory

// Placing a window once on the screen its requested frame belongs to.
// Rectangles here are y-up (origin at the bottom left), so that the rule of
// which screen holds a frame's top edge is the same on stacked screens as it
// is anywhere: minimum edges inside, maximum edges outside.
namespace WindowPlacement {
struct Screen {
    QRectF frame;
    QRectF visible; // without panels and docks
};
// Qt's y-down screen rectangles as y-up ones, and back.
QRectF flipped(const QRectF &rect);
// The frame `requested` clamped into the visible area of the screen holding
// its top-centre point, else of `mainScreen`; unchanged without screens or
// when it already lies wholly in one screen's visible area.
QRectF clamp(const QRectF &requested, const QList<Screen> &screens, std::optional<qsizetype> mainScreen);
// The same with the frame and the screens as Qt gives them (y-down).
QRect clampYDown(const QRect &requested, const QList<Screen> &screens, std::optional<qsizetype> mainScreen);

// A window's frame and its own rectangle (Qt's frameGeometry and geometry),
// both y-down.
struct Framed {
    QRect frame;
    QRect geometry;
};
// What the desktop draws around a window (title bar, borders). A window not
// framed yet has none of its own; it will be framed as the application's
// other windows are, so the first of `others` that has decorations lends
// them. None at all without a window manager.
QMargins decorations(const Framed &window, const QList<Framed> &others);
// The rectangle to give a window (what setGeometry takes) for its frame to
// cover `frame` once the desktop has drawn `decorations` around it.
QRect geometryForFrame(const QRect &frame, const QMargins &decorations);
// A window's frame (y-down) moved and, when it must, shrunk so that it lies
// wholly in the screen's `visible` area: a frame already inside stays; the
// window's own size is fitted to the area less `decorations`, never below
// the minimum, and each edge moves in only as far as needed. On a screen
// smaller than the minimum the top left stays on the area, so the title bar
// can be reached.
QRect onScreen(const QRect &frame, const QRect &visible, const QMargins &decorations);
} // namespace WindowPlacement

} // namespace ovix::app
