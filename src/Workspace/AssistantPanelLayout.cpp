/*
 * Chooses between a docked and an overlaid assistant panel from the content width, and bounds the
 * panel's width for each case.
 */
#include "Workspace/AssistantPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

bool docksBeside(double available)
{
    // Docks only when at least 840 pixels are available (520 kept plus the 320 minimum).
    return available - AssistantPanelLayout::kTerminalKeeps >= AssistantPanelLayout::kMinimumWidth;
}

} // namespace

AssistantPanelLayout AssistantPanelLayout::place(double available, double preferred)
{
    const double usable = std::isfinite(preferred) ? std::clamp(preferred, kMinimumWidth, kMaximumWidth)
                                                   : kDefaultWidth;
    const Kind kind = docksBeside(available) ? Kind::docked : Kind::overlay;
    // Example: available 900 docks with a limit of min(380, 640) = 380, so a preferred 500 becomes
    // 380.
    return {kind, std::min(widthLimit(available), usable)};
}

double AssistantPanelLayout::widthLimit(double available)
{
    if (docksBeside(available))
        return std::min(available - kTerminalKeeps, kMaximumWidth);
    // Overlay example: available 600 gives 552; available 30 gives 0.
    return std::min(std::max(available - kOverlayMargin, 0.0), kMaximumWidth);
}

} // namespace ovix
