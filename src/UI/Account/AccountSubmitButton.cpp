/*
 * A push button that, while busy, paints its usual frame without label ink and draws an
 * eight-spoke spinner on top, and it changes its accessible name. setBusy records the state, and
 * followBusy starts or stops a 100 ms timer from the busy flag and visibility. Show and hide
 * events call followBusy again, so the timer never runs for a hidden button. Each tick advances
 * the current spoke and repaints.
 */
#include "UI/Account/AccountSubmitButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovix {

namespace {
constexpr int kIndicatorSpokes = 8;
} // namespace

AccountSubmitButton::AccountSubmitButton(QWidget *parent) : QPushButton(kTitle, parent)
{
    setAccessibleName(kTitle);
    m_spin.setInterval(100);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The step cycles through 0 to 7 and wraps back to 0 after 7.
        m_step = (m_step + 1) % kIndicatorSpokes;
        update();
    });
}

void AccountSubmitButton::setBusy(bool busy)
{
    // A repeated value returns early, so the accessible name, the timer and the painting are left
    // alone.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setAccessibleName(m_busy ? kBusyName : kTitle);
    followBusy();
    update();
}

void AccountSubmitButton::followBusy()
{
    // The indicator turns only while someone can see it.
    if (m_busy && isVisible())
        m_spin.start();
    else
        m_spin.stop();
}

void AccountSubmitButton::showEvent(QShowEvent *event)
{
    QPushButton::showEvent(event);
    followBusy();
}

void AccountSubmitButton::hideEvent(QHideEvent *event)
{
    QPushButton::hideEvent(event);
    followBusy();
}

void AccountSubmitButton::paintEvent(QPaintEvent *event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The label's room stays; only its ink goes.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    painter.setRenderHint(QPainter::Antialiasing);
    // Indicator size is half the button height, capped at 16 px: a 28 px button gives 14, and a 40
    // px button gives 16.
    const qreal side = std::min<qreal>(height() * 0.5, 16.0);
    const QPointF centre = QRectF(rect()).center();
    const QColor ink = palette().color(QPalette::Active, QPalette::ButtonText);
    for (int spoke = 0; spoke < kIndicatorSpokes; ++spoke) {
        // Spokes sit 45 degrees apart. The direction (sin, -cos) puts spoke 0 straight up and goes
        // clockwise in screen coordinates.
        const qreal angle = 2 * std::numbers::pi * spoke / kIndicatorSpokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        QColor color = ink;
        // The spoke at the current step is darkest, the ones behind it fade.
        const int behind = (m_step - spoke + kIndicatorSpokes) % kIndicatorSpokes;
        color.setAlphaF(1.0 - 0.8 * behind / kIndicatorSpokes);
        painter.setPen(QPen(color, side / 8, Qt::SolidLine, Qt::RoundCap));
        // Each spoke runs from a quarter to a half of side out from the centre, with a
        // round-capped pen side/8 wide.
        painter.drawLine(centre + direction * side * 0.25, centre + direction * side * 0.5);
    }
}

} // namespace ovix
