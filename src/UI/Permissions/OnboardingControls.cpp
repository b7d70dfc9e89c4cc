/*
 * Custom-painted controls for the onboarding sheet. They are a flat button that adds a focus ring,
 * a primary button whose label cross-fades between titles and can show a spinning arc, and a row
 * of progress dots whose current dot grows and takes the accent colour. Each animated control
 * repaints from a QVariantAnimation and reads its value only while it runs, treating a stopped one
 * as finished. Curves come from the Motion helpers, with a short ease under reduced motion, and
 * colours come from the theme tokens at paint time.
 */
#include "UI/Permissions/OnboardingParts.h"

#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace ovix {

namespace {

constexpr int kPrimaryLabelPixels = 14;
constexpr int kPrimaryLabelMinimumWidth = 190;
constexpr int kPrimaryLabelPadding = 4;
constexpr int kPrimaryInsetX = 12;
constexpr int kPrimaryInsetY = 4;
constexpr int kPrimarySpinnerSide = 12;
constexpr int kPrimarySpinnerGap = 8;
constexpr int kPrimarySpinMs = 900;

constexpr qreal kFocusRingWidth = 2;
constexpr qreal kButtonCornerRadius = 6;

constexpr qreal kDotSide = 7;
constexpr qreal kDotGap = 8;
constexpr qreal kCurrentDotScale = 1.25;

// A stopped animation reads as 1, its end state, so painting outside an animation shows the
// finished look.
qreal onboardingAnimationValue(const QVariantAnimation *animation)
{
    return animation->state() == QAbstractAnimation::Running ? animation->currentValue().toReal() : 1.0;
}

// Each RGB channel is interpolated on its own and alpha is left out. A t outside 0..1, as a
// bouncing spring can give, is clamped. Example: black to white at t=0.5 gives (0.5,0.5,0.5).
QColor dotColour(const QColor &from, const QColor &to, qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// The keyboard's place on a button: a ring just inside its edge, in a colour
// that stands out against what the button is drawn on in every theme.
void paintFocusRing(QPainter &painter, const QRectF &button, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, kFocusRingWidth));
    // The pen is centred on the path, so insetting by half its width plus one keeps the 2 px ring
    // inside the button. The radius shrinks to match the corner: an inset of 2 turns the 6 px
    // corner into 5.
    const qreal inset = kFocusRingWidth / 2 + 1;
    painter.drawRoundedRect(button.adjusted(inset, inset, -inset, -inset), kButtonCornerRadius - inset + 1,
                            kButtonCornerRadius - inset + 1);
    painter.restore();
}

} // namespace

OnboardingLaterButton::OnboardingLaterButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setFlat(true);
}

void OnboardingLaterButton::paintEvent(QPaintEvent *event)
{
    // The stock flat button paints first, and the ring is drawn on top only while the button has
    // focus.
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), toQColor(ThemeScope::tokensFor(this).accent));
}

OnboardingPrimaryButton::OnboardingPrimaryButton(QWidget *parent)
    : ThemedProminentButton(QString(), parent), m_fade(new QVariantAnimation(this)), m_spin(new QVariantAnimation(this))
{
    QFont label = font();
    label.setPixelSize(kPrimaryLabelPixels);
    label.setWeight(QFont::DemiBold);
    setFont(label);
    // The fade runs from 0 (old title shown) to 1 (new title shown); each title change sets its
    // easing and duration.
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(kPrimarySpinMs);
    // A loop count of -1 repeats forever; setBusy starts and stops it.
    m_spin->setLoopCount(-1);
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void OnboardingPrimaryButton::setTitle(const QString &title)
{
    if (title == text())
        return;
    // The old title is kept so paintEvent can fade it out while the new one fades in.
    m_previous = text();
    setText(title);
    setAccessibleName(title);
    // The text cross-fades in any case; with full motion it rides the
    // button's spring.
    const Motion::Curve curve = Motion::reduceMotion() ? Motion::easeInOut(0.2) : Motion::spring(0.5, 0.85);
    m_fade->stop();
    // There is no fade for the first title or while the button is hidden, so the stopped animation
    // reads as 1 and the new title shows at once. Stopping first restarts a fade that was still
    // running.
    if (!m_previous.isEmpty() && isVisible()) {
        m_fade->setEasingCurve(curve.easing);
        m_fade->setDuration(curve.durationMs);
        m_fade->start();
    }
    // The new title may differ in width, so the layout must query the size hint again.
    updateGeometry();
    update();
}

void OnboardingPrimaryButton::setBusy(bool busy)
{
    // exchange returns the old state, so an unchanged busy flag does nothing.
    if (std::exchange(m_busy, busy) == busy)
        return;
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    updateGeometry();
    update();
}

QSize OnboardingPrimaryButton::sizeHint() const
{
    // The width is the label, plus spinner room when busy, and never less than the minimum.
    // Example: a 100 px label while busy gives max(120, 190) + 24 = 214.
    const QFontMetrics metrics(font());
    int label = metrics.horizontalAdvance(text());
    if (m_busy)
        label += kPrimarySpinnerSide + kPrimarySpinnerGap;
    label = std::max(label, kPrimaryLabelMinimumWidth);
    return {label + 2 * kPrimaryInsetX, metrics.height() + 2 * kPrimaryLabelPadding + 2 * kPrimaryInsetY};
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed button is drawn faded as a whole; the text below multiplies onto this opacity.
    painter.setOpacity(isDown() ? 0.85 : 1.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kButtonCornerRadius, kButtonCornerRadius);
    painter.fillPath(shape, toQColor(enabled ? tokens.accentFill : tokens.surfaceSelected));
    const QColor ink = toQColor(enabled ? tokens.onAccent : tokens.textSecondary);
    // The ring takes the label's ink, so it follows the enabled or disabled colours.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), ink);

    const QFontMetrics metrics(font());
    const int spinner = m_busy ? kPrimarySpinnerSide + kPrimarySpinnerGap : 0;
    const int textWidth = metrics.horizontalAdvance(text());
    // The spinner and the text are centred as one group. Example: a 100 px text plus a 20 px
    // spinner in 214 px gives left = 47, and the text starts at 67.
    const qreal left = (width() - textWidth - spinner) / 2.0;
    if (m_busy) {
        const QRectF ring(left, (height() - kPrimarySpinnerSide) / 2.0, kPrimarySpinnerSide, kPrimarySpinnerSide);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree. A 270 degree arc whose start follows the
        // negated angle turns clockwise as the spinner.
        painter.drawArc(ring.adjusted(1, 1, -1, -1), int(-onboardingAnimationValue(m_spin) * 16), 270 * 16);
    }
    const qreal shown = std::clamp(onboardingAnimationValue(m_fade), 0.0, 1.0);
    painter.setPen(ink);
    const qreal base = painter.opacity();
    // While fading, the old title is drawn across the whole button and fades out as the new one
    // fades in.
    if (m_fade->state() == QAbstractAnimation::Running) {
        painter.setOpacity(base * (1 - shown));
        painter.drawText(rect(), Qt::AlignCenter, m_previous);
    }
    painter.setOpacity(base * shown);
    painter.drawText(QRectF(left + spinner, 0, textWidth, height()), Qt::AlignCenter, text());
}

OnboardingProgressDots::OnboardingProgressDots(int count, QWidget *parent)
    : ThemedView(parent), m_count(count), m_move(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    connect(m_move, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setCurrent(0);
}

void OnboardingProgressDots::setCurrent(int index)
{
    // m_previous keeps the dot being left, so paintEvent can shrink and dim it while the new dot
    // grows.
    m_previous = std::exchange(m_current, index);
    setAccessibleName(QStringLiteral("Passo %1 de %2").arg(index + 1).arg(m_count));
    m_move->stop();
    // Stopping first restarts the move if the step changes again mid-animation; a hidden widget
    // just repaints in its final state.
    if (m_previous != m_current && isVisible()) {
        const Motion::Curve curve = Motion::reduceMotion() ? Motion::easeInOut(0.2) : Motion::spring(0.45, 0.85);
        m_move->setEasingCurve(curve.easing);
        m_move->setDuration(curve.durationMs);
        m_move->start();
    }
    update();
}

qreal OnboardingProgressDots::restingScale(int index) const
{
    // Under reduced motion the current dot keeps its size and stands out by colour alone.
    return index == m_current && !Motion::reduceMotion() ? kCurrentDotScale : 1.0;
}

QSize OnboardingProgressDots::sizeHint() const
{
    const qreal grown = kDotSide * kCurrentDotScale;
    // The width leaves room for the current dot's growth. Example: 4 dots give 28 + 24 + 1.75 =
    // 53.75, so the hint is 54 wide and ceil(8.75) + 2 = 11 high.
    return {int(std::ceil(m_count * kDotSide + (m_count - 1) * kDotGap + grown - kDotSide)), int(std::ceil(grown)) + 2};
}

void OnboardingProgressDots::paintEvent(QPaintEvent *)
{
    const ThemeTokens tokens = ThemedView::tokens();
    const QColor on = toQColor(tokens.accent);
    const QColor off = toQColor(tokens.separator);
    const qreal progress = onboardingAnimationValue(m_move);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The row is centred by its resting width, and the grown dot spills evenly around its own
    // centre.
    const qreal span = m_count * kDotSide + (m_count - 1) * kDotGap;
    const qreal left = (width() - span) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        // How far this dot is into being the current one.
        qreal weight = i == m_current ? progress : 0.0;
        // The dot being left takes the reverse weight, so the two dots swap colour and size in
        // step.
        if (i == m_previous && m_previous != m_current)
            weight = 1 - progress;
        // When no move is pending, which includes a setCurrent to the same index, the current dot
        // is drawn fully current.
        if (i == m_current && m_previous == m_current)
            weight = 1;
        const qreal scale = 1 + (restingScale(m_current) - 1) * weight;
        // max keeps the drawn size from going below zero.
        const qreal side = kDotSide * std::max(0.0, scale);
        const QPointF centre(left + i * (kDotSide + kDotGap) + kDotSide / 2, height() / 2.0);
        painter.setBrush(dotColour(off, on, weight));
        painter.drawEllipse(centre, side / 2, side / 2);
    }
}

} // namespace ovix
