/*
 * Builds fonts sized in whole logical pixels. sized rounds and floors the size at 1, so 0.4 gives
 * 1 and 12.6 gives 13. of reads a size back, through QFontInfo for fonts set in points. scaled and
 * monospaced build on both.
 */
#include "Platform/TextSize.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace ovix::TextSize {

QFont sized(QFont font, qreal pixels)
{
    font.setPixelSize(std::max(1, qRound(pixels)));
    return font;
}

QFont sized(QFont font, qreal pixels, QFont::Weight weight)
{
    font.setWeight(weight);
    return sized(font, pixels);
}

qreal of(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Set in points: what it resolves to on the primary screen.
    return QFontInfo(font).pixelSize();
}

QFont scaled(const QFont &font, qreal factor)
{
    return sized(font, of(font) * factor);
}

QFont monospaced(qreal pixels)
{
    QFont font = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace ovix::TextSize
