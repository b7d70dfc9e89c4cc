/*
 * Shows what the assistant is doing while an answer loads: a spinning arc, a phrase picked from
 * the controller's phase, the number of queued messages and a button that cancels the controller.
 * The phrase is recomputed on every phase or running-tool change. While the model thinks, a clock
 * timer re-runs update on each whole second of the wait so the seconds count moves; any other
 * phrase stops that timer.
 */
#include "UI/Assistant/AssistantLoadingLine.h"

#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

#include <chrono>

namespace ovix {

namespace {
constexpr auto kTick = std::chrono::seconds(1);
}

QString AssistantLoadingLine::loadingText(const AssistantController::Phase &phase, bool runningCommand, Instant now)
{
    using Kind = AssistantController::Phase::Kind;
    // A running command wins over any phase.
    if (runningCommand)
        return QStringLiteral("Rodando no terminal…");
    switch (phase.kind) {
    case Kind::thinking: {
        // Seconds are truncated and floored at zero; for example, a wait that began 2.7 s ago
        // reads "Pensando… 2 s".
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - phase.since).count();
        return QStringLiteral("Pensando… %1 s").arg(std::max<qint64>(elapsed, 0));
    }
    case Kind::idle: return QStringLiteral("Recebendo resposta…");
    case Kind::writing: return QStringLiteral("Escrevendo…");
    case Kind::runningCommand: return QStringLiteral("Rodando no terminal…");
    case Kind::continuing: return QStringLiteral("Continuando a resposta…");
    }
    return {};
}

AssistantLoadingLine::AssistantLoadingLine(AssistantController &controller, const QString &interruptKey,
                                           QWidget *parent)
    : ThemedView(parent), m_controller(&controller), m_spinner(new AssistantSpinner(14, this)),
      m_phrase(new QLabel(this)), m_queue(new QLabel(this)),
      m_interrupt(new QPushButton(QStringLiteral("Interromper"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    for (QLabel *label : {m_phrase, m_queue}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        layout->addWidget(label, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    m_interrupt->setAutoDefault(false);
    m_interrupt->setToolTip(withKey(QStringLiteral("Interromper a resposta"), interruptKey));
    layout->addWidget(m_interrupt, 0, Qt::AlignVCenter);
    connect(m_interrupt, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->cancel();
    });
    // Both signals re-run update, which keeps the phrase and the tick timer in step with the
    // controller.
    connect(&controller, &AssistantController::phaseChanged, this, &AssistantLoadingLine::update);
    connect(&controller, &AssistantController::runningToolUseIDChanged, this, &AssistantLoadingLine::update);
    // Starts with the queue label hidden and the phrase for the current phase.
    setQueued(0);
    update();
}

AssistantLoadingLine::~AssistantLoadingLine()
{
    // Cancels any pending tick before the object goes.
    stopTick();
}

void AssistantLoadingLine::setQueued(qsizetype queued)
{
    m_queue->setText(QStringLiteral("·  %1 na fila").arg(queued));
    // Shown only for one queued message or more.
    m_queue->setVisible(queued >= 1);
}

void AssistantLoadingLine::setTextPixelSize(qreal pixels)
{
    for (QWidget *widget : {static_cast<QWidget *>(m_phrase), static_cast<QWidget *>(m_queue),
                            static_cast<QWidget *>(m_interrupt)})
        setTextSize(widget, pixels);
}

void AssistantLoadingLine::setFlatButton(bool flat)
{
    m_interrupt->setFlat(flat);
}

void AssistantLoadingLine::update()
{
    if (!m_controller)
        return;
    const AssistantController::Phase phase = m_controller->phase();
    const bool running = m_controller->runningToolUseID().has_value();
    m_phrase->setText(loadingText(phase, running, Clock::current().now()));
    // Only a thinking model counts seconds; any other phrase is static.
    if (phase.kind == AssistantController::Phase::Kind::thinking && !running)
        scheduleTick();
    else
        stopTick();
}

void AssistantLoadingLine::scheduleTick()
{
    stopTick();
    Clock &clock = Clock::current();
    const AssistantController::Phase phase = m_controller->phase();
    // Ticks fall on whole seconds after the start of the wait.
    const Duration elapsed = clock.now() - phase.since;
    Duration delay = kTick;
    // For example, 2.3 s into the wait the delay is 0.7 s, so the next tick lands at 3 s; a zero
    // or negative elapsed time waits a full second.
    if (elapsed > Duration::zero())
        delay = kTick - elapsed % kTick;
    m_tick = clock.schedule(delay, this, [this] {
        // The id is cleared first because update may schedule a new tick, and stopTick must not
        // cancel the one that already fired.
        m_tick = 0;
        update();
    });
}

void AssistantLoadingLine::stopTick()
{
    if (m_tick != 0)
        Clock::current().cancel(std::exchange(m_tick, 0));
}

void AssistantLoadingLine::restyle()
{
    const ThemeTokens theme = tokens();
    setTextColor(m_phrase, toQColor(theme.textSecondary));
    setTextColor(m_queue, toQColor(theme.textSecondary));
    m_spinner->setColor(toQColor(theme.textSecondary));
}

AssistantSpinner::AssistantSpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AssistantSpinner::setColor(const QColor &color)
{
    m_color = color;
    QWidget::update();
}

void AssistantSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width is an eighth of the side, at least 1.5; the 14-pixel spinner gets 1.75.
    QPen pen(m_color, std::max(1.5, m_side / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    // Inset by the pen width so the round caps stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt angles are in sixteenths of a degree. The 270° arc starts at -m_angle, and negative
    // angles run clockwise, so the gap turns clockwise as m_angle grows.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void AssistantSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The 50 ms timer runs only while the spinner is shown.
    if (m_timer == 0)
        m_timer = startTimer(50);
}

void AssistantSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer != 0)
        killTimer(std::exchange(m_timer, 0));
}

void AssistantSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // 30° every 50 ms makes a full turn in 12 ticks, or 600 ms.
    m_angle = (m_angle + 30) % 360;
    QWidget::update();
}

} // namespace ovix
