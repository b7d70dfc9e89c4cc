#pragma once

#include "Support/DelayedTask.h"
#include "Theme/ThemeColor.h"
#include "Theme/ThemeTokens.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

namespace ovix {

// The shade of a scroll bar's knob: the style's own, or one that shows on a
// dark or on a light background.
enum class ScrollerKnob : std::uint8_t { automatic, dark, light };

// Keeps one scroll area in the overlay-scroller look of the interface: thin
// scroll bars on a transparent groove whose knob shows only while the content
// scrolls or the pointer is over it, no frame, and a knob shade that suits
// the theme's background. Reapplied whenever the area or its bars get another
// style or palette. Main thread only; a child of its scroll area, so it lives
// as long as the area.
class OverlayScrollerKeeper final : public QObject
{
    Q_OBJECT

public:
    // The scroll bar's thickness and how long the knob stays after the last
    // scroll or hover.
    static constexpr int kThickness = 8;
    static constexpr std::chrono::milliseconds kShowTime{1000};

    // The keeper of `area`, made the first time.
    static OverlayScrollerKeeper &keeper(QAbstractScrollArea &area);

    // Stores the knob shade and applies the look.
    void apply(ScrollerKnob knob);
    ScrollerKnob knob() const { return m_knob; }
    // Whether the knob shows now.
    bool isKnobShown() const { return m_shown; }

    // The light knob below a background luminance of 0.179, else the dark one.
    static ScrollerKnob knobForLuminance(double relativeLuminance);
    static ScrollerKnob knobFor(const ThemeColor &background)
    {
        return knobForLuminance(background.relativeLuminance());
    }
    // The style sheet of one bar with the given knob, shown or hidden.
    static QString styleSheet(ScrollerKnob knob, bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayScrollerKeeper(QAbstractScrollArea &area);

    void reapply();
    void watch(QScrollBar *bar);
    void showKnob();
    void setShown(bool shown);

    QPointer<QAbstractScrollArea> m_area;
    ScrollerKnob m_knob = ScrollerKnob::automatic;
    bool m_shown = false;
    bool m_reapplyPosted = false;
    DelayedTask m_hide{this};
};

// Gives the scroll area that is `widget`, or that shows it, the overlay
// scrollers with the knob for `tokens`; nothing when there is none.
void applyOverlayScrollers(QWidget *widget, const ThemeTokens &tokens);

} // namespace ovix
