/*
 * Drives ConversationFollower through a table of cases and scripted sequences. geometryChanged
 * takes the old and new Metrics and says whether to scroll, while the public following flag
 * records whether the list stays at its bottom. Message growth and queue growth both turn
 * following back on.
 */
#include "UI/Assistant/ConversationFollower.h"

#include <gtest/gtest.h>

using namespace ovix;
using Metrics = ConversationFollower::Metrics;

namespace {

TEST(ConversationFollower, TheTopDecidesAndGrowingContentIsFollowed)
{
    struct Case {
        const char *name;
        bool following;
        Metrics old;
        Metrics now;
        bool followingAfter;
        bool scrolls;
    };
    // Metrics are {top, bottom, content}. A bottom within 24 px of the content end counts as
    // reaching it, so 976 of 1000 follows and 975 does not.
    const Case cases[] = {
        {"streaming at the bottom", true, {600, 1000, 1000}, {600, 1000, 1040}, true, true},
        {"streaming while scrolled up 100 px", false, {500, 900, 1000}, {500, 900, 1040}, false, false},
        {"the user scrolls up 100 px", true, {600, 1000, 1000}, {500, 900, 1000}, false, false},
        {"the user scrolls to 24 px of the bottom", false, {500, 900, 1000}, {576, 976, 1000}, true, false},
        {"25 px short is not there", false, {500, 900, 1000}, {575, 975, 1000}, false, false},
        {"the top and the content move together", false, {500, 900, 1000}, {700, 1100, 1120}, true, true},
        {"a taller viewport keeps the decision", false, {500, 900, 1000}, {500, 1000, 1000}, false, false},
        {"content shrinking is not followed", true, {600, 1000, 1000}, {600, 1000, 900}, true, false},
        {"content shorter than the view", false, {10, 300, 200}, {0, 300, 300}, true, true},
        {"nothing changed", false, {0, 300, 900}, {0, 300, 900}, false, false},
    };
    for (const Case &c : cases) {
        ConversationFollower follower{c.following};
        EXPECT_EQ(follower.geometryChanged(c.old, c.now), c.scrolls) << c.name;
        EXPECT_EQ(follower.following, c.followingAfter) << c.name;
    }
}

TEST(ConversationFollower, NewMessagesAndNewlyQueuedOnesBringTheListBack)
{
    ConversationFollower follower{false};
    // Following comes back and a scroll is asked for even though the user had scrolled away.
    EXPECT_TRUE(follower.messageCountChanged());
    EXPECT_TRUE(follower.following);

    follower.following = false;
    EXPECT_FALSE(follower.queueCountChanged(2, 1)) << "a shrinking queue does nothing";
    EXPECT_FALSE(follower.queueCountChanged(1, 1));
    EXPECT_FALSE(follower.following);
    // Only a growing queue, here from 1 to 2, brings following back.
    EXPECT_TRUE(follower.queueCountChanged(1, 2));
    EXPECT_TRUE(follower.following);
}

TEST(ConversationFollower, AfterScrollingUpStreamingStaysAndTheNextMessageFollows)
{
    ConversationFollower follower;
    Metrics metrics{600, 1000, 1000};
    // Each step is measured against the previous one, as the view reports between frames.
    const auto move = [&](Metrics next) {
        const bool scrolls = follower.geometryChanged(metrics, next);
        metrics = next;
        return scrolls;
    };
    EXPECT_FALSE(move({500, 900, 1000}));
    // While scrolled up, each 40 px of streamed content leaves the view where it is.
    for (double content = 1040; content < 1400; content += 40)
        EXPECT_FALSE(move({500, 900, content}));
    EXPECT_TRUE(follower.messageCountChanged());
    // The list went to its bottom; what streams next is followed.
    EXPECT_FALSE(move({metrics.content - 400, metrics.content, metrics.content}));
    EXPECT_TRUE(follower.following);
    EXPECT_TRUE(move({metrics.top, metrics.bottom, metrics.content + 40}));
}

} // namespace
