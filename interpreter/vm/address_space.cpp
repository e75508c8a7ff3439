/*
 * Manages the script space as one reserved range, split into a guard, the global area, the local
 * area and a heap. Reservation comes first and grants no access; pages become usable as the areas
 * and the heap grow. Heap blocks come from a free list of their size class or, when it is empty,
 * from a bump pointer that only moves up. Freed blocks return to their class and are never merged
 * or split.
 */
#include "interpreter/vm/address_space.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kCommitStep = 1ull << 20;
constexpr uint64_t kMinClassBytes = 16;
// Freed blocks of at least this size give their pages back to the system,
// which also leaves them zero for the next user.
constexpr uint64_t kReleaseBytes = 64 * 1024;

uint64_t roundUp(uint64_t n, uint64_t step)
{
    return (n + step - 1) / step * step;
}

// Gives the smallest class that holds the size: 0 and 16 give class 0, 17 gives class 1, and 100
// gives class 3 (128 bytes).
int classOf(uint64_t size)
{
    int k = 0;
    uint64_t c = kMinClassBytes;
    while (c < size) {
        c <<= 1;
        ++k;
    }
    return k;
}

}  // namespace

bool ScriptSpace::reserve(uint64_t bytes)
{
    if (base_) return true;
    if (bytes > kMaxSpaceBytes) bytes = kMaxSpaceBytes;
    uint64_t fixed = kGuardBytes + kGlobalAreaBytes + kLocalAreaBytes;
    if (bytes < fixed + kCommitStep) {
        errno = EINVAL;
        return false;
    }
    // PROT_NONE with MAP_NORESERVE takes address space only; a page faults until mprotect opens
    // it.
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    base_ = static_cast<uint8_t*>(p);
    size_ = bytes;
    globals = {static_cast<ScriptAddress>(kGuardBytes), kGlobalAreaBytes, 0};
    locals = {static_cast<ScriptAddress>(kGuardBytes + kGlobalAreaBytes), kLocalAreaBytes, 0};
    heapStart_ = heapBump_ = heapCommitted_ = fixed;
    return true;
}

uint64_t ScriptSpace::bytesForHeap(uint64_t heapBytes)
{
    const uint64_t heap = roundUp(heapBytes > kCommitStep ? heapBytes : kCommitStep, kCommitStep);
    const uint64_t bytes = kGuardBytes + kGlobalAreaBytes + kLocalAreaBytes + heap;
    return bytes < kMaxSpaceBytes ? bytes : kMaxSpaceBytes;
}

bool ScriptSpace::reserveWithHeapOf(uint64_t heapBytes)
{
    // A failed first attempt leaves base_ null, so the second starts afresh with the smaller
    // range.
    return reserve() || reserve(bytesForHeap(heapBytes));
}

bool ScriptSpace::commitRegion(ScriptRegion& region, uint64_t bytes)
{
    if (bytes <= region.committed) return true;
    if (bytes > region.reserved) return false;
    uint64_t to = roundUp(bytes, kPage);
    if (to > region.reserved) to = region.reserved;
    // Only the new part is opened, and the count moves only after success. Asking for 5000 bytes
    // commits 8192.
    if (mprotect(base_ + region.base + region.committed, to - region.committed, PROT_READ | PROT_WRITE) != 0)
        return false;
    region.committed = to;
    return true;
}

bool ScriptSpace::commitHeapTo(uint64_t end)
{
    if (end <= heapCommitted_) return true;
    if (end > size_) return false;
    // Growing in 1 MiB steps saves system calls. The heap starts 64 KiB past a step, so its first
    // commit opens 960 KiB.
    uint64_t to = roundUp(end, kCommitStep);
    if (to > size_) to = size_;
    if (mprotect(base_ + heapCommitted_, to - heapCommitted_, PROT_READ | PROT_WRITE) != 0) return false;
    heapCommitted_ = to;
    return true;
}

uint64_t ScriptSpace::blockCapacity(uint64_t size)
{
    return kMinClassBytes << classOf(size);
}

ScriptAddress ScriptSpace::allocBlock(uint64_t size)
{
    // A larger size would have no class and would index past the free lists.
    if (!base_ || size > (kMinClassBytes << (kClasses - 1))) return 0;
    int k = classOf(size);
    uint64_t capacity = kMinClassBytes << k;
    std::vector<ScriptAddress>& list = free_[k];
    if (!list.empty()) {
        ScriptAddress block = list.back();
        list.pop_back();
        // Larger blocks are not cleared here, because freeBlock has already given their pages
        // back.
        if (capacity < kReleaseBytes) std::memset(base_ + block, 0, capacity);
        return block;
    }
    // Blocks are aligned to their class (up to a page), so the bump pointer
    // may skip a little.
    uint64_t align = capacity < kPage ? capacity : kPage;
    uint64_t start = roundUp(heapBump_, align);
    // The bump pointer moves only once the memory is committed, so a failed request leaves room
    // for a smaller one.
    if (start + capacity > size_ || !commitHeapTo(start + capacity)) return 0;
    heapBump_ = start + capacity;
    return static_cast<ScriptAddress>(start);
}

void ScriptSpace::freeBlock(ScriptAddress block, uint64_t size)
{
    if (block == 0) return;
    // Blocks carry no header, so the caller's size must lead to the class the block was made in:
    // 100 and 128 both do for a 128-byte block.
    int k = classOf(size);
    uint64_t capacity = kMinClassBytes << k;
    if (capacity >= kReleaseBytes) madvise(base_ + block, capacity, MADV_DONTNEED);
    free_[k].push_back(block);
}
