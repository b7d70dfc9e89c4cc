#pragma once

#include "Engine/LocalProcess.h"

#include <QSize>

#include <cstdint>
#include <optional>

namespace ovix {

// The size given to a tab's pseudo-terminal, in cells and in pixels.
struct PTYWindowSize {
    std::uint16_t cols = 80;
    std::uint16_t rows = 24;
    std::uint16_t xpixel = 0;
    std::uint16_t ypixel = 0;

    // From the view's grid, which may momentarily be empty or huge while a
    // window is laid out: cells are kept within 1...65535, and the pixel
    // fields are 0 unless the cell size is known and positive. `scale` turns
    // the cell size (logical pixels) into the device pixels a program that
    // draws images measures with: the window's device pixel ratio.
    static PTYWindowSize clamped(int cols, int rows, std::optional<QSize> cellPixels = std::nullopt,
                                 double scale = 1.0);

    engine::WindowSize toEngine() const { return {rows, cols, xpixel, ypixel}; }
    static PTYWindowSize fromEngine(const engine::WindowSize &size)
    {
        return {size.cols, size.rows, size.xpixel, size.ypixel};
    }

    friend bool operator==(const PTYWindowSize &, const PTYWindowSize &) = default;
};

// The last size the pseudo-terminal accepted, so a resize that changes
// nothing is not sent again.
struct PTYWindowSizeTracker {
    std::optional<PTYWindowSize> current;

    friend bool operator==(const PTYWindowSizeTracker &, const PTYWindowSizeTracker &) = default;
};

} // namespace ovix
