#pragma once

#include "Theme/ThemeColor.h"
#include "Theme/ThemeTokens.h"
#include "Workspace/LabelColor.h"

#include <optional>

namespace ovix {

// The colours that window and tab labels are drawn in, derived from the
// window's theme roles. A plain value, usable from any thread.
struct LabelPalette {
    ThemeTokens tokens;

    // `base` moved `percent` hundredths of the way toward `target`, each
    // channel round(base + (target − base) × weight) with halves away from
    // zero. Whole hundredths keep the halves exact.
    static ThemeColor mix(const ThemeColor &base, const ThemeColor &target, int percent);

    // The label colour for this theme's appearance.
    ThemeColor swatch(LabelColor color) const;
    // The fill of a coloured tab chip.
    ThemeColor chipFill(LabelColor color, bool selected) const;
    // The capsule behind a coloured window name, and the name's colour on it.
    ThemeColor titleChipFill(LabelColor color) const;
    ThemeColor titleChipText(LabelColor color) const;
    // Small marks on the window's chrome: the tab strip's top stripe and the
    // dot before an unnamed window's host.
    ThemeColor mark(LabelColor color) const;
    // The window toolbar: chrome, tinted by the window's colour when it has one.
    ThemeColor toolbar(const std::optional<LabelColor> &color) const;
};

} // namespace ovix
