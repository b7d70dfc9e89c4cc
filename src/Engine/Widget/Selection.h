#pragma once

#include "Engine/Emulator.h"
#include "Engine/Widget/LineText.h"

#include <cstdint>

namespace ovix::engine {

enum class SelectionMode : std::uint8_t {
    Cell, // drag: from cell to cell
    Word, // double click
    Line, // triple click
};

// A selection as the user made it, in scroll-invariant positions, so it
// stays on its text while output scrolls. `head` follows the pointer.
struct Selection {
    TextPos anchor;
    TextPos head;
    SelectionMode mode = SelectionMode::Cell;
    friend bool operator==(const Selection &, const Selection &) = default;
};

// The cells the selection covers: both ends inclusive for cells, widened to
// whole wide characters, whole words or whole (wrapped) lines.
TextRange selectionRange(const ScreenReader &screen, const Selection &selection);

} // namespace ovix::engine
