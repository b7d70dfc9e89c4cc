/*
 * Draws the assistant's line symbols by name into a box, as painter calls, as icons or as a small
 * widget. A name is looked up first among the composer symbols, then the workspace symbols, and
 * only then among the drawings made here; an unknown name falls through to a plain circle.
 * paintAssistantSymbol derives one stroke width from the box and sets up the painter, and paintOwn
 * lays out every drawing in fractions of the half-width r around the centre c, so each drawing
 * scales with the box. assistantSymbolNames and hasAssistantSymbol report the same three sets of
 * names that the painting code resolves.
 */
#include "UI/Assistant/AssistantSymbols.h"

#include "UI/Composer/ComposerSymbols.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace ovix {

namespace {

// Builds its table once, on first call, by taking every enum value from 0 through codeBrackets and
// keying it by symbolName. If two values share a name, emplace keeps the first. Returns nullopt
// for any name not in the table, which is what sends paintAssistantSymbol on to the workspace and
// own sets.
std::optional<ComposerSymbol> composerSymbolNamed(const QString &name)
{
    static const std::map<QString, ComposerSymbol> byName = [] {
        std::map<QString, ComposerSymbol> names;
        for (int i = 0; i <= int(ComposerSymbol::codeBrackets); ++i) {
            const auto symbol = ComposerSymbol(i);
            names.emplace(QString::fromLatin1(symbolName(symbol)), symbol);
        }
        return names;
    }();
    const auto it = byName.find(name);
    if (it == byName.end())
        return std::nullopt;
    return it->second;
}

// A fixed table of seven names. Its keys must match the seven workspace names appended in
// assistantSymbolNames, or that list and hasAssistantSymbol would disagree with what gets painted.
std::optional<WorkspaceSymbol> workspaceSymbolNamed(const QString &name)
{
    static const std::map<QString, WorkspaceSymbol> byName{
        {QStringLiteral("terminal"), WorkspaceSymbol::terminal},
        {QStringLiteral("xmark"), WorkspaceSymbol::xmark},
        {QStringLiteral("plus"), WorkspaceSymbol::plus},
        {QStringLiteral("chevron.down"), WorkspaceSymbol::chevronDown},
        {QStringLiteral("checkmark"), WorkspaceSymbol::checkmark},
        {QStringLiteral("sun.max"), WorkspaceSymbol::sun},
        {QStringLiteral("moon"), WorkspaceSymbol::moon},
    };
    const auto it = byName.find(name);
    if (it == byName.end())
        return std::nullopt;
    return it->second;
}

// The drawings of our own, by name.
const QStringList &ownNames()
{
    // These names are what hasAssistantSymbol and assistantSymbolNames report for the drawings
    // here. paintOwn matches its branches by separate string compares, so a new drawing needs both
    // an entry here and a branch there.
    static const QStringList names{
        QStringLiteral("terminal.fill"),      QStringLiteral("xmark.circle.fill"),
        QStringLiteral("trash"),              QStringLiteral("slider.horizontal.3"),
        QStringLiteral("person.crop.circle"), QStringLiteral("paperclip"),
        QStringLiteral("doc.on.doc"),         QStringLiteral("play"),
        QStringLiteral("play.fill"),          QStringLiteral("stop.fill"),
        QStringLiteral("ellipsis.circle"),    QStringLiteral("text.insert"),
        QStringLiteral("clock"),              QStringLiteral("chevron.right"),
        QStringLiteral("eye"),                QStringLiteral("eye.slash"),
        QStringLiteral("scalemass"),          QStringLiteral("chip.extension"),
        QStringLiteral("rectangle.on.rectangle"), QStringLiteral("text.cursor"),
        QStringLiteral("arrow.up"),           QStringLiteral("arrow.down.circle"),
        QStringLiteral("gearshape"),          QStringLiteral("character.cursor.ibeam"),
        QStringLiteral("paintpalette"),       QStringLiteral("lock.shield"),
        QStringLiteral("chevron.left"),       QStringLiteral("folder.fill"),
        QStringLiteral("folder.badge.plus"),  QStringLiteral("location"),
        QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("circle.dashed"),
        QStringLiteral("checkmark.seal"),
        QStringLiteral("arrow.clockwise"),    QStringLiteral("network.slash"),
        QStringLiteral("doc.text"),           QStringLiteral("doc.questionmark"),
        QStringLiteral("arrow.triangle.branch"),
        QStringLiteral("minus"),              QStringLiteral("checkmark.circle"),
        QStringLiteral("key"),                QStringLiteral("text.bubble"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("cpu"),                QStringLiteral("bolt.fill"),
    };
    return names;
}

// The prompt of a terminal: a chevron and a rule.
QPainterPath promptPath(const QRectF &frame, qreal r)
{
    // The chevron starts 0.35r in from the frame's left edge and 30 % of the way down. With r =
    // 10, its tip lies 4 px right and 3 px down, and it returns to 6 px down. The rule then runs 5
    // px, from 6 to 11 px right of the start, 6.5 px below it.
    QPainterPath prompt;
    const QPointF start(frame.left() + r * 0.35, frame.top() + frame.height() * 0.3);
    prompt.moveTo(start);
    prompt.lineTo(start + QPointF(r * 0.4, r * 0.3));
    prompt.lineTo(start + QPointF(0, r * 0.6));
    prompt.moveTo(start + QPointF(r * 0.6, r * 0.65));
    prompt.lineTo(start + QPointF(r * 1.1, r * 0.65));
    return prompt;
}

// `shape` filled, with `cut` stroked out of it so the background shows.
void fillWithCut(QPainter &painter, const QPainterPath &shape, const QPainterPath &cut, qreal line,
                 const QColor &color)
{
    // Round caps and joins give the cut the same ends as the pen strokes used elsewhere. The cut
    // stroke is as wide as `line`, so it matches the outlined symbols.
    QPainterPathStroker stroker;
    stroker.setWidth(line);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Subtracting the stroked cut leaves a real hole rather than a line painted in a background
    // colour, so the symbol reads on any background. fillPath ignores the pen, so the shape gets
    // no outline.
    painter.fillPath(shape.subtracted(stroker.createStroke(cut)), color);
}

// Insetting by half a line keeps strokes, which are centred on the path, inside `square`. For a 20
// px square and a 2 px line, inner is 18 px wide, r = 9, and c is the square's centre. The painter
// comes in with the pen set and no brush. Branches that set a brush or a transform without
// restoring it rely on the caller's save and restore.
void paintOwn(QPainter &painter, const QString &name, const QRectF &square, qreal line, const QColor &color)
{
    const QRectF inner = square.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const QPointF c = square.center();
    const qreal r = inner.width() / 2;

    if (name == QLatin1String("terminal.fill")) {
        // The body is trimmed by 0.2r at top and bottom so the window is wider than tall. The
        // prompt is then cut out of the filled body.
        const QRectF frame = inner.adjusted(0, r * 0.2, 0, -r * 0.2);
        QPainterPath shape;
        shape.addRoundedRect(frame, r * 0.25, r * 0.25);
        fillWithCut(painter, shape, promptPath(frame, r), line, color);
    } else if (name == QLatin1String("xmark.circle.fill")) {
        QPainterPath disc;
        disc.addEllipse(c, r, r);
        QPainterPath cross;
        // The cross arms end 0.38r from the centre on each axis, so the cross stays well inside
        // the disc.
        const qreal a = r * 0.38;
        cross.moveTo(c + QPointF(-a, -a));
        cross.lineTo(c + QPointF(a, a));
        cross.moveTo(c + QPointF(a, -a));
        cross.lineTo(c + QPointF(-a, a));
        fillWithCut(painter, disc, cross, line, color);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        QPainterPath disc;
        disc.addEllipse(c, r, r);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 0.45, r * 0.02));
        tick.lineTo(c + QPointF(-r * 0.12, r * 0.35));
        tick.lineTo(c + QPointF(r * 0.45, -r * 0.3));
        // The tick is cut 1.2 times wider than the pen so it stays readable against the filled
        // disc.
        fillWithCut(painter, disc, tick, line * 1.2, color);
    } else if (name == QLatin1String("trash")) {
        // The lid sits 0.35r below the top, with a 0.6r handle above it at 0.1r. The can tapers
        // from 0.3r to 0.45r in from each side, and three ribs run from just above the centre to
        // 0.3r above the bottom.
        painter.drawLine(QPointF(inner.left() + r * 0.1, inner.top() + r * 0.35),
                         QPointF(inner.right() - r * 0.1, inner.top() + r * 0.35));
        painter.drawLine(QPointF(c.x() - r * 0.3, inner.top() + r * 0.1), QPointF(c.x() + r * 0.3, inner.top() + r * 0.1));
        QPainterPath can;
        can.moveTo(inner.left() + r * 0.3, inner.top() + r * 0.35);
        can.lineTo(inner.left() + r * 0.45, inner.bottom());
        can.lineTo(inner.right() - r * 0.45, inner.bottom());
        can.lineTo(inner.right() - r * 0.3, inner.top() + r * 0.35);
        painter.drawPath(can);
        for (const qreal x : {-0.3, 0.0, 0.3})
            painter.drawLine(QPointF(c.x() + r * x, c.y() - r * 0.05), QPointF(c.x() + r * x, inner.bottom() - r * 0.3));
    } else if (name == QLatin1String("slider.horizontal.3")) {
        // Each knob's horizontal offset, in units of r, for the rows from top to bottom.
        const qreal knobs[] = {0.4, -0.35, 0.15};
        for (int row = 0; row < 3; ++row) {
            // Rows sit at -0.7r, 0 and +0.7r from the centre. Each knob is filled within save and
            // restore, so the brush does not leak into the next row's line.
            const qreal y = c.y() + r * (row - 1) * 0.7;
            painter.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
            painter.save();
            painter.setBrush(color);
            painter.drawEllipse(QPointF(c.x() + r * knobs[row], y), r * 0.17, r * 0.17);
            painter.restore();
        }
    } else if (name == QLatin1String("person.crop.circle")) {
        painter.drawEllipse(c, r, r);
        // The head is a circle of radius 0.3r, 0.25r above the centre. The shoulders are one cubic
        // that bulges up to about 0.15r below the centre and ends at 0.72r on either side.
        painter.drawEllipse(c + QPointF(0, -r * 0.25), r * 0.3, r * 0.3);
        QPainterPath shoulders;
        shoulders.moveTo(c + QPointF(-r * 0.62, r * 0.72));
        shoulders.cubicTo(c + QPointF(-r * 0.5, r * 0.15), c + QPointF(r * 0.5, r * 0.15), c + QPointF(r * 0.62, r * 0.72));
        painter.drawPath(shoulders);
    } else if (name == QLatin1String("paperclip")) {
        // The clip is drawn around the origin and rotated 40 degrees. The transform is not undone
        // here, and nothing further in this branch draws, so the caller's restore clears it.
        painter.translate(c);
        painter.rotate(40);
        QPainterPath clip;
        const qreal w = r * 0.32;
        clip.moveTo(w, -r * 0.2);
        clip.lineTo(w, r * 0.55);
        // A -180 degree sweep from 0 degrees runs clockwise on screen, from the right leg down
        // around to the left one, closing the outer loop at the bottom.
        clip.arcTo(QRectF(-w, r * 0.55 - w, 2 * w, 2 * w), 0, -180);
        clip.lineTo(-w, -r * 0.7);
        // The top turn is narrower, at 1.5w, and ends at x = 0.5w. That becomes the inner leg,
        // which runs down to 0.45r.
        clip.arcTo(QRectF(-w, -r * 0.7 - w * 0.75, w * 1.5, w * 1.5), 180, -180);
        clip.lineTo(w * 0.5, r * 0.45);
        painter.drawPath(clip);
    } else if (name == QLatin1String("doc.on.doc")) {
        // The front sheet takes 65 % of the width and 75 % of the height at the lower left. The
        // back sheet is drawn only as the part of its outline that shows above and to the right of
        // the front sheet, with a 0.05r gap.
        const qreal w = inner.width() * 0.65;
        const qreal h = inner.height() * 0.75;
        painter.drawRoundedRect(QRectF(inner.left(), inner.top() + inner.height() - h, w, h), line, line);
        QPainterPath back;
        back.moveTo(inner.left() + inner.width() - w, inner.top() + inner.height() - h - r * 0.05);
        back.lineTo(inner.left() + inner.width() - w, inner.top());
        back.lineTo(inner.right(), inner.top());
        back.lineTo(inner.right(), inner.top() + h);
        back.lineTo(inner.left() + w + r * 0.05, inner.top() + h);
        painter.drawPath(back);
    } else if (name == QLatin1String("play") || name == QLatin1String("play.fill")) {
        // The triangle is shifted 0.55r left of the centre at its base and reaches 0.8r to the
        // right, so it looks centred by weight. play.fill only adds the brush.
        const QPolygonF triangle{c + QPointF(-r * 0.55, -r * 0.8), c + QPointF(r * 0.8, 0), c + QPointF(-r * 0.55, r * 0.8)};
        if (name == QLatin1String("play.fill"))
            painter.setBrush(color);
        painter.drawPolygon(triangle);
    } else if (name == QLatin1String("stop.fill")) {
        painter.setBrush(color);
        // A 1.4r square centred on c, with corners rounded by 0.2r.
        painter.drawRoundedRect(QRectF(c.x() - r * 0.7, c.y() - r * 0.7, r * 1.4, r * 1.4), r * 0.2, r * 0.2);
    } else if (name == QLatin1String("ellipsis.circle")) {
        painter.drawEllipse(c, r, r);
        painter.save();
        // The dots are filled with no pen, so their radius of 0.8 line is their full size, and
        // they stay round at any stroke width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal x : {-0.45, 0.0, 0.45})
            painter.drawEllipse(c + QPointF(r * x, 0), line * 0.8, line * 0.8);
        painter.restore();
    } else if (name == QLatin1String("text.insert")) {
        for (int row = 0; row < 3; ++row) {
            // Lines sit at 0.3r, 0.9r and 1.5r below the top. The middle one starts 0.7r in to
            // leave room for the arrowhead pointing into it.
            const qreal y = inner.top() + r * (0.3 + row * 0.6);
            const qreal left = row == 1 ? inner.left() + r * 0.7 : inner.left();
            painter.drawLine(QPointF(left, y), QPointF(inner.right(), y));
        }
        painter.drawPolyline(QPolygonF{QPointF(inner.left(), c.y() - r * 0.25), QPointF(inner.left() + r * 0.35, c.y()),
                                       QPointF(inner.left(), c.y() + r * 0.25)});
    } else if (name == QLatin1String("clock")) {
        painter.drawEllipse(c, r, r);
        // The hand runs from 0.6r above the centre down to the centre and out to the lower right.
        painter.drawPolyline(QPolygonF{c + QPointF(0, -r * 0.6), c, c + QPointF(r * 0.4, r * 0.3)});
    } else if (name == QLatin1String("chevron.right")) {
        painter.drawPolyline(
            QPolygonF{c + QPointF(-r * 0.3, -r * 0.7), c + QPointF(r * 0.35, 0), c + QPointF(-r * 0.3, r * 0.7)});
    } else if (name == QLatin1String("eye") || name == QLatin1String("eye.slash")) {
        QPainterPath eye;
        eye.moveTo(c.x() - r, c.y());
        // Control points 1.1r above and below the centre give the almond outline. The pupil has
        // radius 0.28r. eye.slash adds a diagonal across most of the eye.
        eye.quadTo(c + QPointF(0, -r * 1.1), QPointF(c.x() + r, c.y()));
        eye.quadTo(c + QPointF(0, r * 1.1), QPointF(c.x() - r, c.y()));
        painter.drawPath(eye);
        painter.drawEllipse(c, r * 0.28, r * 0.28);
        if (name == QLatin1String("eye.slash"))
            painter.drawLine(c + QPointF(-r * 0.8, -r * 0.8), c + QPointF(r * 0.8, r * 0.8));
    } else if (name == QLatin1String("scalemass")) {
        QPainterPath weight;
        // A trapezoid whose top edge is 1r wide at 0.5r below the top, widening to the full inner
        // width at the bottom, with a 0.22r ring above it.
        weight.moveTo(c.x() - r * 0.5, inner.top() + r * 0.5);
        weight.lineTo(c.x() + r * 0.5, inner.top() + r * 0.5);
        weight.lineTo(inner.right(), inner.bottom());
        weight.lineTo(inner.left(), inner.bottom());
        weight.closeSubpath();
        painter.drawPath(weight);
        painter.drawEllipse(QPointF(c.x(), inner.top() + r * 0.25), r * 0.22, r * 0.22);
    } else if (name == QLatin1String("chip.extension")) {
        // The body is a 1.2r square. Pins at -0.3r, 0 and +0.3r run from each of its sides out to
        // the inner edge.
        const QRectF body(c.x() - r * 0.6, c.y() - r * 0.6, r * 1.2, r * 1.2);
        painter.drawRoundedRect(body, line, line);
        for (const qreal t : {-0.3, 0.0, 0.3}) {
            painter.drawLine(QPointF(c.x() + r * t, body.top()), QPointF(c.x() + r * t, inner.top()));
            painter.drawLine(QPointF(c.x() + r * t, body.bottom()), QPointF(c.x() + r * t, inner.bottom()));
            painter.drawLine(QPointF(body.left(), c.y() + r * t), QPointF(inner.left(), c.y() + r * t));
            painter.drawLine(QPointF(body.right(), c.y() + r * t), QPointF(inner.right(), c.y() + r * t));
        }
    } else if (name == QLatin1String("rectangle.on.rectangle")) {
        // The same overlap as doc.on.doc, with wider, flatter sheets. The back sheet is also
        // dropped 0.25r from the top.
        const qreal w = inner.width() * 0.75;
        const qreal h = inner.height() * 0.55;
        painter.drawRoundedRect(QRectF(inner.left(), inner.bottom() - h, w, h), line, line);
        QPainterPath back;
        back.moveTo(inner.right() - w, inner.bottom() - h - r * 0.05);
        back.lineTo(inner.right() - w, inner.top() + r * 0.25);
        back.lineTo(inner.right(), inner.top() + r * 0.25);
        back.lineTo(inner.right(), inner.top() + r * 0.25 + h);
        back.lineTo(inner.left() + w + r * 0.05, inner.top() + r * 0.25 + h);
        painter.drawPath(back);
    } else if (name == QLatin1String("text.cursor") || name == QLatin1String("character.cursor.ibeam")) {
        // text.cursor stands at the centre. The ibeam variant moves 0.55r right to make room for
        // the letter before it.
        const qreal x = name == QLatin1String("text.cursor") ? c.x() : c.x() + r * 0.55;
        painter.drawLine(QPointF(x, inner.top()), QPointF(x, inner.bottom()));
        painter.drawLine(QPointF(x - r * 0.25, inner.top()), QPointF(x + r * 0.25, inner.top()));
        painter.drawLine(QPointF(x - r * 0.25, inner.bottom()), QPointF(x + r * 0.25, inner.bottom()));
        if (name == QLatin1String("character.cursor.ibeam")) {
            // An "A" before the cursor.
            painter.drawPolyline(QPolygonF{QPointF(inner.left(), inner.bottom() - r * 0.2),
                                           QPointF(c.x() - r * 0.3, inner.top() + r * 0.3),
                                           QPointF(c.x() + r * 0.2, inner.bottom() - r * 0.2)});
            painter.drawLine(QPointF(inner.left() + r * 0.3, c.y() + r * 0.3), QPointF(c.x() - r * 0.05, c.y() + r * 0.3));
        }
    } else if (name == QLatin1String("arrow.up")) {
        painter.drawLine(QPointF(c.x(), inner.bottom()), QPointF(c.x(), inner.top()));
        // The head's arms reach 0.6r to each side and 0.6r down from the tip.
        painter.drawPolyline(QPolygonF{QPointF(c.x() - r * 0.6, inner.top() + r * 0.6), QPointF(c.x(), inner.top()),
                                       QPointF(c.x() + r * 0.6, inner.top() + r * 0.6)});
    } else if (name == QLatin1String("arrow.down.circle")) {
        painter.drawEllipse(c, r, r);
        // The shaft runs from 0.55r above to 0.5r below the centre, with the head's arms 0.35r to
        // each side.
        painter.drawLine(c + QPointF(0, -r * 0.55), c + QPointF(0, r * 0.5));
        painter.drawPolyline(QPolygonF{c + QPointF(-r * 0.35, r * 0.15), c + QPointF(0, r * 0.5), c + QPointF(r * 0.35, r * 0.15)});
    } else if (name == QLatin1String("gearshape")) {
        painter.drawEllipse(c, r * 0.3, r * 0.3);
        QPainterPath gear;
        constexpr int teeth = 8;
        // Sixteen steps, each 22.5 degrees apart. Even steps lie on radius r as teeth, odd steps
        // on 0.75r as roots. Each step adds two points 0.18 rad on either side of its angle, so
        // tips and roots are flat. For example, i = 0 puts points at -0.18 and +0.18 rad on radius
        // r, and i = 1 puts them at 22.5 degrees plus or minus 0.18 rad on 0.75r.
        for (int i = 0; i < teeth * 2; ++i) {
            const double angle = std::numbers::pi * i / teeth;
            const double radius = r * (i % 2 == 0 ? 1.0 : 0.75);
            const QPointF a = c + QPointF(std::cos(angle - 0.18), std::sin(angle - 0.18)) * radius;
            const QPointF b = c + QPointF(std::cos(angle + 0.18), std::sin(angle + 0.18)) * radius;
            if (i == 0)
                gear.moveTo(a);
            else
                gear.lineTo(a);
            gear.lineTo(b);
        }
        gear.closeSubpath();
        painter.drawPath(gear);
    } else if (name == QLatin1String("paintpalette")) {
        QPainterPath palette;
        // Three cubics make the outline: round on the left, then back in through a notch near the
        // lower right, from (0.5r, 0.2r) down to the start. The three paint dots are filled with
        // no pen.
        palette.moveTo(c + QPointF(r * 0.2, r));
        palette.cubicTo(c + QPointF(-r * 1.3, r), c + QPointF(-r * 1.1, -r), c + QPointF(r * 0.1, -r));
        palette.cubicTo(c + QPointF(r * 1.1, -r), c + QPointF(r * 1.2, r * 0.1), c + QPointF(r * 0.5, r * 0.2));
        palette.cubicTo(c + QPointF(r * 0.1, r * 0.25), c + QPointF(r * 0.1, r * 0.6), c + QPointF(r * 0.2, r));
        painter.drawPath(palette);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const QPointF dot : {QPointF(-0.45, 0.1), QPointF(-0.3, -0.45), QPointF(0.2, -0.55)})
            painter.drawEllipse(c + dot * r, line * 0.9, line * 0.9);
        painter.restore();
    } else if (name == QLatin1String("lock.shield")) {
        QPainterPath shield;
        // The shield rises to a point at the top centre, runs out to 0.1r inside each side, and
        // curves down to a point at the bottom.
        shield.moveTo(c.x(), inner.top());
        shield.quadTo(QPointF(c.x() + r * 0.5, inner.top() + r * 0.25), QPointF(inner.right() - r * 0.1, inner.top() + r * 0.25));
        shield.cubicTo(QPointF(inner.right() - r * 0.1, c.y() + r * 0.6), QPointF(c.x() + r * 0.3, inner.bottom() - r * 0.1),
                       QPointF(c.x(), inner.bottom()));
        shield.cubicTo(QPointF(c.x() - r * 0.3, inner.bottom() - r * 0.1), QPointF(inner.left() + r * 0.1, c.y() + r * 0.6),
                       QPointF(inner.left() + r * 0.1, inner.top() + r * 0.25));
        shield.quadTo(QPointF(c.x() - r * 0.5, inner.top() + r * 0.25), QPointF(c.x(), inner.top()));
        painter.drawPath(shield);
        painter.save();
        painter.setBrush(color);
        // The lock body is filled, 0.6r by 0.45r, starting at the centre. The shackle above is a
        // half-ellipse, since Qt arc angles are in sixteenths of a degree.
        painter.drawRect(QRectF(c.x() - r * 0.3, c.y(), r * 0.6, r * 0.45));
        painter.restore();
        painter.drawArc(QRectF(c.x() - r * 0.2, c.y() - r * 0.35, r * 0.4, r * 0.6), 0, 180 * 16);
    } else if (name == QLatin1String("chevron.left")) {
        // Mirrors chevron.right.
        painter.drawPolyline(
            QPolygonF{c + QPointF(r * 0.3, -r * 0.7), c + QPointF(-r * 0.35, 0), c + QPointF(r * 0.3, r * 0.7)});
    } else if (name == QLatin1String("folder.fill") || name == QLatin1String("folder.badge.plus")) {
        const bool badge = name == QLatin1String("folder.badge.plus");
        // The badge variant narrows the body to 80 % and draws it as an outline, leaving the lower
        // right for the plus. folder.fill fills the full-width body.
        const QRectF body(inner.left(), inner.top() + r * 0.35, inner.width() * (badge ? 0.8 : 1.0), r * 1.4);
        QPainterPath folder;
        folder.moveTo(body.left(), body.bottom());
        // The tab rises 0.15r above the body along the first 38 % of its width, then slopes down
        // to 0.05r below the body's top at 48 %.
        folder.lineTo(body.left(), body.top() - r * 0.15);
        folder.lineTo(body.left() + body.width() * 0.38, body.top() - r * 0.15);
        folder.lineTo(body.left() + body.width() * 0.48, body.top() + r * 0.05);
        folder.lineTo(body.right(), body.top() + r * 0.05);
        folder.lineTo(body.right(), body.bottom());
        folder.closeSubpath();
        if (badge) {
            painter.drawPath(folder);
            const QPointF p(inner.right() - r * 0.3, inner.bottom() - r * 0.3);
            painter.drawLine(p + QPointF(-r * 0.3, 0), p + QPointF(r * 0.3, 0));
            painter.drawLine(p + QPointF(0, -r * 0.3), p + QPointF(0, r * 0.3));
        } else {
            painter.save();
            painter.setBrush(color);
            painter.drawPath(folder);
            painter.restore();
        }
    } else if (name == QLatin1String("location")) {
        QPainterPath arrow;
        // A four-point arrow with its tip at the top right. The notch point sits just below and
        // left of the centre.
        arrow.moveTo(inner.right(), inner.top());
        arrow.lineTo(inner.left(), c.y() - r * 0.1);
        arrow.lineTo(c.x() - r * 0.05, c.y() + r * 0.05);
        arrow.lineTo(c.x() + r * 0.1, inner.bottom());
        arrow.closeSubpath();
        painter.drawPath(arrow);
    } else if (name == QLatin1String("exclamationmark.circle.fill")) {
        QPainterPath disc;
        disc.addEllipse(c, r, r);
        QPainterPath mark;
        // The dot is a segment only 0.02r long. The stroker's round caps make it a round dot, and
        // the 1.2 line width sets its size.
        mark.moveTo(c + QPointF(0, -r * 0.5));
        mark.lineTo(c + QPointF(0, r * 0.1));
        mark.moveTo(c + QPointF(0, r * 0.48));
        mark.lineTo(c + QPointF(0, r * 0.5));
        fillWithCut(painter, disc, mark, line * 1.2, color);
    } else if (name == QLatin1String("circle.dashed")) {
        // Twelve arcs with gaps between them.
        constexpr int dashes = 12;
        // Each dash starts at i times 30 degrees plus 6 degrees and spans 16 degrees, leaving 14
        // degree gaps. In sixteenths that is i*480 + 96 for the start and 256 for the span, and
        // 16*360/12 divides exactly.
        for (int i = 0; i < dashes; ++i)
            painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), i * 16 * 360 / dashes + 16 * 6, 16 * 16);
    } else if (name == QLatin1String("checkmark.seal")) {
        QPainterPath seal;
        constexpr int points = 12;
        // Twenty-four points, 15 degrees apart, starting at the top (-pi/2). They alternate
        // between radius r and 0.84r, giving twelve bumps.
        for (int i = 0; i < points * 2; ++i) {
            const double angle = std::numbers::pi * i / points - std::numbers::pi / 2;
            const double radius = r * (i % 2 == 0 ? 1.0 : 0.84);
            const QPointF at = c + QPointF(std::cos(angle), std::sin(angle)) * radius;
            if (i == 0)
                seal.moveTo(at);
            else
                seal.lineTo(at);
        }
        seal.closeSubpath();
        painter.drawPath(seal);
        painter.drawPolyline(QPolygonF{c + QPointF(-r * 0.38, 0), c + QPointF(-r * 0.1, r * 0.3), c + QPointF(r * 0.4, -r * 0.3)});
    } else if (name == QLatin1String("arrow.clockwise")) {
        // Most of a circle, open at the top right, with the head at its end.
        const QRectF ring(c.x() - r * 0.75, c.y() - r * 0.75, r * 1.5, r * 1.5);
        // Qt angles run counter-clockwise from three o'clock. The arc covers 60 to 360 degrees and
        // leaves a gap between three o'clock and the 60 degree point.
        painter.drawArc(ring, 60 * 16, 300 * 16);
        // The head sits at the arc's 60 degree end: cos 60 = 0.5, sin 60 is about 0.866, and y is
        // negated because screen y grows downward.
        const QPointF end(c.x() + r * 0.75 * 0.5, c.y() - r * 0.75 * 0.866);
        QPainterPath head;
        head.moveTo(end + QPointF(-r * 0.4, -r * 0.2));
        head.lineTo(end);
        head.lineTo(end + QPointF(-r * 0.15, r * 0.4));
        painter.drawPath(head);
    } else if (name == QLatin1String("network.slash")) {
        // A globe of radius 0.8r with one meridian 0.35r wide and the equator. The slash then runs
        // corner to corner across the inner square.
        painter.drawEllipse(c, r * 0.8, r * 0.8);
        painter.drawEllipse(c, r * 0.35, r * 0.8);
        painter.drawLine(QPointF(c.x() - r * 0.8, c.y()), QPointF(c.x() + r * 0.8, c.y()));
        painter.drawLine(QPointF(inner.left(), inner.top()), QPointF(inner.right(), inner.bottom()));
    } else if (name == QLatin1String("arrow.triangle.branch")) {
        // A stem from the bottom that forks into two arrows.
        const QPointF fork(c.x(), c.y() + r * 0.1);
        // The arrow tips sit 0.25r in from each side and 0.2r down from the top. The stem meets
        // them at a fork 0.1r below the centre.
        const QPointF left(inner.left() + r * 0.25, inner.top() + r * 0.2);
        const QPointF right(inner.right() - r * 0.25, inner.top() + r * 0.2);
        painter.drawLine(QPointF(c.x(), inner.bottom()), fork);
        painter.drawLine(fork, left);
        painter.drawLine(fork, right);
        for (const QPointF &tip : {left, right}) {
            // The left tip gets its barb to the right (+1) and the right tip gets its barb to the
            // left (-1). Both also get one straight down, so each head points outward and up.
            const qreal side = tip.x() < c.x() ? 1 : -1;
            QPainterPath head;
            head.moveTo(tip + QPointF(side * r * 0.45, 0));
            head.lineTo(tip);
            head.lineTo(tip + QPointF(0, r * 0.45));
            painter.drawPath(head);
        }
    } else if (name == QLatin1String("doc.text") || name == QLatin1String("doc.questionmark")) {
        // A page with a folded corner.
        const qreal left = c.x() - r * 0.7;
        // The page is 1.4r wide, and its top right corner is cut off by `fold`. A second subpath
        // draws the crease as an L inside that corner.
        const qreal right = c.x() + r * 0.7;
        const qreal fold = r * 0.45;
        QPainterPath page;
        page.moveTo(left, inner.top());
        page.lineTo(right - fold, inner.top());
        page.lineTo(right, inner.top() + fold);
        page.lineTo(right, inner.bottom());
        page.lineTo(left, inner.bottom());
        page.closeSubpath();
        page.moveTo(right - fold, inner.top());
        page.lineTo(right - fold, inner.top() + fold);
        page.lineTo(right, inner.top() + fold);
        painter.drawPath(page);
        if (name == QLatin1String("doc.text")) {
            // Three text lines at -0.1r, 0.25r and 0.6r from the centre, each inset 0.35r from the
            // page edges.
            for (const qreal y : {-0.1, 0.25, 0.6})
                painter.drawLine(QPointF(left + r * 0.35, c.y() + r * y), QPointF(right - r * 0.35, c.y() + r * y));
        } else {
            QPainterPath mark;
            // Two cubics make the hook of the question mark. A dot filled with no pen sits 0.65r
            // below the centre.
            mark.moveTo(c.x() - r * 0.28, c.y() - r * 0.15);
            mark.cubicTo(QPointF(c.x() - r * 0.28, c.y() - r * 0.55), QPointF(c.x() + r * 0.32, c.y() - r * 0.55),
                         QPointF(c.x() + r * 0.3, c.y() - r * 0.15));
            mark.cubicTo(QPointF(c.x() + r * 0.28, c.y() + r * 0.1), QPointF(c.x(), c.y() + r * 0.05),
                         QPointF(c.x(), c.y() + r * 0.35));
            painter.drawPath(mark);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(c.x(), c.y() + r * 0.65), line * 0.8, line * 0.8);
            painter.restore();
        }
    } else if (name == QLatin1String("minus")) {
        // Inset 0.2r from each side.
        painter.drawLine(QPointF(inner.left() + r * 0.2, c.y()), QPointF(inner.right() - r * 0.2, c.y()));
    } else if (name == QLatin1String("checkmark.circle")) {
        painter.drawEllipse(c, r, r);
        // The outlined counterpart of checkmark.circle.fill, with the tick stroked by the pen. Its
        // last point is at -0.35r rather than -0.3r.
        painter.drawPolyline(QPolygonF{c + QPointF(-r * 0.45, r * 0.02), c + QPointF(-r * 0.12, r * 0.35),
                                       c + QPointF(r * 0.45, -r * 0.35)});
    } else if (name == QLatin1String("key")) {
        // A ring for the bow, a shaft to the right with two teeth.
        const QPointF bow(inner.left() + r * 0.5, c.y());
        // The bow is centred 0.5r in from the left with radius 0.45r. The shaft runs from its
        // right edge to 0.05r short of the right. The teeth hang 0.4r and 0.3r, at the end and
        // 0.4r before it.
        painter.drawEllipse(bow, r * 0.45, r * 0.45);
        const qreal end = inner.right() - r * 0.05;
        painter.drawLine(QPointF(bow.x() + r * 0.45, c.y()), QPointF(end, c.y()));
        painter.drawLine(QPointF(end, c.y()), QPointF(end, c.y() + r * 0.4));
        painter.drawLine(QPointF(end - r * 0.4, c.y()), QPointF(end - r * 0.4, c.y() + r * 0.3));
    } else if (name == QLatin1String("text.bubble")) {
        // A speech bubble with its tail at the lower left and two lines of text.
        const QRectF body(inner.left(), inner.top() + r * 0.1, inner.width(), r * 1.35);
        QPainterPath bubble;
        // The body is 1.35r tall, 0.1r below the top, leaving room below it for the tail.
        bubble.addRoundedRect(body, r * 0.35, r * 0.35);
        QPainterPath tail;
        // The tail starts one line above the body's bottom so the two overlap. The union then
        // merges them into one outline, with no stroke across the tail's base.
        tail.moveTo(body.left() + r * 0.35, body.bottom() - line);
        tail.lineTo(body.left() + r * 0.25, inner.bottom());
        tail.lineTo(body.left() + r * 0.8, body.bottom() - line);
        painter.drawPath(bubble.united(tail));
        for (const qreal y : {0.35, 0.7})
            painter.drawLine(QPointF(body.left() + r * 0.4, body.top() + r * y),
                             QPointF(body.right() - r * 0.4, body.top() + r * y));
    } else if (name == QLatin1String("cpu")) {
        // A chip: a rounded square with a core, three pins on each side.
        const QRectF chip(c.x() - r * 0.62, c.y() - r * 0.62, r * 1.24, r * 1.24);
        // The chip is a 1.24r square around a core inset 0.38r from each side. Pins at -0.35r, 0
        // and +0.35r run from each side out to the inner edge.
        painter.drawRoundedRect(chip, r * 0.15, r * 0.15);
        painter.drawRect(chip.adjusted(r * 0.38, r * 0.38, -r * 0.38, -r * 0.38));
        for (const qreal at : {-0.35, 0.0, 0.35}) {
            const qreal p = r * at;
            painter.drawLine(QPointF(c.x() + p, inner.top()), QPointF(c.x() + p, chip.top()));
            painter.drawLine(QPointF(c.x() + p, chip.bottom()), QPointF(c.x() + p, inner.bottom()));
            painter.drawLine(QPointF(inner.left(), c.y() + p), QPointF(chip.left(), c.y() + p));
            painter.drawLine(QPointF(chip.right(), c.y() + p), QPointF(inner.right(), c.y() + p));
        }
    } else if (name == QLatin1String("bolt.fill")) {
        QPainterPath bolt;
        // Six points make the bolt, symmetric about the centre. It is filled within save and
        // restore, and the pen still outlines it.
        bolt.moveTo(c + QPointF(r * 0.2, -r));
        bolt.lineTo(c + QPointF(-r * 0.6, r * 0.15));
        bolt.lineTo(c + QPointF(-r * 0.02, r * 0.15));
        bolt.lineTo(c + QPointF(-r * 0.2, r));
        bolt.lineTo(c + QPointF(r * 0.6, -r * 0.15));
        bolt.lineTo(c + QPointF(r * 0.02, -r * 0.15));
        bolt.closeSubpath();
        painter.save();
        painter.setBrush(color);
        painter.drawPath(bolt);
        painter.restore();
    } else {
        // Any name with no branch is drawn as a circle of radius 0.6r.
        painter.drawEllipse(c, r * 0.6, r * 0.6);
    }
}

} // namespace

QStringList assistantSymbolNames()
{
    // The own names come first, then every composer name in enum order, then the seven workspace
    // names. Duplicates across the sets would be listed twice.
    QStringList names = ownNames();
    for (int i = 0; i <= int(ComposerSymbol::codeBrackets); ++i)
        names << QString::fromLatin1(symbolName(ComposerSymbol(i)));
    names << QStringLiteral("terminal") << QStringLiteral("xmark") << QStringLiteral("plus")
          << QStringLiteral("chevron.down") << QStringLiteral("checkmark") << QStringLiteral("sun.max")
          << QStringLiteral("moon");
    return names;
}

bool hasAssistantSymbol(const QString &name)
{
    // True when any of the three sets knows the name. A true result does not say which drawing
    // paintAssistantSymbol will pick, since it tries the composer set first.
    return ownNames().contains(name) || composerSymbolNamed(name) || workspaceSymbolNamed(name);
}

void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color, bool bold)
{
    const qreal side = std::min(box.width(), box.height());
    const qreal line = std::max(1.0, side / 10) * (bold ? 1.4 : 1.0);
    // Composer symbols are painted with no stroke width, so `bold` has no effect on them.
    // Workspace symbols get the computed line.
    if (const auto symbol = composerSymbolNamed(name)) {
        paintComposerSymbol(painter, *symbol, box, color);
        return;
    }
    if (const auto symbol = workspaceSymbolNamed(name)) {
        paintWorkspaceSymbol(painter, *symbol, box, color, line);
        return;
    }
    // The own drawings are laid out in a square of the shorter side, centred in the box, so a
    // non-square box does not stretch them.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The save and restore also undo the brushes and transforms that paintOwn branches set without
    // restoring.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    paintOwn(painter, name, square, line, color);
    painter.restore();
}

QIcon assistantSymbolIcon(const QString &name, const QColor &color, int side, bool bold)
{
    // The size and a painting callback are handed to paintedSymbolIcon. The callback paints into
    // whatever box it is given, with the same name, colour and weight.
    return paintedSymbolIcon(side, [&](QPainter &painter, const QRectF &box) {
        paintAssistantSymbol(painter, name, box, color, bold);
    });
}

AssistantSymbolView::AssistantSymbolView(const QString &name, qreal side, QWidget *parent)
    : QWidget(parent), m_name(name), m_side(side)
{
    // A fixed size policy makes layouts use sizeHint as the view's size, so the view is never
    // stretched by its row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the view an empty accessible name.
    setAccessibleName(QString());
}

void AssistantSymbolView::set(const QString &name, qreal side, const QColor &color, bool bold)
{
    // Returns early when nothing differs, so repeated calls with the same values cause no repaint.
    if (name == m_name && side == m_side && color == m_color && bold == m_bold)
        return;
    // Only a change of side moves the size hint, so only that asks the layout to recompute.
    // Colour, name and weight just repaint.
    const bool resized = side != m_side;
    m_name = name;
    m_side = side;
    m_color = color;
    m_bold = bold;
    if (resized)
        updateGeometry();
    update();
}

void AssistantSymbolView::setFrameWidth(int width)
{
    // The frame width is a minimum width for the hint. It lets views of different sides line up in
    // a column of equal width.
    m_frameWidth = width;
    updateGeometry();
}

QSize AssistantSymbolView::sizeHint() const
{
    // The side is rounded up so the symbol never clips. For example, side 13.5 with frame width 20
    // gives a hint of 20 by 14. With frame width 0 it gives 14 by 14.
    const int side = int(std::ceil(m_side));
    return {std::max(side, m_frameWidth), side};
}

void AssistantSymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The symbol's box is m_side square, centred in the widget. When the frame width makes the
    // view wider, the symbol sits in the middle rather than at the left.
    const QRectF box(QPointF(width() / 2.0 - m_side / 2, height() / 2.0 - m_side / 2), QSizeF(m_side, m_side));
    paintAssistantSymbol(painter, m_name, box, m_color, m_bold);
}

} // namespace ovix
