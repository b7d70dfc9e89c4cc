/*
 * A push button drawn only from the nearest ThemeScope's tokens: a rounded accent fill, a focus
 * ring and centred text. It reconnects to the scope whenever it is reparented or shown, so a token
 * change repaints it, and each paint reads the tokens again.
 */
#include "UI/ThemedProminentButton.h"

#include "UI/ThemeScope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ovix {

namespace {
constexpr int kHorizontalInset = 12;
constexpr int kVerticalInset = 4;
constexpr qreal kCornerRadius = 6;
constexpr qreal kPressedOpacity = 0.85;
} // namespace

ThemedProminentButton::ThemedProminentButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

QSize ThemedProminentButton::sizeHint() const
{
    // Example: a label 60x16 gives a hint of 84x24.
    const QSize label = fontMetrics().size(Qt::TextShowMnemonic, text());
    return {label.width() + 2 * kHorizontalInset, label.height() + 2 * kVerticalInset};
}

bool ThemedProminentButton::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return QPushButton::event(event);
}

void ThemedProminentButton::followScope()
{
    // The old connection is dropped first, so a move between scopes leaves only one.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, qOverload<>(&QWidget::update));
}

void ThemedProminentButton::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed button lowers the opacity of everything drawn after this.
    painter.setOpacity(isDown() ? kPressedOpacity : 1.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // A disabled button uses the selected surface here and secondary text below.
    painter.fillPath(shape, toQColor(enabled ? tokens.accentFill : tokens.surfaceSelected));
    if (hasFocus()) {
        // The keyboard's place: a ring inside the fill, in the text's colour.
        QPen ring(toQColor(tokens.onAccent), 2);
        painter.setPen(ring);
        // The ring is inset 2 px, with a radius 1 px smaller so it follows the fill's corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kCornerRadius - 1, kCornerRadius - 1);
    }
    painter.setPen(toQColor(enabled ? tokens.onAccent : tokens.textSecondary));
    // TextShowMnemonic draws an "&" in the text as an underline under the next letter, matching
    // the size hint.
    painter.drawText(rect().adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset),
                     Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace ovix
