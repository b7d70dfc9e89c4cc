/*
 * Checks that a ChainedError built from nested other() links reports the outermost description,
 * and that firstPosix finds the posix link at the bottom of the chain or returns null when there
 * is none. Equality covers whole chains: a different inner code, a missing link, or a posix link
 * against an other link with the same code and text all compare unequal.
 */
#include "Support/ChainedError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ovix {
namespace {

TEST(ChainedErrorTest, WalksToTheFirstPosixLinkAndComparesWholeChains)
{
    const ChainedError leaf = ChainedError::posix(EACCES);
    const ChainedError chain = ChainedError::other(7, "outer", ChainedError::other(8, "middle", leaf));
    ASSERT_NE(chain.firstPosix(), nullptr);
    EXPECT_EQ(chain.firstPosix()->code(), EACCES);
    EXPECT_EQ(chain.firstPosix()->description(), systemErrorText(EACCES));
    EXPECT_EQ(chain.description(), QStringLiteral("outer"));
    EXPECT_EQ(ChainedError::other(1, "alone").firstPosix(), nullptr);

    // Chains differ by any link, not only the outermost one.
    EXPECT_EQ(chain, ChainedError::other(7, "outer", ChainedError::other(8, "middle", ChainedError::posix(EACCES))));
    EXPECT_NE(chain, ChainedError::other(7, "outer", ChainedError::other(8, "middle", ChainedError::posix(EPERM))));
    EXPECT_NE(chain, ChainedError::other(7, "outer", ChainedError::other(8, "middle")));
    EXPECT_NE(ChainedError::posix(EPERM), ChainedError::other(EPERM, systemErrorText(EPERM)));
}

} // namespace
} // namespace ovix
