/*
 * Checks how scrollbars are drawn over scroll areas. knobForLuminance and knobFor pick the knob
 * shade from a background luminance or a theme colour, light up to a threshold and dark from it
 * on. keeper(area) hands out one OverlayScrollerKeeper per area; apply sets the frame and the
 * bar's style sheet, a scroll shows the knob until kShowTime passes on the installed clock, and a
 * later change of style sheet, frame or palette makes the keeper apply its look again.
 * applyOverlayScrollers starts from a content widget and acts only when that widget sits inside a
 * scroll area.
 */
#include "UI/Composer/OverlayScrollers.h"

#include "Support/Clock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(OverlayScrollers, KnobShadeFollowsTheBackground)
{
    struct Case {
        const char *name;
        double luminance;
        ScrollerKnob knob;
    };
    // 0.178 and 0.179 bracket the threshold, so the boundary value itself takes the dark knob.
    const Case byLuminance[] = {
        {"black", 0.0, ScrollerKnob::light},
        {"just below", 0.178, ScrollerKnob::light},
        {"at the threshold", 0.179, ScrollerKnob::dark},
        {"white", 1.0, ScrollerKnob::dark},
    };
    for (const Case &c : byLuminance) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayScrollerKeeper::knobForLuminance(c.luminance), c.knob);
    }
    struct ColorCase {
        const char *hex;
        ScrollerKnob knob;
    };
    // #757575 lies just below the threshold, #767676 just above.
    const ColorCase byColor[] = {
        {"#000000", ScrollerKnob::light}, {"#1e1e2e", ScrollerKnob::light}, {"#757575", ScrollerKnob::light},
        {"#767676", ScrollerKnob::dark},  {"#fafafa", ScrollerKnob::dark},
    };
    // Each hex must parse, since fromHex's result is dereferenced at once; the grey pair checks
    // the same boundary through a colour rather than a raw luminance.
    for (const ColorCase &c : byColor) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(OverlayScrollerKeeper::knobFor(*ThemeColor::fromHex(QString::fromLatin1(c.hex))), c.knob);
    }
}

// One keeper per area; the look is thin bars on a transparent groove without
// a frame, the knob showing only for a while after a scroll, and it comes back
// after another palette or style took over.
TEST(OverlayScrollers, KeeperAppliesAndKeepsTheLook)
{
    ManualClock clock;
    // The manual clock is installed before anything scrolls, so the knob's show time runs out only
    // when the test calls advance; it is removed again at the end.
    Clock::install(&clock);
    QPlainTextEdit area;
    // 200 line feeds in a 120-pixel-tall area give the vertical bar a range, so setting its value
    // is a real scroll.
    area.setPlainText(QString(200, QLatin1Char('\n')));
    area.resize(300, 120);
    area.show();

    OverlayScrollerKeeper &keeper = OverlayScrollerKeeper::keeper(area);
    // A second lookup returns the same address, which shows that the keeper is kept per area
    // rather than built on each call.
    EXPECT_EQ(&OverlayScrollerKeeper::keeper(area), &keeper);
    keeper.apply(ScrollerKnob::light);
    EXPECT_EQ(area.frameShape(), QFrame::NoFrame);
    QScrollBar *bar = area.verticalScrollBar();
    EXPECT_EQ(bar->styleSheet(), OverlayScrollerKeeper::styleSheet(ScrollerKnob::light, false));
    EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("background: transparent")));
    EXPECT_FALSE(keeper.isKnobShown());

    // Moving the bar counts as a scroll: the knob shows and the bar switches to the shown variant
    // of the style sheet.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(keeper.isKnobShown());
    EXPECT_EQ(bar->styleSheet(), OverlayScrollerKeeper::styleSheet(ScrollerKnob::light, true));
    // Advancing by exactly kShowTime is enough to hide the knob again.
    clock.advance(OverlayScrollerKeeper::kShowTime);
    EXPECT_FALSE(keeper.isKnobShown());
    EXPECT_EQ(bar->styleSheet(), OverlayScrollerKeeper::styleSheet(ScrollerKnob::light, false));

    // Another palette or frame took over; the look comes back.
    bar->setStyleSheet(QString());
    area.setFrameShape(QFrame::Box);
    QPalette palette = area.palette();
    palette.setColor(QPalette::Base, Qt::darkBlue);
    area.setPalette(palette);
    // The keeper applies its look again only after these changes have gone through the event loop,
    // so the test polls instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return !bar->styleSheet().isEmpty(); }));
    // The expected sheet follows whatever knob state the keeper reports now, because the wait may
    // or may not have outlasted the show time.
    EXPECT_EQ(bar->styleSheet(), OverlayScrollerKeeper::styleSheet(ScrollerKnob::light, keeper.isKnobShown()));
    EXPECT_EQ(area.frameShape(), QFrame::NoFrame);
    Clock::install(nullptr);
}

TEST(OverlayScrollers, ApplyFindsTheEnclosingScrollArea)
{
    const ThemeTokens &tokens = ThemeTokens::fallback();
    const ScrollerKnob expected = OverlayScrollerKeeper::knobFor(tokens.background);

    QScrollArea area;
    auto *content = new QLabel(QStringLiteral("conteúdo"));
    area.setWidget(content);
    // The label is the area's widget, so the keeper must be found by going up from the content to
    // the QScrollArea.
    applyOverlayScrollers(content, tokens);
    EXPECT_EQ(OverlayScrollerKeeper::keeper(area).knob(), expected);

    QLabel outside(QStringLiteral("solto"));
    applyOverlayScrollers(&outside, tokens);
    // A widget outside any scroll area gets no keeper child at all.
    EXPECT_TRUE(outside.findChildren<OverlayScrollerKeeper *>().isEmpty()) << "no scroll area, no change";
}

} // namespace
