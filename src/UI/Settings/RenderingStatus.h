#pragma once

#include "Terminal/RenderingPreferences.h"

#include <QWidget>

#include <optional>

namespace ovix {

// What the status row says about the renderer the open terminals use.
struct RenderingStatusContent {
    enum class Tone { secondary, warning };

    QString text;
    QString symbol; // a name of the shared symbol set
    Tone tone = Tone::secondary;

    friend bool operator==(const RenderingStatusContent &, const RenderingStatusContent &) = default;
};

// The warning shows only where the outcome goes against an explicit choice:
// the CPU drawing while the GPU was chosen, or the GPU kept while the CPU
// was chosen. An automatic choice that ended on the CPU is a plain status.
RenderingStatusContent renderingStatusContent(const std::optional<RenderingOutcome> &outcome,
                                              TerminalRendering preference);

// The row "Em uso" with the symbol and the text in one colour: the secondary
// text colour, or orange for a warning. Painted whole, so a screen reader
// meets one element reading "Em uso: " and the text. A text longer than the
// row wraps onto more lines. Main thread.
class RenderingStatus final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kLabel = QStringLiteral("Em uso");
    static constexpr int kSymbolSide = 13;

    explicit RenderingStatus(QWidget *parent = nullptr);

    void set(const std::optional<RenderingOutcome> &outcome, TerminalRendering preference);
    const RenderingStatusContent &content() const { return m_content; }
    // The colour of the symbol and the text now.
    QColor toneColor() const;
    static QColor orange() { return QColor(0xff, 0x95, 0x00); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the text starts: after the label, the gap and the symbol.
    int textLeft() const;
    int lineHeight() const;
    // The text wrapped for a row `width` wide.
    QRect wrappedText(int width) const;

    RenderingStatusContent m_content;
};

} // namespace ovix
