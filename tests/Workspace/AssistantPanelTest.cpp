#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/AssistantPanelSizing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

TEST(AssistantPanelPolicy, EveryActionOnEveryState)
{
    // One row per (shown, targetsAssistant, assistantWithoutPanel); one result
    // per action in the order of allCases, as {shown, targetsAssistant}.
    struct Row {
        bool shown;
        bool targets;
        bool withoutPanel;
        AssistantPanelState results[5];
    };
    const Row rows[] = {
        {false, false, false, {{1, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 1}}},
        {false, false, true, {{1, 1}, {1, 0}, {0, 1}, {0, 0}, {0, 1}}},
        {false, true, false, {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}},
        {false, true, true, {{1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 1}}},
        {true, false, false, {{0, 0}, {0, 0}, {1, 1}, {1, 0}, {1, 1}}},
        {true, false, true, {{0, 0}, {0, 0}, {1, 1}, {1, 0}, {1, 1}}},
        {true, true, false, {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}},
        {true, true, true, {{0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}}},
    };
    const auto actions = allCases<AssistantPanelAction>();
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0], AssistantPanelAction::toggle);
    EXPECT_EQ(actions[4], AssistantPanelAction::chooseAssistant);
    for (const Row &row : rows) {
        for (std::size_t i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "state " << row.shown << row.targets << row.withoutPanel
                                            << ", action " << i);
            const AssistantPanelState result =
                AssistantPanelPolicy::apply(actions[i], {row.shown, row.targets}, row.withoutPanel);
            EXPECT_EQ(result.shown, row.results[i].shown);
            EXPECT_EQ(result.targetsAssistant, row.results[i].targetsAssistant);
        }
    }
}

TEST(AssistantPanelLayout, PlacementByAvailableWidth)
{
    using Kind = AssistantPanelLayout::Kind;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double available;
        double preferred;
        AssistantPanelLayout layout;
        double limit;
    };
    const Case cases[] = {
        {840, 420, {Kind::docked, 320}, 320},
        {839, 420, {Kind::overlay, 420}, 640},
        {1400, 700, {Kind::docked, 640}, 640},
        {1000, 500, {Kind::docked, 480}, 480},
        {1000, kNaN, {Kind::docked, 420}, 480},
        {1000, kInfinity, {Kind::docked, 420}, 480},
        {1000, 100, {Kind::docked, 320}, 480},
        {300, 420, {Kind::overlay, 252}, 252},
        {20, 420, {Kind::overlay, 0}, 0},
        {500, 300, {Kind::overlay, 320}, 452},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.available << " / " << c.preferred);
        const AssistantPanelLayout layout = AssistantPanelLayout::place(c.available, c.preferred);
        EXPECT_EQ(layout.kind, c.layout.kind);
        EXPECT_EQ(layout.width, c.layout.width);
        EXPECT_EQ(AssistantPanelLayout::widthLimit(c.available), c.limit);
    }
}

// Counts the sizing object's notifications and commits.
struct SizingWatch {
    explicit SizingWatch(AssistantPanelSizing &sizing)
    {
        QObject::connect(&sizing, &AssistantPanelSizing::widthChanged, [this](double) { ++widthChanges; });
        QObject::connect(&sizing, &AssistantPanelSizing::isDraggingChanged, [this](bool) { ++draggingChanges; });
        sizing.didCommit = [this] { ++commits; };
    }
    int widthChanges = 0;
    int draggingChanges = 0;
    int commits = 0;
};

TEST(AssistantPanelSizing, RestoringClampsAndNeverCommits)
{
    struct Case {
        std::optional<double> saved;
        double width;
    };
    const Case cases[] = {
        {std::nullopt, 420},
        {std::numeric_limits<double>::infinity(), 420},
        {std::numeric_limits<double>::quiet_NaN(), 420},
        {100, 320},
        {1000, 640},
        {500.5, 500.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        AssistantPanelSizing sizing;
        SizingWatch watch(sizing);
        sizing.restore(c.saved);
        EXPECT_EQ(sizing.width(), c.width);
        EXPECT_EQ(watch.commits, 0);
        EXPECT_EQ(watch.widthChanges, c.width == 420 ? 0 : 1) << "only a change notifies";
    }
}

TEST(AssistantPanelSizing, ADragAppliesAtMostOneWidthPer50MillisecondsAndCommitsTheLastAtItsEnd)
{
    AssistantPanelSizing sizing;
    SizingWatch watch(sizing);
    const Instant start{};

    EXPECT_FALSE(sizing.drag(-50, 900, start)) << "no drag began";
    EXPECT_EQ(sizing.width(), 420);

    sizing.beginDrag(420);
    EXPECT_TRUE(sizing.isDragging());
    EXPECT_TRUE(sizing.drag(-20, 900, start));
    EXPECT_EQ(sizing.width(), 440);
    EXPECT_FALSE(sizing.drag(-40, 900, start + 30ms));
    EXPECT_EQ(sizing.width(), 440);
    EXPECT_EQ(watch.commits, 0);

    sizing.endDrag();
    EXPECT_FALSE(sizing.isDragging());
    EXPECT_EQ(sizing.width(), 460);
    EXPECT_EQ(watch.commits, 1);
    EXPECT_EQ(watch.widthChanges, 2);
    EXPECT_EQ(watch.draggingChanges, 2);

    sizing.endDrag();
    EXPECT_EQ(watch.commits, 1) << "no drag, no commit";
}

TEST(AssistantPanelSizing, DragWidthsStayWithinTheLimits)
{
    struct Case {
        double from;
        double translation;
        double maximum;
        double width;
    };
    const Case cases[] = {
        {420, -500, 900, 640},
        {420, 200, 900, 320},
        {300, -100, 200, 320}, // a limit below the minimum still allows the minimum
        {420, -100, 480, 480},
        {600, 0, 480, 480},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.translation << " within " << c.maximum);
        AssistantPanelSizing sizing;
        sizing.beginDrag(c.from);
        EXPECT_TRUE(sizing.drag(c.translation, c.maximum, Instant{}));
        EXPECT_EQ(sizing.width(), c.width);
    }
}

TEST(AssistantPanelSizing, ADragStartsFromTheLaidOutWidth)
{
    AssistantPanelSizing sizing;
    sizing.restore(600);
    sizing.beginDrag(380); // the window is narrower than the preferred width
    EXPECT_TRUE(sizing.drag(-4, 1000, Instant{}));
    EXPECT_EQ(sizing.width(), 384);
}

TEST(AssistantPanelSizing, StepsAndResetCommitEvenWithoutAChange)
{
    AssistantPanelSizing sizing;
    SizingWatch watch(sizing);

    sizing.nudge(AssistantPanelSizing::kAdjustStep, 640, 900);
    EXPECT_EQ(sizing.width(), 640);
    EXPECT_EQ(watch.commits, 1);
    sizing.nudge(-AssistantPanelSizing::kAdjustStep, 330, 900);
    EXPECT_EQ(sizing.width(), 320);
    EXPECT_EQ(watch.commits, 2);
    EXPECT_FALSE(sizing.isDragging()) << "a step needs no drag";

    sizing.beginDrag(320);
    sizing.drag(-100, 900, Instant{});
    sizing.reset();
    EXPECT_FALSE(sizing.isDragging());
    EXPECT_EQ(sizing.width(), 420);
    EXPECT_EQ(watch.commits, 3);
    sizing.endDrag();
    EXPECT_EQ(watch.commits, 3) << "the reset ended the drag";

    sizing.reset();
    EXPECT_EQ(watch.commits, 4);
    EXPECT_EQ(watch.widthChanges, 3) << "640, 320, 420 by the drag; the resets keep 420";
}

} // namespace
