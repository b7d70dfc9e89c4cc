/*
 * Tests the composer's bottom-bar swap between the typing and program layers at two levels.
 * ComposerTransitionModel is driven through tables of steps, each checked for what is shown, the
 * held height, the generation and whether a swap is running. The ComposerTransition widget is
 * shown for real with fixed-height coloured bars, and its animation is driven by setting its
 * current time. The tests show that only the latest generation's finish releases a hold, that a
 * hold follows the incoming layer, and what frames, opacities, pixels and size hints look like
 * mid-swap and at the end.
 */
#include "UI/Composer/ComposerTransition.h"

#include "UI/ThemeScope.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <QVariantAnimation>

#include <cmath>
#include <functional>
#include <optional>

using namespace ovix;
using namespace ovix::test;

namespace {

constexpr BottomBarLayer kTyping = BottomBarLayer::typing;
constexpr BottomBarLayer kProgram = BottomBarLayer::program;

// One step of the model and what it leaves.
struct ModelStep {
    const char *name;
    std::function<bool(ComposerTransitionModel &)> act; // its result, where it has one
    bool result;
    BottomBarLayer shown;
    // An empty optional means the model holds no height.
    std::optional<double> held;
    // Expected generation: begin to a different layer and sync to a different layer each add one;
    // begin to the layer already drawn adds nothing.
    int generation;
    bool swapping;
};

// Every step acts on the same model, so each row's expectations build on all rows before it; act
// runs before the state is read.
void runSteps(ComposerTransitionModel &model, std::initializer_list<ModelStep> steps)
{
    for (const ModelStep &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.act(model), step.result);
        EXPECT_EQ(model.shown(), step.shown);
        EXPECT_EQ(model.heldHeight(), step.held);
        EXPECT_EQ(model.generation(), step.generation);
        EXPECT_EQ(model.isSwapping(), step.swapping);
    }
}

// Model calls that return nothing are wrapped to return false, so rows using these helpers must
// expect a false result.
auto measuredStep(double height, BottomBarLayer layer)
{
    return [=](ComposerTransitionModel &m) {
        m.measured(height, layer);
        return false;
    };
}
auto holdStep(BottomBarLayer layer)
{
    return [=](ComposerTransitionModel &m) {
        m.hold(layer);
        return false;
    };
}
auto beginStep(BottomBarLayer layer)
{
    return [=](ComposerTransitionModel &m) { return m.begin(layer); };
}
auto finishStep(int generation)
{
    return [=](ComposerTransitionModel &m) { return m.finish(generation); };
}
auto syncStep(BottomBarLayer layer)
{
    return [=](ComposerTransitionModel &m) {
        m.sync(layer);
        return false;
    };
}

// Back and forth quickly: only the last swap's completion releases the hold.
TEST(ComposerTransitionModel, StaleCompletionsAreIgnored)
{
    // Trace: hold(program) holds the measured 28; begin makes generation 1; hold(typing) switches
    // the hold to 64; begin back makes generation 2; finish(1) does not match 2 and changes
    // nothing; finish(2) clears the hold; a repeat finds no swap and returns false.
    ComposerTransitionModel model(kTyping);
    runSteps(model, {
                        {"typing measured", measuredStep(64, kTyping), false, kTyping, {}, 0, false},
                        {"program measured", measuredStep(28, kProgram), false, kTyping, {}, 0, false},
                        {"hold for program", holdStep(kProgram), false, kTyping, 28, 0, false},
                        {"swap to program", beginStep(kProgram), true, kProgram, 28, 1, true},
                        {"hold for typing", holdStep(kTyping), false, kProgram, 64, 1, true},
                        {"swap back", beginStep(kTyping), true, kTyping, 64, 2, true},
                        {"first completion is stale", finishStep(1), false, kTyping, 64, 2, true},
                        {"the last one releases", finishStep(2), true, kTyping, {}, 2, false},
                        {"a late repeat does nothing", finishStep(2), false, kTyping, {}, 2, false},
                    });
}

TEST(ComposerTransitionModel, HoldsFollowTheIncomingLayer)
{
    ComposerTransitionModel model(kTyping);
    // A hold without a measurement holds nothing. Mid-swap, only the incoming layer's measurement
    // becomes the hold. finish(1) keeps the hold of 70 because it was taken for the other layer.
    // sync to a different layer drops the hold and adds a generation without swapping.
    runSteps(model, {
                        {"never measured: no hold", holdStep(kProgram), false, kTyping, {}, 0, false},
                        {"swap starts", beginStep(kProgram), true, kProgram, {}, 1, true},
                        {"its height arrives", measuredStep(30, kProgram), false, kProgram, 30, 1, true},
                        {"the outgoing layer's does not hold", measuredStep(70, kTyping), false, kProgram, 30, 1, true},
                        {"a newer hold for the other layer", holdStep(kTyping), false, kProgram, 70, 1, true},
                        {"the swap ends, the newer hold stays", finishStep(1), true, kProgram, 70, 1, false},
                        {"the drawn layer again drops the hold", beginStep(kProgram), false, kProgram, {}, 1, false},
                        {"settled: a measurement holds nothing", measuredStep(32, kProgram), false, kProgram, {}, 1,
                         false},
                        {"sync to what is drawn changes nothing", syncStep(kProgram), false, kProgram, {}, 1, false},
                        {"hold, then sync", holdStep(kTyping), false, kProgram, 70, 1, false},
                        {"sync drops the hold and moves on", syncStep(kTyping), false, kTyping, {}, 2, false},
                    });
}

// Equal minimum and maximum pin the height exactly. Background is painted only when the fill has
// some alpha, so the default transparent bar draws nothing of its own.
QWidget *fixedBar(int height, QColor fill = Qt::transparent)
{
    auto *widget = new QWidget;
    widget->setMinimumHeight(height);
    widget->setMaximumHeight(height);
    if (fill.alpha() > 0) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, fill);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    return widget;
}

// One channel of `over` drawn at `opacity` on `under`.
int blend(int under, int over, double opacity)
{
    // Example: under 100, over 200, opacity 0.25 gives 100 × 0.75 + 200 × 0.25 = 125.
    return int(std::lround(under * (1 - opacity) + over * opacity));
}

struct MotionCase {
    bool reduced;
    // Expected animation duration in milliseconds.
    int duration;
    // Whether the frames sit below their resting place mid-swap; with reduced motion the layers
    // only fade.
    bool slides;
};

// A real swap in a shown container, driven to its end through the animation
// itself, with and without reduced motion.
TEST(ComposerTransitionView, SwapHoldsTheBarAndReleasesItAtTheEnd)
{
    // The spring settles (within a thousandth) in about 0.3 s.
    for (const MotionCase motion : {MotionCase{false, 294, true}, MotionCase{true, 150, false}}) {
        SCOPED_TRACE(motion.reduced ? "reduced motion" : "spring");
        const QColor typingColour(200, 40, 40);
        const QColor programColour(40, 40, 200);
        QWidget *typingBar = fixedBar(64, typingColour);
        QWidget *programBar = fixedBar(28, programColour);
        ComposerTransition transition(kTyping, typingBar, programBar);
        // Captures the loop variable by reference, which is valid because the transition is
        // destroyed within the same iteration.
        transition.reduceMotion = [&] { return motion.reduced; };
        transition.resize(400, 64);
        transition.show();
        EXPECT_EQ(transition.sizeHint().height(), 64);
        EXPECT_TRUE(typingBar->isVisible());
        EXPECT_FALSE(programBar->isVisible());

        // The hold is applied synchronously, but the swap begins later, so the model still shows
        // typing until waitUntil sees an animation.
        transition.setLayer(kProgram);
        EXPECT_EQ(transition.model().heldHeight(), 28.0) << "held at once, before anything moves";
        EXPECT_EQ(transition.model().shown(), kTyping);
        ASSERT_TRUE(waitUntil([&] { return transition.animation() != nullptr; }));
        QVariantAnimation *animation = transition.animation();
        EXPECT_EQ(animation->duration(), motion.duration);
        EXPECT_EQ(transition.model().shown(), kProgram);
        EXPECT_TRUE(typingBar->isVisible() && programBar->isVisible()) << "both drawn while swapping";

        // Resizing to 28 mimics a layout that follows the held height. A quarter of the duration
        // is 73 ms for the spring and 37 ms reduced, by integer division.
        transition.resize(400, 28);
        animation->setCurrentTime(motion.duration / 4);
        const auto incoming = transition.frame(kProgram);
        const auto outgoing = transition.frame(kTyping);
        ASSERT_TRUE(incoming && outgoing) << "both drawn while swapping";
        // A frame's resting y is the container height minus the bar height; sliding frames start
        // lower than that.
        EXPECT_EQ(incoming->rect.y() > transition.height() - programBar->height(), motion.slides);
        EXPECT_EQ(outgoing->rect.y() > transition.height() - typingBar->height(), motion.slides);
        EXPECT_GT(incoming->opacity, 0);
        EXPECT_LT(incoming->opacity, 1);
        EXPECT_DOUBLE_EQ(outgoing->opacity, 1 - incoming->opacity) << "both fade";
        // The live widget stays put; only the frames it draws move and fade.
        EXPECT_EQ(programBar->geometry(), QRect(0, 0, 400, 28)) << "the live layer rests in place";
        // What the window shows at the bar's last row: both pictures over the
        // background, the incoming one on top.
        const QColor background = toQColor(ThemeTokens::fallback().background);
        // Row 27 is the last row of the 28-high container, where both bars cover the pixel.
        // Expected colour: typing over the background, then program over that. Tolerance 3 absorbs
        // rounding.
        const QColor drawn = transition.grab().toImage().pixelColor(200, 27);
        const auto expected = [&](int under, int typing, int program) {
            return blend(blend(under, typing, outgoing->opacity), program, incoming->opacity);
        };
        EXPECT_NEAR(drawn.red(), expected(background.red(), typingColour.red(), programColour.red()), 3);
        EXPECT_NEAR(drawn.blue(), expected(background.blue(), typingColour.blue(), programColour.blue()), 3);

        // Reaching the full duration ends the animation, which releases the hold, hides the
        // outgoing bar and drops the animation.
        animation->setCurrentTime(motion.duration);
        EXPECT_EQ(transition.animation(), nullptr);
        EXPECT_FALSE(transition.model().heldHeight().has_value());
        EXPECT_FALSE(transition.model().isSwapping());
        EXPECT_FALSE(typingBar->isVisible());
        EXPECT_EQ(programBar->geometry(), QRect(0, 0, 400, 28));
        EXPECT_FALSE(transition.frame(kTyping).has_value());
        EXPECT_EQ(transition.frame(kProgram)->opacity, 1);
        EXPECT_EQ(transition.sizeHint().height(), 28);
    }
}

// A change reversed before its swap began never animates and leaves the bar
// settled on the layer it showed.
TEST(ComposerTransitionView, AReversedChangeNeverAnimates)
{
    // Both changes happen before the event loop runs. The second change only moves the hold to
    // typing's 64, and no swap is ever begun.
    ComposerTransition transition(kTyping, fixedBar(64), fixedBar(28));
    transition.reduceMotion = [] { return false; };
    transition.show();
    int generations = 0;
    QObject::connect(&transition.model(), &ComposerTransitionModel::generationChanged, [&] { ++generations; });
    transition.setLayer(kProgram);
    transition.setLayer(kTyping);
    EXPECT_EQ(transition.model().heldHeight(), 64.0);
    QCoreApplication::processEvents();
    // Two passes give any queued begin a chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(transition.animation(), nullptr);
    EXPECT_EQ(transition.model().shown(), kTyping);
    EXPECT_FALSE(transition.model().heldHeight().has_value());
    // No generationChanged signal means the model never counted a swap.
    EXPECT_EQ(generations, 0);
}

} // namespace
