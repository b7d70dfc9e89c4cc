#pragma once

#include <cstddef>

namespace ovix::engine {

// Where rows keep their cells. The first time output scrolls, a terminal's
// history takes ten thousand rows of a few kilobytes each; from the heap each
// new page of them costs a fault of its own, a large share of reading that
// first screenful of scrollback. Here blocks of a row's size come from slabs
// that are mapped and filled with pages in one call, and go back to their
// size's free list for the next row. Small and very large requests go to the
// heap. Slabs are never given back to the system: a closed tab's rows serve
// the next tab's history. Thread-safe: rows are written on the reading thread
// and copied for painting on the main thread.
namespace CellStorage {

void *allocate(std::size_t bytes);
void deallocate(void *block, std::size_t bytes) noexcept;

// What the pool holds (requests served by the heap are not counted).
struct Stats {
    std::size_t blocksInUse = 0;
    std::size_t bytesInUse = 0; // the blocks' whole sizes
    std::size_t taken = 0;      // blocks handed out since the start
};
Stats stats();

} // namespace CellStorage

// A stateless allocator over CellStorage: every instance is the same pool, so
// rows swap and move between rings as plain vectors do.
template <class T>
struct CellAllocator {
    using value_type = T;

    CellAllocator() = default;
    template <class U>
    CellAllocator(const CellAllocator<U> &)
    {
    }

    T *allocate(std::size_t n) { return static_cast<T *>(CellStorage::allocate(n * sizeof(T))); }
    void deallocate(T *block, std::size_t n) noexcept { CellStorage::deallocate(block, n * sizeof(T)); }

    friend bool operator==(const CellAllocator &, const CellAllocator &) { return true; }
};

} // namespace ovix::engine
