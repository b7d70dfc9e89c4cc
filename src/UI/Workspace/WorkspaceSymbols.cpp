/*
 * Draws the workspace's vector symbols with QPainter and wraps them as icons and as a small
 * button. paintWorkspaceSymbol fits each symbol into the largest square centred in the given box
 * and draws it from that square's centre and radius, so every size shares one geometry.
 * workspaceSymbolIcon renders a symbol into a transparent pixmap at the screen's pixel ratio.
 * SymbolButton paints one over an optional hover or checked backdrop, using the colours given to
 * setColors.
 */
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// Corners are spread evenly from startDegrees, and because Qt's y axis points down, -90 puts the
// first one at the top. Example: 3 corners from -90 lie at -90, 30 and 150 degrees, which is top,
// lower right and lower left.
QPolygonF regularPolygon(const QPointF &centre, qreal radius, int corners, qreal startDegrees)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const qreal angle = (startDegrees + 360.0 * i / corners) * M_PI / 180.0;
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

} // namespace

void paintWorkspaceSymbol(QPainter &painter, WorkspaceSymbol symbol, const QRectF &box, const QColor &color,
                          qreal lineWidth, const QColor &inside)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Inset by half the pen width, so strokes along inner stay inside the square; r is measured
    // from this inset square.
    const QRectF inner = square.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const QPointF c = square.center();
    const qreal r = inner.width() / 2;

    // Pen, brush and hints are restored at the end, leaving the caller's painter as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case WorkspaceSymbol::terminal: {
        // The frame is shortened top and bottom by a tenth of the side. The prompt arrow sits 22%
        // in, and the line after it ends 22% before the right edge.
        const QRectF frame = inner.adjusted(0, side * 0.1, 0, -side * 0.1);
        painter.drawRoundedRect(frame, side * 0.12, side * 0.12);
        const qreal x = frame.left() + frame.width() * 0.22;
        const qreal y = frame.center().y();
        const qreal d = frame.height() * 0.2;
        painter.drawPolyline(QPolygonF{QPointF(x, y - d), QPointF(x + d, y), QPointF(x, y + d)});
        painter.drawLine(QPointF(x + d * 1.6, y + d), QPointF(frame.right() - frame.width() * 0.22, y + d));
        break;
    }
    case WorkspaceSymbol::network:
        painter.drawEllipse(c, r, r);
        // A narrow ellipse forms a meridian and a line forms the equator inside the outline
        // circle.
        painter.drawEllipse(c, r * 0.45, r);
        painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        break;
    case WorkspaceSymbol::xmark: {
        const qreal d = r * 0.7;
        painter.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        painter.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        break;
    }
    case WorkspaceSymbol::plus:
        painter.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
        painter.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
        break;
    case WorkspaceSymbol::chevronDown:
        painter.drawPolyline(QPolygonF{c + QPointF(-r, -r * 0.4), c + QPointF(0, r * 0.4), c + QPointF(r, -r * 0.4)});
        break;
    case WorkspaceSymbol::checkmark:
        painter.drawPolyline(
            QPolygonF{c + QPointF(-r * 0.8, 0), c + QPointF(-r * 0.25, r * 0.6), c + QPointF(r * 0.8, -r * 0.6)});
        break;
    case WorkspaceSymbol::circleSlash:
        painter.drawEllipse(c, r, r);
        painter.drawLine(c + QPointF(-r * 0.7, r * 0.7), c + QPointF(r * 0.7, -r * 0.7));
        break;
    case WorkspaceSymbol::warningTriangle:
    case WorkspaceSymbol::criticalOctagon: {
        // The triangle is lowered by 0.15 r and enlarged to 1.05 r; starting the octagon at 22.5
        // degrees gives it a flat top edge.
        const QPolygonF shape = symbol == WorkspaceSymbol::warningTriangle
            ? regularPolygon(c + QPointF(0, r * 0.15), r * 1.05, 3, -90)
            : regularPolygon(c, r, 8, 22.5);
        QPainterPath path;
        path.addPolygon(shape);
        path.closeSubpath();
        painter.fillPath(path, color);
        // An invalid inside colour draws only the filled shape; otherwise an exclamation mark at
        // least one pixel wide is stroked in that colour.
        if (!inside.isValid())
            break;
        QPen mark(inside, std::max<qreal>(1.0, side * 0.11), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(mark);
        painter.drawLine(c + QPointF(0, -r * 0.4), c + QPointF(0, r * 0.15));
        painter.drawPoint(c + QPointF(0, r * 0.45));
        break;
    }
    case WorkspaceSymbol::circleLeftHalfFilled: {
        QPainterPath half;
        half.moveTo(c + QPointF(0, -r));
        // Qt angles run anticlockwise from three o'clock, so a 180-degree sweep from 90 covers the
        // left half.
        half.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90, 180);
        half.closeSubpath();
        painter.fillPath(half, color);
        painter.drawEllipse(c, r, r);
        break;
    }
    case WorkspaceSymbol::sun: {
        painter.drawEllipse(c, r * 0.42, r * 0.42);
        for (int ray = 0; ray < 8; ++ray) {
            const qreal angle = ray * M_PI / 4;
            const QPointF direction(std::cos(angle), std::sin(angle));
            // Eight rays at 45-degree steps run from 0.68 r to r, clear of the 0.42 r disc.
            painter.drawLine(c + direction * r * 0.68, c + direction * r);
        }
        break;
    }
    case WorkspaceSymbol::moon: {
        // A disc with a smaller one taken out of its upper right.
        QPainterPath disc;
        disc.addEllipse(c, r * 0.9, r * 0.9);
        QPainterPath bite;
        bite.addEllipse(c + QPointF(r * 0.5, -r * 0.4), r * 0.72, r * 0.72);
        // With NoBrush set, only the crescent's outline is stroked.
        painter.drawPath(disc.subtracted(bite));
        break;
    }
    case WorkspaceSymbol::sparkles: {
        // Filled four-pointed stars, a large one low left and a small one
        // high right: strokes would run together at toolbar size.
        auto star = [](const QPointF &at, qreal size) {
            const QPointF tips[] = {at + QPointF(0, -size), at + QPointF(size, 0), at + QPointF(0, size),
                                    at + QPointF(-size, 0)};
            QPainterPath path;
            path.moveTo(tips[0]);
            for (int i = 0; i < 4; ++i) {
                const QPointF &from = tips[i];
                const QPointF &to = tips[(i + 1) % 4];
                // The control point is pulled toward the centre along the sum of two tip
                // directions, so each side curves inward and the tips stay sharp.
                path.quadTo(at + (from - at + to - at) * 0.14, to);
            }
            return path;
        };
        painter.fillPath(star(c + QPointF(-r * 0.24, r * 0.22), r * 0.78), color);
        painter.fillPath(star(c + QPointF(r * 0.6, -r * 0.58), r * 0.4), color);
        break;
    }
    }
    painter.restore();
}

QIcon workspaceSymbolIcon(WorkspaceSymbol symbol, int side, const QColor &color, qreal devicePixelRatio)
{
    // A ratio under 1 is raised to 1. Example: side 16 at ratio 2 gives a 32 by 32 pixmap that
    // still lays out as 16 by 16.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A little inset: the round caps of the outermost strokes stay inside.
    const qreal inset = side / 8.0;
    paintWorkspaceSymbol(painter, symbol, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), color,
                         std::max<qreal>(1.2, side / 12.0));
    painter.end();
    return QIcon(pixmap);
}

SymbolButton::SymbolButton(WorkspaceSymbol symbol, QSize size, qreal symbolSide, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_size(size), m_symbolSide(symbolSide)
{
    setFixedSize(size);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::setColors(const QColor &symbol, const QColor &hover, const QColor &checked)
{
    // Unchanged colours skip the repaint.
    if (symbol == m_color && hover == m_hover && checked == m_checked)
        return;
    m_color = symbol;
    m_hover = hover;
    m_checked = checked;
    update();
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The checked colour wins while the button is checked and that colour is valid; otherwise the
    // hover colour applies while hovered. An invalid result draws no backdrop.
    const QColor surface = isChecked() && m_checked.isValid() ? m_checked : m_hovering ? m_hover : QColor();
    if (surface.isValid()) {
        // A rounded square one pixel inside the shorter side, centred.
        const qreal side = std::min(width(), height()) - 2;
        QPainterPath disc;
        disc.addRoundedRect(QRectF(QPointF(), QSizeF(side, side)).translated(rect().center() - QPointF(side / 2, side / 2)),
                            5, 5);
        painter.fillPath(disc, surface);
    }
    QRectF box(0, 0, m_symbolSide, m_symbolSide);
    box.moveCenter(QRectF(rect()).center());
    // A pressed button draws its symbol at 70% opacity.
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    // The line width is a seventh of the symbol side, with a floor of 1.2.
    paintWorkspaceSymbol(painter, m_symbol, box, m_color, std::max<qreal>(1.2, m_symbolSide / 7));
}

void SymbolButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace ovix
