// The script address space: one reserved virtual range that holds everything
// a script can address. A script address is a 32-bit offset into the range;
// 0 is null and the first page is never committed. Cells placed here never
// move: areas grow by committing pages in place.
//
// Nothing the host trusts lives here (no host pointers, no code, no
// allocator bookkeeping), because a script with an unsafe pointer may write
// any committed byte of the space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using ScriptAddress = uint32_t;

// A fixed part of the space whose used prefix grows in place.
struct ScriptRegion {
    ScriptAddress base = 0;
    uint64_t reserved = 0;   // bytes set aside for the region
    uint64_t committed = 0;  // bytes readable and writable, from base
};

class ScriptSpace {
public:
    // Sizes of the fixed regions; the heap takes the rest of the range.
    static constexpr uint64_t kGuardBytes = 64 * 1024;
    static constexpr uint64_t kGlobalAreaBytes = 64ull << 20;
    static constexpr uint64_t kLocalAreaBytes = 256ull << 20;
    static constexpr uint64_t kMaxSpaceBytes = 1ull << 32;

    // Reserves `bytes` of address space (at most 4 GiB) without access.
    // On failure errno tells why.
    bool reserve(uint64_t bytes = kMaxSpaceBytes);
    // Reserves the whole range or, when the system refuses that much
    // address space (a limit such as `ulimit -v`), the smallest range whose
    // heap holds `heapBytes`. Script addresses stay 32-bit either way; only
    // the heap ends sooner, and an allocation past its end gets 0.
    bool reserveWithHeapOf(uint64_t heapBytes);
    // The range a reservation of a heap of `heapBytes` takes.
    static uint64_t bytesForHeap(uint64_t heapBytes);
    bool isReserved() const { return base_ != nullptr; }
    // Bytes of the reserved range; 0 before the reservation.
    uint64_t size() const { return size_; }

    // Host view of a script address. The caller has checked the range.
    void* host(ScriptAddress address) const { return base_ + address; }
    template <typename T> T* at(ScriptAddress address) const { return reinterpret_cast<T*>(base_ + address); }
    // Script address of a host pointer into the space.
    ScriptAddress addressOf(const void* p) const
    {
        return static_cast<ScriptAddress>(static_cast<const uint8_t*>(p) - base_);
    }
    bool contains(const void* p) const
    {
        auto* b = static_cast<const uint8_t*>(p);
        return base_ && b >= base_ && b < base_ + size_;
    }

    // True when [address, address + n) lies wholly in committed memory:
    // the probe that replaces asking the system about each access.
    // The regions lie in order (globals, locals, heap), each followed by
    // its uncommitted rest, so one region is enough to ask: the heap for an
    // address in it (most accessed objects live there), else the region
    // the range ends in.
    bool isAccessible(uint64_t address, uint64_t n) const
    {
        uint64_t end = address + n;
        if (address >= heapStart_) return end <= heapCommitted_;
        if (end <= globals.base + globals.committed) return address >= globals.base;
        return address >= locals.base && end <= locals.base + locals.committed;
    }

    // Grows the committed prefix of a region to at least `bytes`.
    bool commitRegion(ScriptRegion& region, uint64_t bytes);

    // Heap blocks: power-of-two classes from 16 bytes, kept on host-side
    // free lists. Fresh and reused blocks are zero-filled. Returns 0 when
    // the space is exhausted.
    ScriptAddress allocBlock(uint64_t size);
    void freeBlock(ScriptAddress block, uint64_t size);
    // Usable bytes of a block made for `size` bytes.
    static uint64_t blockCapacity(uint64_t size);

    ScriptRegion globals;  // the global data area
    ScriptRegion locals;   // the local data area

private:
    bool commitHeapTo(uint64_t end);

    uint8_t* base_ = nullptr;
    uint64_t size_ = 0;
    uint64_t heapStart_ = 0;
    uint64_t heapBump_ = 0;
    uint64_t heapCommitted_ = 0;
    static constexpr int kClasses = 29;  // 16 bytes .. 2 GiB
    std::vector<ScriptAddress> free_[kClasses];
};
