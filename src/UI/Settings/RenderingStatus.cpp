/*
 * Shows the terminal rendering outcome as a labelled row. renderingStatusContent maps an optional
 * outcome and the user's preference to a text, a symbol and a tone; RenderingStatus draws kLabel
 * at the left and the symbol and text at the trailing edge. set recomputes the content and updates
 * the accessible name on every call, but relays out and repaints only when the content changed.
 * The size hints, heightForWidth and paintEvent share one geometry: label width, 16 pixels, the
 * symbol and 5 pixels before the text. When the row is too narrow, the text wraps under the first
 * line.
 */
#include "UI/Settings/RenderingStatus.h"

#include "UI/Assistant/AssistantSymbols.h"

#include <QPainter>

namespace ovix {

namespace {

constexpr int kStatusGap = 5;
constexpr int kStatusLabelGap = 16;
// Above and below the text, together.
constexpr int kStatusPadding = 4;

const QString kStatusWarningSymbol = QStringLiteral("exclamationmark.triangle");
const QString kStatusCPUSymbol = QStringLiteral("cpu");

} // namespace

RenderingStatusContent renderingStatusContent(const std::optional<RenderingOutcome> &outcome,
                                              TerminalRendering preference)
{
    using Tone = RenderingStatusContent::Tone;
    // No outcome yet means no terminal has opened, shown in the neutral tone with the cpu symbol.
    if (!outcome)
        return {QStringLiteral("Ainda sem terminal aberto"), kStatusCPUSymbol, Tone::secondary};
    const QString text = outcome->summary();
    switch (outcome->kind) {
    case RenderingOutcome::Kind::metal: return {text, QStringLiteral("bolt.fill"), Tone::secondary};
    // Falling back to the CPU warns only when metal was asked for explicitly; under any other
    // preference it is shown as plain CPU rendering.
    case RenderingOutcome::Kind::cpuFallback:
        if (preference == TerminalRendering::metal)
            return {text, kStatusWarningSymbol, Tone::warning};
        return {text, kStatusCPUSymbol, Tone::secondary};
    case RenderingOutcome::Kind::metalKept: return {text, kStatusWarningSymbol, Tone::warning};
    case RenderingOutcome::Kind::cpu: return {text, kStatusCPUSymbol, Tone::secondary};
    }
    // Every kind returns above, so reaching this point is treated as impossible.
    Q_UNREACHABLE();
}

RenderingStatus::RenderingStatus(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask for a taller row once the text wraps at a narrower width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    set(std::nullopt, TerminalRendering::automatic);
}

void RenderingStatus::set(const std::optional<RenderingOutcome> &outcome, TerminalRendering preference)
{
    RenderingStatusContent next = renderingStatusContent(outcome, preference);
    // Set before the equality check, so the accessible name is renewed on every call even when the
    // content did not change.
    setAccessibleName(kLabel + QStringLiteral(": ") + next.text);
    if (next == m_content)
        return;
    m_content = std::move(next);
    updateGeometry();
    update();
}

QColor RenderingStatus::toneColor() const
{
    // Warnings use orange. Everything else uses the placeholder text colour of the Active group,
    // or of the Disabled group while the widget is disabled.
    if (m_content.tone == RenderingStatusContent::Tone::warning)
        return orange();
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText);
}

int RenderingStatus::textLeft() const
{
    // Where the text starts when it wraps: the label's width, the 16-pixel gap, the symbol and the
    // 5-pixel gap. For example, a 60-pixel label and a 14-pixel symbol give 95.
    return fontMetrics().horizontalAdvance(kLabel) + kStatusLabelGap + kSymbolSide + kStatusGap;
}

int RenderingStatus::lineHeight() const
{
    return std::max(fontMetrics().height(), kSymbolSide);
}

QRect RenderingStatus::wrappedText(int width) const
{
    const int available = std::max(1, width - textLeft());
    // A height of 1<<20 leaves the wrap effectively unbounded, so the returned rect carries the
    // full wrapped height. The available width never drops below 1.
    return fontMetrics().boundingRect(QRect(0, 0, available, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap,
                                      m_content.text);
}

QSize RenderingStatus::sizeHint() const
{
    // The preferred size keeps everything on one line, without wrapping.
    const int width = textLeft() + fontMetrics().horizontalAdvance(m_content.text);
    return {width, lineHeight() + kStatusPadding};
}

QSize RenderingStatus::minimumSizeHint() const
{
    // At its narrowest the row still leaves room for about eight average characters after the
    // label and symbol.
    return {textLeft() + fontMetrics().averageCharWidth() * 8, lineHeight() + kStatusPadding};
}

bool RenderingStatus::hasHeightForWidth() const
{
    return true;
}

int RenderingStatus::heightForWidth(int width) const
{
    // Never shorter than one line plus the padding, even when the text is short.
    return std::max(lineHeight(), wrappedText(width).height()) + kStatusPadding;
}

void RenderingStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int top = kStatusPadding / 2;
    const QRect firstLine(0, top, width(), lineHeight());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kLabel);

    // The content sits at the trailing edge, as a labelled row's value; a
    // text too long for the row wraps under its first line instead.
    const QColor color = toneColor();
    const int textWidth = metrics.horizontalAdvance(m_content.text);
    // When the text fits it is right-aligned; otherwise it starts at textLeft and wraps. Either
    // way the symbol sits just before its first line.
    const bool fits = textWidth <= width() - textLeft();
    const int left = fits ? width() - textWidth : textLeft();
    const QRectF symbolBox(left - kStatusGap - kSymbolSide, firstLine.top() + (lineHeight() - kSymbolSide) / 2.0,
                           kSymbolSide, kSymbolSide);
    paintAssistantSymbol(painter, m_content.symbol, symbolBox, color);
    painter.setPen(color);
    if (fits) {
        painter.drawText(QRect(left, firstLine.top(), textWidth, lineHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_content.text);
        return;
    }
    // Lines of the font's height, the first one centred as the label is.
    const int lead = (lineHeight() - metrics.height()) / 2;
    painter.drawText(QRect(left, firstLine.top() + lead, width() - left, height() - firstLine.top() - lead),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_content.text);
}

} // namespace ovix
