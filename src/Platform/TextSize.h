#pragma once

#include <QFont>

// Every text size in OVIX is in logical pixels, as the design gives them:
// proportions then hold on any screen, whatever DPI the desktop reports for
// fonts, and high-DPI screens scale pixels like everything else.
namespace ovix::TextSize {

// The size of text that sets none of its own (the application's font).
inline constexpr int kBody = 13;

// `font` at `pixels` (rounded; fonts take whole pixel sizes).
QFont sized(QFont font, qreal pixels);
// The same in `weight`.
QFont sized(QFont font, qreal pixels, QFont::Weight weight);
// `font`'s size in logical pixels, whichever unit it was set in.
qreal of(const QFont &font);
// `font` at `factor` times its size.
QFont scaled(const QFont &font, qreal factor);
// The system's monospaced font at `pixels`, in its normal weight.
QFont monospaced(qreal pixels);

} // namespace ovix::TextSize
