// The rows' cell storage: which requests it serves, that its blocks are
// whole and apart, reused, shared safely between threads, and still watched
// by the address sanitizer.

#include "Engine/CellStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace ovix::test {
namespace {

namespace CellStorage = engine::CellStorage;

// Fills a block with a pattern of its own and checks it back.
void stamp(void *block, std::size_t bytes, unsigned char seed) { std::memset(block, seed, bytes); }
bool stamped(const void *block, std::size_t bytes, unsigned char seed)
{
    const auto *at = static_cast<const unsigned char *>(block);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (at[i] != seed)
            return false;
    }
    return true;
}

TEST(CellStorage, RowSizedRequestsComeFromThePoolOthersFromTheHeap)
{
    struct Case {
        std::size_t bytes;
        bool pooled;
    };
    // Rows of 20, 42, 43, 80, 150, 1365 and 1400 cells of 12 bytes.
    for (const Case c : {Case{240, false}, Case{504, false}, Case{516, true}, Case{960, true}, Case{1800, true},
                         Case{16380, true}, Case{16800, false}}) {
        SCOPED_TRACE(c.bytes);
        const CellStorage::Stats before = CellStorage::stats();
        void *block = CellStorage::allocate(c.bytes);
        ASSERT_NE(block, nullptr);
        stamp(block, c.bytes, 0x5a);
        const CellStorage::Stats during = CellStorage::stats();
        EXPECT_EQ(during.blocksInUse - before.blocksInUse, c.pooled ? 1u : 0u);
        if (c.pooled) {
            EXPECT_GE(during.bytesInUse - before.bytesInUse, c.bytes);
        }
        EXPECT_TRUE(stamped(block, c.bytes, 0x5a));
        CellStorage::deallocate(block, c.bytes);
        EXPECT_EQ(CellStorage::stats().blocksInUse, before.blocksInUse);
    }
}

// Blocks of one size never overlap, lie one after another as they are
// handed out (the history is read in that order), and a block given back
// is the next one handed out. Enough blocks of the second size are taken to
// reach the full-sized slabs, which sit on a huge page's boundary.
TEST(CellStorage, BlocksAreApartInOrderAndReused)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    struct Case {
        std::size_t bytes; // sizes no other test here takes
        int count;
        int slabs; // at most, so at most this many breaks of the order
    };
    for (const Case c : {Case{9000, 40, 2}, Case{12000, 800, 9}}) {
        SCOPED_TRACE(c.bytes);
        std::vector<void *> blocks;
        for (int i = 0; i < c.count; ++i) {
            blocks.push_back(CellStorage::allocate(c.bytes));
            stamp(blocks.back(), c.bytes, static_cast<unsigned char>(i));
        }
        int whole = 0;
        for (int i = 0; i < c.count; ++i)
            whole += stamped(blocks[std::size_t(i)], c.bytes, static_cast<unsigned char>(i));
        EXPECT_EQ(whole, c.count);
        int ascending = 0;
        for (std::size_t i = 1; i < blocks.size(); ++i)
            ascending += reinterpret_cast<std::uintptr_t>(blocks[i]) > reinterpret_cast<std::uintptr_t>(blocks[i - 1]);
        EXPECT_GE(ascending, c.count - c.slabs) << "only where a new slab starts may the order break";
        if (std::size_t(c.count) * c.bytes > 4 * kHugePage) {
            int aligned = 0;
            for (void *block : blocks)
                aligned += reinterpret_cast<std::uintptr_t>(block) % kHugePage == 0;
            EXPECT_GE(aligned, 2);
        }

        CellStorage::deallocate(blocks[7], c.bytes);
        EXPECT_EQ(CellStorage::allocate(c.bytes), blocks[7]);
        for (void *block : blocks)
            CellStorage::deallocate(block, c.bytes);
    }
}

// Rows are filled on the reading thread and copied for painting on the main
// thread: both take and give back blocks of the same sizes at once.
TEST(CellStorage, ThreadsShareThePool)
{
    const auto work = [](unsigned char seed, bool *ok) {
        std::vector<std::pair<void *, std::size_t>> held;
        for (int round = 0; round < 2000; ++round) {
            const std::size_t bytes = 600 + std::size_t(round % 7) * 300;
            held.emplace_back(CellStorage::allocate(bytes), bytes);
            stamp(held.back().first, bytes, seed);
            if (held.size() == 8 || round == 1999) {
                for (const auto &[block, size] : held) {
                    if (!stamped(block, size, seed))
                        *ok = false;
                    CellStorage::deallocate(block, size);
                }
                held.clear();
            }
        }
    };
    const std::size_t inUse = CellStorage::stats().blocksInUse;
    bool firstOk = true;
    bool secondOk = true;
    std::thread first(work, 0x11, &firstOk);
    std::thread second(work, 0x77, &secondOk);
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(CellStorage::stats().blocksInUse, inUse);
}

// Writing past a row's end or into a row given back is caught as it would
// be with the heap.
TEST(CellStorageDeathTest, TheSanitizerStillSeesOverflowsAndUseAfterFree)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto *block = static_cast<unsigned char *>(CellStorage::allocate(1800));
            block[1800] = 1;
        },
        "AddressSanitizer");
    EXPECT_DEATH(
        {
            auto *block = static_cast<unsigned char *>(CellStorage::allocate(1800));
            CellStorage::deallocate(block, 1800);
            block[10] = 1;
        },
        "AddressSanitizer");
#else
    GTEST_SKIP() << "built without the address sanitizer";
#endif
}

} // namespace
} // namespace ovix::test
