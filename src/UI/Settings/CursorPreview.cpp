/*
 * Draws a rounded panel with the sample prompt and, after it, a caret cell shaped by the
 * preference. Blinking runs on a self-rescheduling DelayedTask. startBlinking shows the caret and
 * schedules a flip, and each flip toggles visibility, repaints and schedules the next flip.
 * Showing the preview starts the blink, hiding cancels it, and a change of rate restarts it.
 */
#include "UI/Settings/CursorPreview.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace ovix {

namespace {

constexpr qreal kPreviewHorizontalPadding = 12;
constexpr qreal kPreviewVerticalPadding = 10;
constexpr qreal kPreviewRadius = 8;
constexpr qreal kPreviewLine = 2;

} // namespace

CursorPreview::CursorPreview(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(m_preference));
}

QString CursorPreview::accessibleLabel(const CursorPreference &preference)
{
    return QStringLiteral("Prévia do cursor: ") + title(preference.shape) + QStringLiteral(", ")
        + title(preference.blink).toLower();
}

void CursorPreview::setPreference(const CursorPreference &preference)
{
    if (preference == m_preference)
        return;
    // Compared before the assignment, because afterwards the old rate is gone.
    const bool rateChanged = preference.blink != m_preference.blink;
    m_preference = preference;
    setAccessibleName(accessibleLabel(m_preference));
    // A hidden preview gets its blink started by showEvent instead.
    if (rateChanged && isVisible())
        startBlinking();
    update();
}

void CursorPreview::setColors(const QColor &caret, const QColor &text, const QColor &background)
{
    m_caret = caret;
    m_text = text;
    m_background = background;
    update();
}

QFont CursorPreview::sampleFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(kTextPixels);
    return font;
}

QRectF CursorPreview::caretRect() const
{
    const QFontMetricsF metrics(sampleFont());
    const qreal x = kPreviewHorizontalPadding + metrics.horizontalAdvance(kSample);
    // The cell starts where the sample text's advance ends and is centred vertically, matching the
    // text that paintEvent draws.
    return {x, (height() - kCellHeight) / 2, kCellWidth, kCellHeight};
}

QSize CursorPreview::sizeHint() const
{
    const QFontMetricsF metrics(sampleFont());
    const qreal width = 2 * kPreviewHorizontalPadding + metrics.horizontalAdvance(kSample) + kCellWidth;
    // Tall enough for the taller of the text line and the caret cell.
    const qreal height = 2 * kPreviewVerticalPadding + std::max(metrics.height(), kCellHeight);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize CursorPreview::minimumSizeHint() const
{
    return sizeHint();
}

void CursorPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), kPreviewRadius, kPreviewRadius);
    painter.fillPath(frame, m_background);

    const QFont font = sampleFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(m_text);
    // This baseline centres the text line vertically: the line's top plus the ascent.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(kPreviewHorizontalPadding, baseline), kSample);

    if (!m_visible)
        return;
    const QRectF cell = caretRect();
    QRectF caret = cell;
    switch (m_preference.shape) {
    // Block fills the whole cell, bar keeps only its left kPreviewLine pixels, and underline keeps
    // its bottom kPreviewLine pixels.
    case CursorShape::block: break;
    case CursorShape::bar: caret.setWidth(kPreviewLine); break;
    case CursorShape::underline: caret.setTop(cell.bottom() - kPreviewLine); break;
    }
    // With antialiasing off, the caret's edges are not blended.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(caret, m_caret);
}

void CursorPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startBlinking();
}

void CursorPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_blink.cancel();
}

void CursorPreview::startBlinking()
{
    // Cancelling first drops any pending flip, so two flip chains never run at once.
    m_blink.cancel();
    m_visible = true;
    update();
    scheduleFlip();
}

void CursorPreview::scheduleFlip()
{
    const std::optional<double> seconds = interval(m_preference.blink);
    // When the rate gives no interval, no flip is scheduled and the caret stays shown, as
    // startBlinking left it.
    if (!seconds)
        return;
    const auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds));
    m_blink.start(delay, [this] {
        m_visible = !m_visible;
        update();
        scheduleFlip();
    });
}

} // namespace ovix
