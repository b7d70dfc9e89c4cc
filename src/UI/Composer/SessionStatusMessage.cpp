/*
 * Works out what the status row shows, using static functions that take the connection phase, the
 * running flag, fallback text and retry availability. It then applies the result to an icon, an
 * elided label and a retry button. content() combines them all: showsPhase decides whether the
 * phase replaces the fallback, phaseSymbol and tint choose the look, and retry is offered only
 * within kRetryWindow of a failure. setInputs ignores equal inputs. refresh() reads the clock and,
 * while the phase is failed, keeps a one-second timeline going whose ticks refresh the row, so the
 * window closes on time.
 */
#include "UI/Composer/SessionStatusMessage.h"

#include "UI/Composer/ElidedLabel.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ovix {

ComposerSymbol SessionStatusMessage::phaseSymbol(const ConnectionPhase &phase)
{
    return std::visit(
        [](const auto &value) {
            using Case = std::decay_t<decltype(value)>;
            // Each alternative of the phase variant maps to a symbol; Idle and every phase not
            // listed get the small filled circle.
            if constexpr (std::is_same_v<Case, ConnectionPhase::AwaitingAnswer>)
                return ComposerSymbol::lock;
            else if constexpr (std::is_same_v<Case, ConnectionPhase::Integrating>
                               || std::is_same_v<Case, ConnectionPhase::WithoutIntegration>)
                return ComposerSymbol::link;
            else if constexpr (std::is_same_v<Case, ConnectionPhase::Connected>)
                return ComposerSymbol::checkmarkCircleFill;
            else if constexpr (std::is_same_v<Case, ConnectionPhase::Failed>)
                return ComposerSymbol::warningTriangleFill;
            else
                return ComposerSymbol::circleFill;
        },
        phase.value());
}

bool SessionStatusMessage::showsPhase(const ConnectionPhase &phase, bool isRunning, Instant now)
{
    // Idle is never shown, running or not.
    if (std::holds_alternative<ConnectionPhase::Idle>(phase.value()))
        return false;
    // A failure stays shown while not running, and while running only inside the window: failed at
    // t, still shown at t+9s, gone at t+10s because the test is strict.
    if (const auto *failed = std::get_if<ConnectionPhase::Failed>(&phase.value()))
        return !isRunning || now - failed->failure.at < kRetryWindow;
    // Every other phase is shown only while the session runs; otherwise the fallback text stands.
    return isRunning;
}

SessionStatusMessage::Tint SessionStatusMessage::tint(const ConnectionPhase &phase, bool isRunning, bool showsPhase)
{
    // With the phase hidden, the dot is tinted success while running and secondary otherwise.
    if (!showsPhase)
        return isRunning ? Tint::success : Tint::textSecondary;
    if (std::holds_alternative<ConnectionPhase::Failed>(phase.value()))
        return Tint::warning;
    if (std::holds_alternative<ConnectionPhase::Connected>(phase.value()))
        return Tint::success;
    return Tint::textSecondary;
}

ThemeColor SessionStatusMessage::color(const ThemeTokens &tokens, Tint tint)
{
    switch (tint) {
    case Tint::success: return tokens.success;
    case Tint::warning: return tokens.warning;
    case Tint::textSecondary: return tokens.textSecondary;
    }
    // Reached only for a value outside the enum, which gets the secondary colour.
    return tokens.textSecondary;
}

SessionStatusMessage::Content SessionStatusMessage::content(const Inputs &inputs, Instant now)
{
    const bool shows = showsPhase(inputs.phase, inputs.isRunning, now);
    Content content;
    content.symbol = shows ? phaseSymbol(inputs.phase) : ComposerSymbol::circleFill;
    // The plain dot is 6 and any phase symbol 12, so the small dot also marks that no phase is
    // shown.
    content.symbolSize = content.symbol == ComposerSymbol::circleFill ? 6 : 12;
    const std::optional<QString> sentence = shows ? inputs.phase.text() : std::nullopt;
    // A shown phase may have no sentence; the fallback text is used then too.
    content.text = sentence.value_or(inputs.fallback);
    content.tint = tint(inputs.phase, inputs.isRunning, shows);
    if (const auto *failed = std::get_if<ConnectionPhase::Failed>(&inputs.phase.value())) {
        // Retry needs a running session, a stored command and a failure inside the window. It is
        // enabled only when canRetry is also set, so while the shell is away from its prompt it
        // shows disabled.
        content.showsRetry = inputs.isRunning && failed->failure.retryCommand.has_value()
            && now - failed->failure.at < kRetryWindow;
        content.retryEnabled = content.showsRetry && inputs.canRetry;
    }
    return content;
}

SessionStatusMessage::SessionStatusMessage(QWidget *parent)
    : ThemedView(parent), m_icon(new SymbolView(ComposerSymbol::circleFill, 6, this)),
      m_text(new ElidedLabel(Qt::ElideRight, this)), m_retry(new QPushButton(QStringLiteral("Tentar de novo"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon->setFrameWidth(12);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    m_retry->setFlat(true);
    m_retry->setAutoDefault(false);
    m_retry->setToolTip(QStringLiteral("Envia o mesmo comando de novo"));
    m_retry->setVisible(false);
    row->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (retry)
            retry();
    });
    refresh();
}

void SessionStatusMessage::setInputs(const Inputs &inputs)
{
    // Equal inputs return before anything changes, so the timeline keeps its running schedule.
    if (inputs == m_inputs)
        return;
    // Any change of phase, even one failure replaced by another, cancels the timeline so refresh()
    // restarts it from now.
    const bool newFailure = inputs.phase != m_inputs.phase;
    m_inputs = inputs;
    if (newFailure)
        m_timeline.cancel();
    refresh();
}

void SessionStatusMessage::refresh()
{
    // The clock is the models' clock, so the window and ticks follow it, not the wall clock.
    const Instant now = Clock::current().now();
    m_content = content(m_inputs, now);
    m_text->setFullText(m_content.text);
    m_retry->setVisible(m_content.showsRetry);
    m_retry->setEnabled(m_content.retryEnabled);
    restyle();

    const bool failed = std::holds_alternative<ConnectionPhase::Failed>(m_inputs.phase.value());
    if (!failed) {
        m_timeline.cancel();
    } else if (!m_timeline.isPending()) {
        m_timelineStart = now;
        m_ticks = 0;
        m_timeline.start(kTick, [this] { tick(); });
    }
}

void SessionStatusMessage::tick()
{
    ++m_ticks;
    // Ticks are scheduled from the start, not from the last tick, so lateness does not add up. For
    // example, with the start at 0 and the first tick firing at 1.05s, the next is due at 2s,
    // 0.95s later.
    const Instant next = m_timelineStart + (m_ticks + 1) * kTick;
    // Rescheduling before refresh() makes the timeline pending, so refresh() neither resets the
    // start nor starts a second one.
    m_timeline.start(next - Clock::current().now(), [this] { tick(); });
    refresh();
}

void SessionStatusMessage::restyle()
{
    const ThemeTokens themeTokens = tokens();
    m_icon->set(m_content.symbol, m_content.symbolSize, toQColor(color(themeTokens, m_content.tint)));
    // The text always takes the secondary colour; only the icon carries the tint.
    setTextColor(this, toQColor(themeTokens.textSecondary));
}

} // namespace ovix
