#include "UI/Settings/RenderingStatus.h"

#include "UI/Assistant/AssistantSymbols.h"

#include <QPainter>

namespace ovix {

namespace {

constexpr int kStatusGap = 5;
constexpr int kStatusLabelGap = 16;

const QString kStatusWarningSymbol = QStringLiteral("exclamationmark.triangle");
const QString kStatusCPUSymbol = QStringLiteral("cpu");

} // namespace

RenderingStatusContent renderingStatusContent(const std::optional<RenderingOutcome> &outcome,
                                              TerminalRendering preference)
{
    using Tone = RenderingStatusContent::Tone;
    if (!outcome)
        return {QStringLiteral("Ainda sem terminal aberto"), kStatusCPUSymbol, Tone::secondary};
    const QString text = outcome->summary();
    switch (outcome->kind) {
    case RenderingOutcome::Kind::metal: return {text, QStringLiteral("bolt.fill"), Tone::secondary};
    case RenderingOutcome::Kind::cpuFallback:
        if (preference == TerminalRendering::metal)
            return {text, kStatusWarningSymbol, Tone::warning};
        return {text, kStatusCPUSymbol, Tone::secondary};
    case RenderingOutcome::Kind::metalKept: return {text, kStatusWarningSymbol, Tone::warning};
    case RenderingOutcome::Kind::cpu: return {text, kStatusCPUSymbol, Tone::secondary};
    }
    Q_UNREACHABLE();
}

RenderingStatus::RenderingStatus(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set(std::nullopt, TerminalRendering::automatic);
}

void RenderingStatus::set(const std::optional<RenderingOutcome> &outcome, TerminalRendering preference)
{
    RenderingStatusContent next = renderingStatusContent(outcome, preference);
    setAccessibleName(kLabel + QStringLiteral(": ") + next.text);
    // A long reason is elided on screen; the whole text stays readable here.
    setToolTip(next.text);
    if (next == m_content)
        return;
    m_content = std::move(next);
    updateGeometry();
    update();
}

QColor RenderingStatus::toneColor() const
{
    if (m_content.tone == RenderingStatusContent::Tone::warning)
        return orange();
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText);
}

QSize RenderingStatus::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(kLabel) + kStatusLabelGap + kSymbolSide + kStatusGap
        + metrics.horizontalAdvance(m_content.text);
    return {width, std::max(metrics.height(), kSymbolSide) + 4};
}

QSize RenderingStatus::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(kLabel) + kStatusLabelGap + kSymbolSide, sizeHint().height()};
}

void RenderingStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kLabel);

    // The content sits at the trailing edge, as a labelled row's value.
    const QColor color = toneColor();
    const int available = width() - metrics.horizontalAdvance(kLabel) - kStatusLabelGap - kSymbolSide - kStatusGap;
    const QString text = metrics.elidedText(m_content.text, Qt::ElideRight, std::max(0, available));
    const int textWidth = metrics.horizontalAdvance(text);
    const int textLeft = width() - textWidth;
    const QRectF symbolBox(textLeft - kStatusGap - kSymbolSide, (height() - kSymbolSide) / 2.0, kSymbolSide, kSymbolSide);
    paintAssistantSymbol(painter, m_content.symbol, symbolBox, color);
    painter.setPen(color);
    painter.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
}

} // namespace ovix
