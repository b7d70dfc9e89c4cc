#pragma once

namespace ovix {

// Where a tab's assistant panel goes: a column of its own beside the
// terminal where the window is wide enough, otherwise over the terminal's
// trailing edge. Widths in logical pixels. A pure value.
struct AssistantPanelLayout {
    enum class Kind { docked, overlay };

    static constexpr double kTerminalKeeps = 520; // beside a docked panel
    static constexpr double kMinimumWidth = 320;
    static constexpr double kMaximumWidth = 640;
    static constexpr double kDefaultWidth = 420;
    static constexpr double kOverlayMargin = 48; // left to the terminal by an overlaid panel

    Kind kind = Kind::docked;
    double width = kDefaultWidth;

    // `available`: the width of the tab's content; `preferred`: the user's
    // width (a non-finite one counts as the default). An overlaid panel may
    // be narrower than the minimum, down to nothing.
    static AssistantPanelLayout place(double available, double preferred);
    // The widest the panel may be laid out at for that content width: the
    // limit a drag or a step of the resize handle works within.
    static double widthLimit(double available);

    friend bool operator==(const AssistantPanelLayout &, const AssistantPanelLayout &) = default;
};

} // namespace ovix
