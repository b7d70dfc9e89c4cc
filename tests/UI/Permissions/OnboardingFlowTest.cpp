/*
 * Checks OnboardingFlow's steps and index. The flow has one step per permission item, duplicates
 * included, plus a closing summary. Advance and postpone each move one step forward and stop on
 * the summary. indexChanged fires only on a real move, and setIndex clamps past the end.
 */
#include "UI/Permissions/OnboardingFlow.h"

#include "PermissionsViewFixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace ovix;
using namespace ovix::test;
using Step = OnboardingFlow::Step;

namespace {


TEST(OnboardingFlow, MovesOneStepAtATimeAndStaysOnTheSummary)
{
    enum class Move { advance, postpone };
    struct Case {
        const char *name;
        QList<PermissionItem> items;
        QList<Move> moves;
        int index;
        bool isLast;
        int changes;
    };
    // Worked case "postpone on the summary": advance goes 0 to 1, the first postpone reaches the
    // summary at 2, and the second changes nothing, giving two signals; with no items the summary
    // is step 0 and no move changes anything.
    const Case cases[] = {
        {"fresh", {kDisk, kNetwork}, {}, 0, false, 0},
        {"postpone the first", {kDisk, kNetwork}, {Move::postpone}, 1, false, 1},
        {"advance twice", {kDisk, kNetwork}, {Move::advance, Move::advance}, 2, true, 2},
        {"advance past the summary", {kDisk, kNetwork}, {Move::advance, Move::advance, Move::advance}, 2, true, 2},
        {"postpone on the summary", {kDisk, kNetwork}, {Move::advance, Move::postpone, Move::postpone}, 2, true, 2},
        {"no items", {}, {Move::advance, Move::postpone}, 0, true, 0},
        {"duplicates stay", {kDisk, kDisk}, {Move::advance}, 1, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingFlow flow(c.items);
        QSignalSpy changes(&flow, &OnboardingFlow::indexChanged);
        for (const Move move : c.moves)
            move == Move::advance ? flow.advance() : flow.postpone();
        EXPECT_EQ(flow.index(), c.index);
        EXPECT_EQ(flow.isLast(), c.isLast);
        EXPECT_EQ(changes.count(), c.changes);
        EXPECT_EQ(flow.steps().size(), c.items.size() + 1);
        EXPECT_EQ(flow.steps().back(), Step::summary());
        EXPECT_EQ(flow.current(), flow.steps().at(c.index));
    }
}

TEST(OnboardingFlow, BothPermissionsThenTheSummary)
{
    OnboardingFlow flow({kDisk, kNetwork});
    EXPECT_EQ(flow.steps(), (QList<Step>{Step::of(kDisk), Step::of(kNetwork), Step::summary()}));
    EXPECT_NE(Step::of(kDisk), Step::of(kNetwork));
    EXPECT_NE(Step::of(kDisk), Step::summary());
    // Index 7 lies past the three steps and ends on the summary at 2.
    flow.setIndex(7);
    EXPECT_EQ(flow.index(), 2);
}

} // namespace
