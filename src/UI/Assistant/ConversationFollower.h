#pragma once

#include <cstddef>

namespace ovix {

// Whether the conversation keeps itself at its newest line. Each rule says
// whether the list must now scroll to its bottom. A plain value.
struct ConversationFollower {
    // The list's scroll geometry in pixels: the visible rectangle's top and
    // bottom edge in content coordinates, and the content's height.
    struct Metrics {
        double top = 0;
        double bottom = 0;
        double content = 0;

        friend bool operator==(const Metrics &, const Metrics &) = default;
    };

    // How near the bottom still counts as being there.
    static constexpr double kSlack = 24;

    bool following = true;

    // The geometry went from `old` to `now`. A moved top (the user or the
    // list scrolled) decides anew whether the bottom is in reach; growing
    // content is followed while following.
    bool geometryChanged(const Metrics &old, const Metrics &now);
    // Any change of the message count, clearing included.
    bool messageCountChanged();
    // A newly queued message is followed; a queue that shrinks is not.
    bool queueCountChanged(std::size_t old, std::size_t now);
};

} // namespace ovix
