/*
 * Shows the time since `since` as a label that changes on whole-second boundaries counted from
 * `since`, rescheduling one timer after each tick and emitting textChanged only when the label
 * really changes.
 */
#include "UI/Composer/ConnectionElapsed.h"

#include "Platform/TextSize.h"
#include "Shell/ConnectionPhase.h"
#include "UI/ThemeScope.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <chrono>

namespace ovix {

namespace {
constexpr Duration kElapsedPeriod = std::chrono::seconds(1);
} // namespace

ConnectionElapsed::ConnectionElapsed(Instant since, QWidget *parent) : ThemedView(parent), m_since(since)
{
    // Digits of one width, so the label does not jitter as it counts.
    QFont digits = TextSize::monospaced(TextSize::of(font()));
    setFont(digits);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the first label and starts the timer chain.
    tick();
}

void ConnectionElapsed::setSince(Instant since)
{
    if (since == m_since)
        return;
    m_since = since;
    tick();
}

std::optional<QString> ConnectionElapsed::label(Instant since, Instant now)
{
    // Before the attempt began there is nothing to show.
    if (now < since)
        return std::nullopt;
    // Truncates to whole seconds: 12.9 s counts as 12.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now - since);
    return ConnectionTarget::elapsedLabel(double(whole.count()), kThresholdSeconds);
}

void ConnectionElapsed::tick()
{
    const Instant now = Clock::current().now();
    std::optional<QString> text = label(m_since, now);
    // Layout and repaint happen only when the label changes.
    if (text != m_text) {
        m_text = std::move(text);
        updateGeometry();
        update();
        emit textChanged();
    }
    // Before `since` the next tick is at `since` itself.
    Duration untilNext = m_since - now;
    if (now >= m_since) {
        const auto ticks = (now - m_since) / kElapsedPeriod;
        // With `since` at 0 and now at 2.3 s, ticks is 2 and the next tick falls at 3 s, 0.7 s
        // away.
        untilNext = m_since + (ticks + 1) * kElapsedPeriod - now;
    }
    m_timer.start(untilNext, [this] { tick(); });
}

QSize ConnectionElapsed::sizeHint() const
{
    if (!m_text)
        return {0, 0};
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(*m_text) + 1, metrics.height()};
}

void ConnectionElapsed::paintEvent(QPaintEvent *)
{
    if (!m_text)
        return;
    QColor color = toQColor(tokens().textSecondary);
    color.setAlphaF(0.75);
    QPainter painter(this);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, *m_text);
}

} // namespace ovix
