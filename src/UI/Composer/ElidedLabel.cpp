/*
 * Keeps the whole string in m_fullText and puts into QLabel's own text either that string or an
 * elided form that fits the current contents width. sizeHint reports the width of the whole text,
 * so a layout sees what the label needs to show it all. elide runs again on each new text, resize
 * and font change.
 */
#include "UI/Composer/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <cmath>

namespace ovix {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // The extra pixel is slack; elide subtracts the same margins and 1, so it compares the room
    // with the bare advance of the text.
    return {metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // At least three ellipsis widths, or the full text's width when that is smaller.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 3),
            metrics.height() + margins.top() + margins.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    const QString shown = room >= sizeHint().width() - contentsMargins().left() - contentsMargins().right() - 1
        ? m_fullText
        : QFontMetrics(font()).elidedText(m_fullText, m_mode, room);
    // An unchanged result is not set again, so QLabel is not updated for nothing.
    if (shown != text())
        setText(shown);
}

} // namespace ovix
