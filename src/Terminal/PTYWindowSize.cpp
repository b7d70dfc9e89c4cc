#include "Terminal/PTYWindowSize.h"

#include <algorithm>

namespace ovix {

namespace {

constexpr std::int64_t kMaximum = 65535;

std::uint16_t cellCount(int value)
{
    return std::uint16_t(value <= 0 ? 1 : std::min<std::int64_t>(value, kMaximum));
}

std::uint16_t pixels(std::uint16_t cells, int cellPixels)
{
    // 64 bits: 65535 cells of a cell as wide as an int cannot overflow.
    return std::uint16_t(std::clamp<std::int64_t>(std::int64_t(cells) * cellPixels, 0, kMaximum));
}

} // namespace

PTYWindowSize PTYWindowSize::clamped(int cols, int rows, std::optional<QSize> cellPixels)
{
    PTYWindowSize size;
    size.cols = cellCount(cols);
    size.rows = cellCount(rows);
    if (cellPixels && cellPixels->width() > 0 && cellPixels->height() > 0) {
        size.xpixel = pixels(size.cols, cellPixels->width());
        size.ypixel = pixels(size.rows, cellPixels->height());
    } else {
        size.xpixel = 0;
        size.ypixel = 0;
    }
    return size;
}

} // namespace ovix
