#include "Engine/CellStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace ovix::engine::CellStorage {

namespace {

// Classes every cache line (a row wastes less than one), from rows of about
// forty cells to rows of about thirteen hundred; shorter rows (copies of
// history lines) cost the heap little, wider ones are rare.
constexpr std::size_t kStep = 64;
constexpr std::size_t kSmallest = 512;
constexpr std::size_t kLargest = 16384;
constexpr std::size_t kClasses = kLargest / kStep;
// A class's first slab holds this many blocks; each next one twice as many,
// up to kMaxSlab bytes: a terminal that never scrolls maps little.
constexpr std::size_t kFirstSlabBlocks = 16;
constexpr std::size_t kMaxSlab = std::size_t(2) << 20;

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer each block is followed by poisoned bytes, and
// a free block is poisoned whole: a row written past its end, or after it
// was given back, is still caught.
constexpr std::size_t kRedzone = 64;
void poison(void *block, std::size_t bytes) { __asan_poison_memory_region(block, bytes); }
void unpoison(void *block, std::size_t bytes) { __asan_unpoison_memory_region(block, bytes); }
#else
constexpr std::size_t kRedzone = 0;
void poison(void *, std::size_t) {}
void unpoison(void *, std::size_t) {}
#endif

std::size_t pageSize()
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

struct FreeBlock {
    FreeBlock *next;
};

struct SizeClass {
    FreeBlock *free = nullptr;
    std::size_t nextSlabBlocks = kFirstSlabBlocks;
};

class Pool
{
public:
    // `bytes` of the class's `size` are asked for: only those are usable.
    void *take(std::size_t index, std::size_t size, std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        SizeClass &c = m_classes[index];
        if (!c.free)
            refill(c, size);
        FreeBlock *block = c.free;
        unpoison(block, sizeof(FreeBlock));
        c.free = block->next;
        unpoison(block, bytes);
        ++m_inUse;
        ++m_taken;
        m_bytesInUse += size;
        return block;
    }

    void give(void *memory, std::size_t index, std::size_t size)
    {
        std::lock_guard lock(m_mutex);
        SizeClass &c = m_classes[index];
        auto *block = static_cast<FreeBlock *>(memory);
        unpoison(block, sizeof(FreeBlock));
        block->next = c.free;
        c.free = block;
        poison(block, size);
        --m_inUse;
        m_bytesInUse -= size;
    }

    Stats stats()
    {
        std::lock_guard lock(m_mutex);
        return {m_inUse, m_bytesInUse, m_taken};
    }

private:
    // One mapping whose pages are all filled at once, cut into blocks.
    void refill(SizeClass &c, std::size_t size)
    {
        const std::size_t page = pageSize();
        const std::size_t stride = size + kRedzone;
        std::size_t bytes = std::max(stride * c.nextSlabBlocks, page);
        bytes = bytes >= kMaxSlab ? kMaxSlab : (bytes + page - 1) / page * page;
        void *slab = bytes == kMaxSlab ? mapHugeSlab() : nullptr;
        if (!slab) {
            slab = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (slab == MAP_FAILED)
                throw std::bad_alloc();
        }
        if (stride * c.nextSlabBlocks < kMaxSlab)
            c.nextSlabBlocks *= 2;
        // Pushed from the end, so that rows filled one after another lie one
        // after another, as the history is read.
        auto *at = static_cast<unsigned char *>(slab);
        for (std::size_t count = bytes / stride; count > 0; --count) {
            auto *block = reinterpret_cast<FreeBlock *>(at + (count - 1) * stride);
            block->next = c.free;
            c.free = block;
            poison(block, stride);
        }
    }

    // A full-sized slab on one huge page where the system allows it: its
    // first touch then costs one fault instead of one per page, which under
    // a hypervisor's shadow page tables is most of what a fresh history
    // costs. Null when no aligned mapping can be had.
    static void *mapHugeSlab()
    {
        void *raw = mmap(nullptr, 2 * kMaxSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kMaxSlab - 1) & ~std::uintptr_t(kMaxSlab - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (start + 2 * kMaxSlab > aligned + kMaxSlab)
            munmap(reinterpret_cast<void *>(aligned + kMaxSlab), start + 2 * kMaxSlab - aligned - kMaxSlab);
        auto *slab = reinterpret_cast<unsigned char *>(aligned);
        madvise(slab, kMaxSlab, MADV_HUGEPAGE);
        // Kernels before 5.14 refuse the populate advice: touch each page.
        if (madvise(slab, kMaxSlab, MADV_POPULATE_WRITE) != 0) {
            for (std::size_t at = 0; at < kMaxSlab; at += pageSize())
                static_cast<volatile unsigned char *>(slab)[at] = 0;
        }
        return slab;
    }

    std::mutex m_mutex;
    std::array<SizeClass, kClasses> m_classes{};
    std::size_t m_inUse = 0;
    std::size_t m_bytesInUse = 0;
    std::size_t m_taken = 0;
};

// Never destroyed: rows may be freed by static destructors after this file's.
Pool &pool()
{
    static Pool *const instance = new Pool;
    return *instance;
}

bool pooled(std::size_t bytes) { return bytes >= kSmallest && bytes <= kLargest; }
std::size_t classSize(std::size_t bytes) { return (bytes + kStep - 1) / kStep * kStep; }
std::size_t classIndex(std::size_t size) { return size / kStep - 1; }

} // namespace

void *allocate(std::size_t bytes)
{
    if (!pooled(bytes))
        return ::operator new(bytes);
    const std::size_t size = classSize(bytes);
    return pool().take(classIndex(size), size, bytes);
}

void deallocate(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (!pooled(bytes)) {
        ::operator delete(block);
        return;
    }
    const std::size_t size = classSize(bytes);
    pool().give(block, classIndex(size), size);
}

Stats stats() { return pool().stats(); }

} // namespace ovix::engine::CellStorage
