/*
 * Remembers the last window size in user defaults and places window frames on screens. `saved`,
 * `fitted`, `newWindowSize` and `remember` read the stored [width, height] pair, check it, and fit
 * it to a visible area without going below `WindowMetrics::kMinimumSize`. `clamp` works on y-up
 * rectangles; `clampYDown` flips Qt's y-down frame and screens, calls `clamp`, and flips the
 * result back. `onScreen` reuses `fitted` and the same `clampedEdge` rule, after removing the
 * desktop's decorations that `decorations` works out.
 */
#include "app/WindowGeometry.h"

#include "Platform/UserDefaults.h"

#include <QVariantList>

#include <cmath>

namespace ovix::app {

namespace WindowSizeMemory {

std::optional<QSizeF> saved(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QString::fromLatin1(kKey));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return std::nullopt;
    double numbers[2];
    for (int i = 0; i < 2; ++i) {
        const QVariant &element = list[i];
        const int type = element.typeId();
        // Only numeric element types count: a text element such as "1180" makes the whole stored
        // value unusable rather than being converted.
        if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong
            && type != QMetaType::UInt && type != QMetaType::ULongLong)
            return std::nullopt;
        numbers[i] = element.toDouble();
    }
    return QSizeF(numbers[0], numbers[1]);
}

QSizeF fitted(QSizeF size, const QRectF &visible)
{
    double width = size.width();
    double height = size.height();
    // A visible area with no width or height leaves the size uncapped. Example: 1400×900 in a
    // 1280×800 area gives 1280×800, while 600×400 in any area is raised to the 800×520 minimum.
    if (visible.width() > 0 && visible.height() > 0) {
        width = visible.width() < width ? visible.width() : width;
        height = visible.height() < height ? visible.height() : height;
    }
    // fmax gives the number when the other side is NaN.
    return {std::fmax(width, WindowMetrics::kMinimumSize.width()),
            std::fmax(height, WindowMetrics::kMinimumSize.height())};
}

std::optional<QSizeF> newWindowSize(const QRectF &visible, const UserDefaults &defaults)
{
    const auto size = saved(defaults);
    if (!size)
        return std::nullopt;
    return fitted(*size, visible);
}

void remember(QSizeF size, UserDefaults &defaults)
{
    const bool usable = std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0
        && size.height() > 0;
    // Comparing with what is already stored means a call with the same size again writes nothing.
    if (!usable || saved(defaults) == size)
        return;
    defaults.setValue(QString::fromLatin1(kKey), QVariantList{size.width(), size.height()});
}

} // namespace WindowSizeMemory

namespace WindowPlacement {

QRectF flipped(const QRectF &rect)
{
    // Mirrors about y = 0, which makes it its own inverse. Example: y 0 and height 100 give y
    // −100, covering −100..0, and flipping again gives −(−100 + 100) = 0.
    return {rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height()};
}

namespace {

bool containsPoint(const QRectF &rect, double x, double y)
{
    // Half-open: the left and bottom edges count as inside and the right and top edges as outside,
    // so a point on the line between two stacked screens belongs to exactly one of them.
    return x >= rect.left() && x < rect.left() + rect.width() && y >= rect.top() && y < rect.top() + rect.height();
}

double clampedEdge(double requestedMin, double size, double visibleMin, double visibleMax)
{
    // The result is min(max(requestedMin, visibleMin), max(visibleMax − size, visibleMin)).
    // Example: area 0..1000, size 400, requested 800 gives 600; requested −50 gives 0; size 1200
    // gives 0, so the low edge stays inside.
    const double low = requestedMin <= visibleMin ? visibleMin : requestedMin;
    const double high = visibleMin <= visibleMax - size ? visibleMax - size : visibleMin;
    return high < low ? high : low;
}

} // namespace

QRectF clamp(const QRectF &requested, const QList<Screen> &screens, std::optional<qsizetype> mainScreen)
{
    // A frame already on a screen's free area stays: the top-centre rule
    // would move one whose top edge lies on the top of a screen to whichever
    // screen owns that line, though nothing of it needs to move.
    for (const Screen &screen : screens) {
        if (screen.visible.contains(requested))
            return requested;
    }
    // y-up: the top edge is the larger y.
    const double topCentreX = requested.left() + requested.width() / 2;
    const double topY = requested.top() + requested.height();
    const Screen *chosen = nullptr;
    for (const Screen &screen : screens) {
        if (containsPoint(screen.frame, topCentreX, topY)) {
            chosen = &screen;
            break;
        }
    }
    // An out-of-range or negative main screen index is ignored, which leaves the frame unchanged.
    if (!chosen && mainScreen && *mainScreen >= 0 && *mainScreen < screens.size())
        chosen = &screens[*mainScreen];
    if (!chosen)
        return requested;
    const QRectF &visible = chosen->visible;
    const double x = clampedEdge(requested.left(), requested.width(), visible.left(), visible.left() + visible.width());
    const double y = clampedEdge(requested.top(), requested.height(), visible.top(), visible.top() + visible.height());
    return {x, y, requested.width(), requested.height()};
}

QRect clampYDown(const QRect &requested, const QList<Screen> &screens, std::optional<qsizetype> mainScreen)
{
    QList<Screen> up;
    up.reserve(screens.size());
    for (const Screen &screen : screens)
        up.append({flipped(screen.frame), flipped(screen.visible)});
    // The requested rectangle and every screen are flipped into y-up, clamped, flipped back, and
    // then rounded to whole pixels by `toRect`.
    return flipped(clamp(flipped(QRectF(requested)), up, mainScreen)).toRect();
}

namespace {

QMargins marginsOf(const Framed &window)
{
    const QRect &frame = window.frame;
    const QRect &inner = window.geometry;
    // QRect's right() and bottom() are inclusive on both rectangles, so the differences give the
    // true widths of the border on each side.
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

} // namespace

QMargins decorations(const Framed &window, const QList<Framed> &others)
{
    // Null margins (all four zero) mean the window is not framed yet, so another window's margins
    // are tried.
    if (const QMargins own = marginsOf(window); !own.isNull())
        return own;
    for (const Framed &other : others) {
        if (const QMargins lent = marginsOf(other); !lent.isNull())
            return lent;
    }
    return {};
}

QRect geometryForFrame(const QRect &frame, const QMargins &decorations)
{
    return frame.marginsRemoved(decorations);
}

QRect onScreen(const QRect &frame, const QRect &visible, const QMargins &decorations)
{
    if (visible.isEmpty() || visible.contains(frame))
        return frame;
    const QSize extra(decorations.left() + decorations.right(), decorations.top() + decorations.bottom());
    // The room left for the window's own content. Example: an area of 1280×720 and decorations 1,
    // 30, 1, 1 (left, top, right, bottom) give an extra of 2×31 and a room of 1278×689. A 1400×900
    // frame has a content size of 1398×869, which is fitted to 1278×689 and gives a frame of
    // 1280×720.
    const QSizeF room = (visible.size() - extra).toSizeF();
    const QSizeF own = WindowSizeMemory::fitted((frame.size() - extra).toSizeF(), QRectF(QPointF(), room));
    const QSize size = own.toSize() + extra;
    // The same rule as clamp, read y-down: low edges inside, high edges
    // inside when the frame fits.
    const double x = clampedEdge(frame.left(), size.width(), visible.left(), visible.left() + visible.width());
    // `clampedEdge` receives whole-pixel values here, so the int conversion keeps the position
    // exactly.
    const double y = clampedEdge(frame.top(), size.height(), visible.top(), visible.top() + visible.height());
    return {QPoint(int(x), int(y)), size};
}

} // namespace WindowPlacement

} // namespace ovix::app
