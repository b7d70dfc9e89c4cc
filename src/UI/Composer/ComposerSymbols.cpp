/*
 * Draws the bar symbols from painter primitives sized to their target box. paintComposerSymbol
 * derives a stroke width and a centred square from the box, then places each shape as fractions of
 * that square's radius; two symbols are handed to the workspace painter. paintedSymbolIcon renders
 * any painting function at 1× and 2×. composerSymbolIcon keeps those icons keyed by symbol, colour
 * and side. SymbolView repaints one symbol through the same painter.
 */
#include "UI/Composer/ComposerSymbols.h"

#include "UI/Workspace/WorkspaceSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovix {

const char *symbolName(ComposerSymbol symbol)
{
    switch (symbol) {
    case ComposerSymbol::circleFill: return "circle.fill";
    case ComposerSymbol::lock: return "lock";
    case ComposerSymbol::link: return "link";
    case ComposerSymbol::checkmarkCircleFill: return "checkmark.circle.fill";
    case ComposerSymbol::warningTriangleFill: return "exclamationmark.triangle.fill";
    case ComposerSymbol::warningTriangle: return "exclamationmark.triangle";
    case ComposerSymbol::infoCircle: return "info.circle";
    case ComposerSymbol::sparkles: return "sparkles";
    case ComposerSymbol::folder: return "folder";
    case ComposerSymbol::network: return "network";
    case ComposerSymbol::photo: return "photo";
    case ComposerSymbol::keyboard: return "keyboard";
    case ComposerSymbol::clockArrow: return "clock.arrow.circlepath";
    case ComposerSymbol::cursorRays: return "cursorarrow.rays";
    case ComposerSymbol::codeBrackets: return "chevron.left.forwardslash.chevron.right";
    }
    // Reached only by a value outside the named enumerators, since each of them returns above.
    return "";
}

namespace {

// Each quadratic curve uses the centre as its control point, pulling the sides inward into a
// four-pointed star that reaches r from c along both axes.
void paintSparkle(QPainter &painter, const QPointF &c, qreal r)
{
    QPainterPath star;
    star.moveTo(c + QPointF(0, -r));
    star.quadTo(c, c + QPointF(r, 0));
    star.quadTo(c, c + QPointF(0, r));
    star.quadTo(c, c + QPointF(-r, 0));
    star.quadTo(c, c + QPointF(0, -r));
    painter.drawPath(star);
}

} // namespace

void paintComposerSymbol(QPainter &painter, ComposerSymbol symbol, const QRectF &box, const QColor &color)
{
    const qreal side = std::min(box.width(), box.height());
    const qreal line = std::max(1.0, side / 10);
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QRectF inner = square.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const QPointF c = square.center();
    const qreal r = inner.width() / 2;

    // These two return before save, so the painter state set below never applies to them; the
    // filled triangle gets a white mark.
    switch (symbol) {
    case ComposerSymbol::network:
        paintWorkspaceSymbol(painter, WorkspaceSymbol::network, box, color, line);
        return;
    case ComposerSymbol::warningTriangleFill:
        paintWorkspaceSymbol(painter, WorkspaceSymbol::warningTriangle, box, color, line, Qt::white);
        return;
    default:
        break;
    }

    // The save/restore pair undoes the antialiasing, pen, brush and the link's translate and
    // rotate, so the caller's painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case ComposerSymbol::circleFill:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The dot has no stroke, so it fills the whole square with side / 2 rather than r.
        painter.drawEllipse(c, side / 2, side / 2);
        break;
    case ComposerSymbol::lock: {
        const QRectF body(inner.left() + r * 0.2, c.y() - r * 0.1, inner.width() - r * 0.4, r * 1.1);
        painter.setBrush(color);
        painter.drawRoundedRect(body, line, line);
        painter.setBrush(Qt::NoBrush);
        const QRectF shackle(c.x() - r * 0.5, inner.top(), r, r * 1.2);
        // Arc angles are in sixteenths of a degree; 0 to 180 × 16 is the upper half. The legs run
        // from the arc's ends at its middle height down to the body.
        painter.drawArc(shackle, 0, 180 * 16);
        painter.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
        painter.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
        break;
    }
    case ComposerSymbol::link: {
        // Drawing in a system rotated about the centre lets both links be plain horizontal rounded
        // rectangles. The first spans −0.95r to 0.2r and the second, moved 0.75r, spans −0.2r to
        // 0.95r. They overlap by 0.4r and sit symmetric about c.
        painter.translate(c);
        painter.rotate(-45);
        const QRectF ring(-r * 0.95, -r * 0.38, r * 1.15, r * 0.76);
        painter.drawRoundedRect(ring, r * 0.38, r * 0.38);
        painter.drawRoundedRect(ring.translated(r * 0.75, 0), r * 0.38, r * 0.38);
        break;
    }
    case ComposerSymbol::checkmarkCircleFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(c, side / 2, side / 2);
        // The check is white on the filled disc, 1.2 times the usual stroke, so it reads at small
        // sizes.
        painter.setPen(QPen(Qt::white, line * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(
            QPolygonF{c + QPointF(-r * 0.45, 0), c + QPointF(-r * 0.1, r * 0.38), c + QPointF(r * 0.5, -r * 0.38)});
        break;
    }
    case ComposerSymbol::warningTriangle: {
        // Apex at the top middle of inner, base along its bottom edge. The exclamation bar and dot
        // sit just below the centre.
        const QPolygonF shape{QPointF(c.x(), inner.top()), inner.bottomRight(), inner.bottomLeft()};
        painter.drawPolygon(shape);
        painter.drawLine(QPointF(c.x(), c.y() - r * 0.2), QPointF(c.x(), c.y() + r * 0.35));
        painter.drawPoint(QPointF(c.x(), c.y() + r * 0.7));
        break;
    }
    case ComposerSymbol::infoCircle:
        // The ring uses r, not side / 2, so its stroke stays inside the square. The dot sits above
        // the bar.
        painter.drawEllipse(c, r, r);
        painter.drawLine(QPointF(c.x(), c.y() - r * 0.05), QPointF(c.x(), c.y() + r * 0.5));
        painter.drawPoint(QPointF(c.x(), c.y() - r * 0.45));
        break;
    case ComposerSymbol::sparkles:
        // With the brush set, both star paths are filled: a large one down-left of centre and a
        // small one up-right.
        painter.setBrush(color);
        paintSparkle(painter, c + QPointF(-r * 0.2, r * 0.15), r * 0.8);
        paintSparkle(painter, c + QPointF(r * 0.6, -r * 0.6), r * 0.4);
        break;
    case ComposerSymbol::folder: {
        // The body keeps the lower part of inner. The path raises a tab 0.2r above the body's top
        // over its left 0.7r, sloping back to the top at 0.9r.
        const QRectF body(inner.left(), inner.top() + r * 0.45, inner.width(), inner.height() - r * 0.75);
        QPainterPath path;
        path.moveTo(body.bottomLeft());
        path.lineTo(body.left(), body.top() - r * 0.2);
        path.lineTo(body.left() + r * 0.7, body.top() - r * 0.2);
        path.lineTo(body.left() + r * 0.9, body.top());
        path.lineTo(body.topRight());
        path.lineTo(body.bottomRight());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case ComposerSymbol::photo: {
        const QRectF frame = inner.adjusted(0, r * 0.2, 0, -r * 0.2);
        painter.drawRoundedRect(frame, line, line);
        // A ridge line across the frame, plus a small sun dot near its top right.
        painter.drawPolyline(QPolygonF{QPointF(frame.left(), frame.bottom() - r * 0.2),
                                       QPointF(frame.left() + r * 0.7, frame.center().y()),
                                       QPointF(frame.left() + r * 1.2, frame.bottom() - r * 0.4),
                                       QPointF(frame.right() - r * 0.5, frame.center().y() + r * 0.1),
                                       QPointF(frame.right(), frame.bottom() - r * 0.3)});
        painter.drawEllipse(QPointF(frame.right() - r * 0.5, frame.top() + r * 0.45), r * 0.15, r * 0.15);
        break;
    }
    case ComposerSymbol::keyboard: {
        const QRectF frame = inner.adjusted(0, r * 0.3, 0, -r * 0.3);
        painter.drawRoundedRect(frame, line, line);
        // Two rows of four key dots at fifths of the width and quarters of the height. With a
        // frame 18 wide, they fall at x offsets 3.6, 7.2, 10.8 and 14.4. The space bar spans the
        // middle 40% of the width.
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 4; ++key)
                painter.drawPoint(QPointF(frame.left() + frame.width() * (key + 1) / 5,
                                          frame.top() + frame.height() * (row + 1) / 4));
        painter.drawLine(QPointF(frame.left() + frame.width() * 0.3, frame.bottom() - frame.height() * 0.22),
                         QPointF(frame.right() - frame.width() * 0.3, frame.bottom() - frame.height() * 0.22));
        break;
    }
    case ComposerSymbol::clockArrow: {
        // Qt counts arc angles counter-clockwise from three o'clock. This arc starts at 120° and
        // sweeps 300°, ending at 60° and leaving a gap at the top. The arrowhead is drawn at the
        // 120° end, where tip lies.
        painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, 300 * 16);
        const QPointF tip = c + QPointF(r * std::cos(M_PI * 2 / 3), -r * std::sin(M_PI * 2 / 3));
        painter.drawPolyline(QPolygonF{tip + QPointF(-r * 0.35, -r * 0.05), tip, tip + QPointF(0.05 * r, -r * 0.4)});
        // The hands run from 0.5r above the centre to the centre, then down to the right.
        painter.drawPolyline(QPolygonF{c + QPointF(0, -r * 0.5), c, c + QPointF(r * 0.35, r * 0.25)});
        break;
    }
    case ComposerSymbol::cursorRays: {
        QPainterPath arrow;
        // The filled arrow hangs down-right from a tip set up-left of centre. The rays start at
        // 135° and step 0.33π (about 59°) each, counted counter-clockwise because y is negated.
        // They run from 0.35r to 0.75r out of the tip.
        const QPointF tip = c + QPointF(-r * 0.2, -r * 0.2);
        arrow.moveTo(tip);
        arrow.lineTo(tip + QPointF(r * 0.2, r * 1.1));
        arrow.lineTo(tip + QPointF(r * 0.45, r * 0.55));
        arrow.lineTo(tip + QPointF(r * 1.0, r * 0.4));
        arrow.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(arrow);
        for (int ray = 0; ray < 4; ++ray) {
            const qreal angle = M_PI * (0.75 + ray * 0.33);
            const QPointF direction(std::cos(angle), -std::sin(angle));
            painter.drawLine(tip + direction * r * 0.35, tip + direction * r * 0.75);
        }
        break;
    }
    case ComposerSymbol::codeBrackets: {
        // The brackets reach h above and below the centre. The slash is 1.2h tall and leans from
        // lower left to upper right.
        const qreal h = r * 0.55;
        painter.drawPolyline(QPolygonF{c + QPointF(-r * 0.45, -h), c + QPointF(-r, 0), c + QPointF(-r * 0.45, h)});
        painter.drawPolyline(QPolygonF{c + QPointF(r * 0.45, -h), c + QPointF(r, 0), c + QPointF(r * 0.45, h)});
        painter.drawLine(c + QPointF(r * 0.2, -h * 1.2), c + QPointF(-r * 0.2, h * 1.2));
        break;
    }
    // Already drawn before save; listed so the switch names every enumerator.
    case ComposerSymbol::network:
    case ComposerSymbol::warningTriangleFill:
        break;
    }
    painter.restore();
}

// Each pixmap has side × scale device pixels but a matching device pixel ratio, so paint always
// works in the same side-point box. Side 16 gives 16 and 32 pixel images. Ending the painter
// before addPixmap hands over a finished image.
QIcon paintedSymbolIcon(int side, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon composerSymbolIcon(ComposerSymbol symbol, const QColor &color, int side)
{
    // The bars ask for the same few icons at every change of the session;
    // drawing them costs more than the rest of that change. The same key
    // gives the same icon (same cacheKey), so a button can tell it has it.
    struct Key {
        ComposerSymbol symbol;
        QRgb color;
        int side;
        bool operator==(const Key &) const = default;
    };
    struct Cached {
        Key key;
        QIcon icon;
    };
    // Function-static and scanned linearly. The colour is compared as its rgba value, so equal
    // colours from different QColor objects share an entry. Returning the stored QIcon keeps its
    // cacheKey stable.
    static std::vector<Cached> cache;
    const Key key{symbol, color.rgba(), side};
    for (const Cached &cached : cache)
        if (cached.key == key)
            return cached.icon;
    // A theme's colours times the symbols in use stay well under this; it
    // only bounds a run that goes through many themes.
    constexpr std::size_t kLimit = 64;
    // At 64 entries everything is dropped at once. Later requests for earlier keys then paint new
    // icons with new cache keys.
    if (cache.size() >= kLimit)
        cache.clear();
    QIcon icon = paintedSymbolIcon(side, [&](QPainter &painter, const QRectF &box) {
        paintComposerSymbol(painter, symbol, box, color);
    });
    cache.push_back({key, icon});
    return icon;
}

SymbolView::SymbolView(ComposerSymbol symbol, qreal side, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

// An identical call does nothing. Only a change of side alters sizeHint and needs updateGeometry;
// symbol and colour changes only repaint.
void SymbolView::set(ComposerSymbol symbol, qreal side, const QColor &color)
{
    if (symbol == m_symbol && side == m_side && color == m_color)
        return;
    const bool resized = side != m_side;
    m_symbol = symbol;
    m_side = side;
    m_color = color;
    if (resized)
        updateGeometry();
    update();
}

void SymbolView::setFrameWidth(int width)
{
    m_frameWidth = width;
    updateGeometry();
}

// The side is rounded up. Side 13.5 with frame width 20 gives a 20×14 hint, and paintEvent centres
// the symbol across the wider box.
QSize SymbolView::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {std::max(side, m_frameWidth), side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The box is centred in whatever size the layout gave the widget, not placed at the origin.
    const QRectF box(QPointF(width() / 2.0 - m_side / 2, height() / 2.0 - m_side / 2), QSizeF(m_side, m_side));
    paintComposerSymbol(painter, m_symbol, box, m_color);
}

} // namespace ovix
