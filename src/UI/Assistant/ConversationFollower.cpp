/*
 * Decides whether the conversation list scrolls to its bottom after a change in geometry, message
 * count or queue. The following flag records whether the user stayed near the end.
 */
#include "UI/Assistant/ConversationFollower.h"

#include <algorithm>

namespace ovix {

bool ConversationFollower::geometryChanged(const Metrics &old, const Metrics &now)
{
    if (now == old)
        return false;
    if (now.top != old.top)
        following = std::max(now.content - now.bottom, 0.0) <= kSlack;
    return following && now.content > old.content;
}

bool ConversationFollower::messageCountChanged()
{
    following = true;
    return true;
}

bool ConversationFollower::queueCountChanged(std::size_t old, std::size_t now)
{
    if (now <= old)
        return false;
    following = true;
    return true;
}

} // namespace ovix
