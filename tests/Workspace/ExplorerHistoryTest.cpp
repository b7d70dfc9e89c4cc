/*
 * Tests ExplorerHistory::visit. The folder passed is the one being left: it is appended to back,
 * and the second list is emptied. back keeps at most fifty entries, oldest first. A departure
 * equal to the last entry of back is not appended again, though the same folder further back may
 * be.
 */
#include "Workspace/ExplorerHistory.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

TEST(ExplorerHistory, BackKeepsTheFiftyMostRecentDeparturesOldestFirst)
{
    ExplorerHistory history;
    // Sixty departures, /d0 to /d59; the cap drops the first ten, so /d10 leads and /d59 ends.
    for (int i = 0; i < 60; ++i)
        history.visit(QStringLiteral("/d%1").arg(i));
    ASSERT_EQ(history.back.size(), 50);
    EXPECT_EQ(history.back.constFirst(), "/d10");
    EXPECT_EQ(history.back.constLast(), "/d59");
}

TEST(ExplorerHistory, EveryVisitEndsTheWayForwardAndARepeatedDepartureIsKeptOnce)
{
    struct Case {
        const char *name;
        ExplorerHistory before;
        const char *from;
        ExplorerHistory after;
    };
    // Each history is braced as back, then the second list; equality compares both.
    const Case cases[] = {
        {"new tab", {}, "/a", {{"/a"}, {}}},
        {"same folder again", {{"/a", "/b"}, {"/c"}}, "/b", {{"/a", "/b"}, {}}},
        {"after going back", {{"/a"}, {"/c"}}, "/b", {{"/a", "/b"}, {}}},
        {"an earlier folder", {{"/a", "/b"}, {}}, "/a", {{"/a", "/b", "/a"}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies its own starting history, so the cases cannot affect one another.
        ExplorerHistory history = c.before;
        history.visit(QString::fromLatin1(c.from));
        EXPECT_EQ(history, c.after);
    }
}

} // namespace
