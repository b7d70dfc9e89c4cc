#include "Terminal/PTYWindowSize.h"

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

constexpr std::int64_t kMaximum = 65535;

std::uint16_t cellCount(int value)
{
    return std::uint16_t(value <= 0 ? 1 : std::min<std::int64_t>(value, kMaximum));
}

std::uint16_t pixels(std::uint16_t cells, int cellPixels, double scale)
{
    // Rounded once for the whole row or column, so a fractional ratio does
    // not lose a pixel per cell; clamped as a double, which holds any product.
    const double total = std::round(double(cells) * double(cellPixels) * scale);
    return std::uint16_t(std::clamp(total, 0.0, double(kMaximum)));
}

} // namespace

PTYWindowSize PTYWindowSize::clamped(int cols, int rows, std::optional<QSize> cellPixels, double scale)
{
    PTYWindowSize size;
    size.cols = cellCount(cols);
    size.rows = cellCount(rows);
    if (cellPixels && cellPixels->width() > 0 && cellPixels->height() > 0 && scale > 0) {
        size.xpixel = pixels(size.cols, cellPixels->width(), scale);
        size.ypixel = pixels(size.rows, cellPixels->height(), scale);
    } else {
        size.xpixel = 0;
        size.ypixel = 0;
    }
    return size;
}

} // namespace ovix
