#include "UI/Composer/ComposerStandIns.h"

#include "Workspace/ComposerControls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

namespace ovix {

namespace {

constexpr qreal kPadding = 2;

QString standInOf(const QTextFormat &format)
{
    return ComposerControls::standIn(QChar(char16_t(format.intProperty(ComposerControls::kCharacterProperty))));
}

} // namespace

QSizeF ComposerStandIns::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    // As tall as the font's ascent: the line keeps the height of its text.
    const QFontMetricsF metrics(document->defaultFont());
    return {metrics.horizontalAdvance(standInOf(format)) + 2 * kPadding, metrics.ascent()};
}

void ComposerStandIns::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                                  const QTextFormat &format)
{
    const QFont font = document->defaultFont();
    const QFontMetricsF metrics(font);
    painter->save();
    painter->setFont(font);
    const QColor color = m_color.isValid() ? m_color : painter->pen().color();
    QColor frame = color;
    frame.setAlphaF(0.5f);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    // The rect is one ascent tall, so this frame grows by half the descent above and below it,
    // around the glyphs, without making the line taller.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5 - metrics.descent() / 2, -0.5, metrics.descent() / 2 - 0.5), 2, 2);
    painter->setPen(color);
    // The baseline sits on the rect's bottom because the rect is exactly the ascent high.
    painter->drawText(QPointF(rect.left() + kPadding, rect.bottom()), standInOf(format));
    painter->restore();
}

} // namespace ovix
