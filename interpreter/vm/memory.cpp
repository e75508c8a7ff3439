/*
 * Keeps a record of memory blocks, in the script space and on the host heap, so that a rollback
 * can free what a unit made and a limit can hold in game mode. Records sit in buckets chosen by
 * host address, each with a size, tag, mark and serial. An allocation checks the limit, takes the
 * block and records it; a free gives the block back and empties the record. The running totals
 * must change together with the records, since the limit check relies on them. reserveScriptSpace
 * comes before initTrackedMemory, and both before other script blocks.
 */
#include "interpreter/vm/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interpreter/vm/messages.h"
#include "interpreter/vm/values.h"
#include "interpreter/vm/state.h"

namespace {

constexpr uint32_t kBucketStep = 10;
// Size of the small block handed out in place of a script request that the limit refuses.
constexpr uint32_t kRefusedSize = 4;

int bucketOf(const void* address)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(address) % kMemoryBuckets);
}

// The first entry whose address is 0 (a freed entry), else the next one.
MemoryItem* takeEntry(MemoryBucket& b)
{
    for (uint32_t k = b.firstFree; k < b.count; ++k)
        if (!b.items[k].address) {
            // Entries below firstFree are all in use, so a search can start there; forget lowers
            // it again.
            b.firstFree = k + 1;
            return &b.items[k];
        }
    // Nothing is free, and the new entry will take index b.count, so the next search may start
    // behind it: with 10 entries in use, firstFree becomes 11 and the new entry is number 10.
    b.firstFree = b.count + 1;
    if (b.count == b.capacity) {
        uint32_t capacity = b.capacity + kBucketStep;
        // The array may move, so a MemoryItem pointer into this bucket does not survive a new
        // record. Its index does.
        auto* items = static_cast<MemoryItem*>(std::realloc(b.items, capacity * sizeof(MemoryItem)));
        if (!items) return nullptr;
        b.items = items;
        b.capacity = capacity;
    }
    return &b.items[b.count++];
}

// Null is turned away first because freed entries hold a null address and would match it.
MemoryItem* findItem(const void* address)
{
    if (!address) return nullptr;
    MemoryBucket& b = interp->memory.buckets[bucketOf(address)];
    for (uint32_t k = 0; k < b.count; ++k)
        if (b.items[k].address == address) return &b.items[k];
    return nullptr;
}

// Records a block; returns its item's index in the bucket (or UINT32_MAX
// when the table cannot grow).
uint32_t record(void* address, uint32_t size, int32_t tag, uint32_t serial, bool inSpace, bool refused = false)
{
    MemoryBucket& b = interp->memory.buckets[bucketOf(address)];
    MemoryItem* item = takeEntry(b);
    if (!item) return UINT32_MAX;
    *item = {size, address, kMarkLive, inSpace, refused, "", tag, serial};
    interp->memory.totals.bytes += size;
    ++interp->memory.totals.liveItems;
    if (refused) ++interp->memory.totals.refusedBlocks;
    return static_cast<uint32_t>(item - b.items);
}

// Empties the record but does not free the block. The entry stays in the array, so the indices of
// its neighbours remain valid. The bucket is found from item->address, which is why the address is
// cleared only afterwards.
void forget(MemoryItem* item)
{
    MemoryBucket& b = interp->memory.buckets[bucketOf(item->address)];
    uint32_t index = static_cast<uint32_t>(item - b.items);
    if (index < b.firstFree) b.firstFree = index;
    interp->memory.totals.bytes -= item->size;
    --interp->memory.totals.liveItems;
    if (item->refused) --interp->memory.totals.refusedBlocks;
    item->refused = false;
    item->address = nullptr;
    item->mark = kMarkFreed;
}

// True when `requested` more bytes may be tracked (`keep` bytes of an old
// block count as still held). Compared in 64 bits: a request near 4 GiB
// must not wrap past the limit.
bool withinLimit(uint64_t requested)
{
    // With no probe set, or outside game mode, there is no limit.
    if (!interp->settings.gameModeProbe || !interp->settings.gameModeProbe()) return true;
    uint64_t total = interp->memory.totals.bytes + requested;
    if (total <= vekMaxGameMem()) return true;
    reportError("Attempt to access %lu bytes.\n    If is correct, set the variable vekMaxGameMem=%lu or more\n    in "
                "an action before the allocation",
                static_cast<unsigned long>(requested), static_cast<unsigned long>(total));
    return false;
}

// Must run before forget, which clears the address and the way back to the block.
void releaseBlock(MemoryItem* item)
{
    if (item->inScriptSpace)
        interp->space.freeBlock(interp->space.addressOf(item->address), item->size);
    else
        std::free(item->address);
}

}  // namespace

// Before the limit word exists, the limit is a host field. Afterwards it is a word in the script
// space, read afresh on each check, so a write to that word takes effect at the next allocation.
uint32_t vekMaxGameMem()
{
    return interp->memory.limitWord ? *interp->space.at<uint32_t>(interp->memory.limitWord)
                                    : interp->memory.limitBeforeSpace;
}

void setVekMaxGameMem(uint32_t bytes)
{
    if (interp->memory.limitWord)
        *interp->space.at<uint32_t>(interp->memory.limitWord) = bytes;
    else
        interp->memory.limitBeforeSpace = bytes;
}

ScriptAddress vekMaxGameMemAddress()
{
    return interp->memory.limitWord;
}

// Worked out in 64 bits, as doubling a 32-bit limit could wrap. A limit of 16 MiB gives 2 * 16 +
// 64 = 96 MiB.
uint64_t scriptHeapBytesFor(uint32_t limit)
{
    constexpr uint64_t kHostRecordBytes = 64ull << 20;
    return 2 * uint64_t(limit) + kHostRecordBytes;
}

bool reserveScriptSpace()
{
    ScriptSpace& space = interp->space;
    const uint64_t heap = scriptHeapBytesFor(vekMaxGameMem());
    if (space.reserveWithHeapOf(heap)) return true;
    // Saved at once, before another library call can change errno.
    const int reason = errno;
    // Static, so repeated start attempts print the message once per process.
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "The scripts' %llu MiB of address space cannot be reserved: %s\n",
                     static_cast<unsigned long long>(ScriptSpace::bytesForHeap(heap) >> 20), std::strerror(reason));
    }
    return false;
}

// During this allocation limitWord is still 0, so the limit check uses limitBeforeSpace, whose
// value is then copied into the word. On failure the word stays 0 and a later call tries again.
bool initTrackedMemory()
{
    if (interp->memory.limitWord) return true;
    interp->memory.limitWord = trackedAllocPermanent(sizeof(uint32_t), 0);
    if (!interp->memory.limitWord) return false;
    *interp->space.at<uint32_t>(interp->memory.limitWord) = interp->memory.limitBeforeSpace;
    return true;
}

// A request over the limit yields a 4-byte block marked as refused, not 0, until kMaxRefusedBlocks
// of them are live. Callers learn the granted size from lastSize. When the result is 0, `item` is
// not written.
ScriptAddress trackedAllocAt(uint32_t size, int32_t tag, uint32_t* item)
{
    TrackedTotals& totals = interp->memory.totals;
    const bool refused = !withinLimit(size);
    if (refused) size = kRefusedSize;
    ScriptAddress block = refused && totals.refusedBlocks >= kMaxRefusedBlocks ? 0 : interp->space.allocBlock(size);
    totals.lastSize = block ? size : 0;
    if (!block) return 0;
    *item = record(interp->space.host(block), size, tag, ++totals.serial, true, refused);
    return block;
}

ScriptAddress trackedAlloc(uint32_t size, int32_t tag)
{
    uint32_t item;
    return trackedAllocAt(size, tag, &item);
}

// `index` is a shortcut from trackedAllocAt that spares the search. It is trusted only if the
// entry still holds this very address, as the entry may have been freed and reused since.
void trackedFreeAt(ScriptAddress block, uint32_t index)
{
    void* host = interp->space.host(block);
    MemoryBucket& b = interp->memory.buckets[bucketOf(host)];
    if (block && index < b.count && b.items[index].address == host && b.items[index].inScriptSpace) {
        interp->space.freeBlock(block, b.items[index].size);
        forget(&b.items[index]);
    } else {
        trackedFree(block);  // the item moved (a realloc): look it up
    }
}

ScriptAddress trackedAllocPermanent(uint32_t size, int32_t tag)
{
    ScriptAddress block = trackedAlloc(size, tag);
    if (block) setMemoryMark(interp->space.host(block), kMarkPermanent);
    return block;
}

// Resizes as realloc does: a null block allocates, size 0 frees. A block that isn't tracked in the
// script space gives 0. Serial and permanent mark survive, so a block made before a unit and
// resized within it is not swept by that unit's rollback.
ScriptAddress trackedRealloc(ScriptAddress block, int32_t tag, uint32_t size)
{
    if (!block) return trackedAlloc(size, tag);
    MemoryItem* item = findItem(interp->space.host(block));
    if (!item || !item->inScriptSpace) return 0;
    if (size == 0) {
        trackedFree(block);
        interp->memory.totals.lastSize = 0;
        return 0;
    }
    // The whole new size is tested on top of the old block: growing 100 bytes to 150 with 1000
    // bytes tracked checks 1150. On refusal the block is resized to 4 bytes instead.
    if (!withinLimit(size)) size = kRefusedSize;
    uint32_t oldSize = item->size;
    if (ScriptSpace::blockCapacity(size) == ScriptSpace::blockCapacity(oldSize)) {
        // Same class: the block stays; a grown tail reads as zero.
        if (size > oldSize) std::memset(interp->space.host(block + oldSize), 0, size - oldSize);
        interp->memory.totals.bytes += size;
        interp->memory.totals.bytes -= oldSize;
        item->size = size;
        item->tag = tag;
        // Resized, it is an ordinary block (a moved one is recorded anew).
        if (item->refused) --interp->memory.totals.refusedBlocks;
        item->refused = false;
        interp->memory.totals.lastSize = size;
        return block;
    }
    // The new block is taken before the old one is given up, so on failure the old block and its
    // record are untouched.
    ScriptAddress moved = interp->space.allocBlock(size);
    if (!moved) {
        interp->memory.totals.lastSize = 0;
        return 0;
    }
    std::memcpy(interp->space.host(moved), interp->space.host(block), size < oldSize ? size : oldSize);
    // Read before forget and record, since record may reuse this very entry.
    uint32_t serial = item->serial;
    uint8_t mark = item->mark;
    interp->space.freeBlock(block, oldSize);
    forget(item);
    record(interp->space.host(moved), size, tag, serial, true);
    if (mark == kMarkPermanent) setMemoryMark(interp->space.host(moved), mark);
    interp->memory.totals.lastSize = size;
    return moved;
}

void trackedFree(ScriptAddress block)
{
    MemoryItem* item = findItem(block ? interp->space.host(block) : nullptr);
    if (!item || !item->inScriptSpace) return;  // not a tracked block: nothing to give back
    interp->space.freeBlock(block, item->size);
    forget(item);
}

bool isTrackedScriptBlock(ScriptAddress block)
{
    MemoryItem* item = findItem(block ? interp->space.host(block) : nullptr);
    return item && item->inScriptSpace;
}

// True only for blocks that scripts allocated themselves: other tags and permanent blocks are
// ruled out.
bool isScriptHeapBlock(ScriptAddress block)
{
    MemoryItem* item = findItem(block ? interp->space.host(block) : nullptr);
    return item && item->inScriptSpace && item->mark != kMarkPermanent && item->tag == kScriptHeapTag;
}

// A later allocation at the same address gets a new serial, so a stored serial tells whether the
// block is still the same one. 0 when nothing matches.
uint32_t trackedBlockSerial(ScriptAddress block, int32_t tag)
{
    const MemoryItem* item = findItem(block ? interp->space.host(block) : nullptr);
    return item && item->inScriptSpace && item->mark != kMarkPermanent && item->tag == tag ? item->serial : 0;
}

// Unlike script blocks, a refused host request gives null and no small substitute. The block is
// zeroed. Size 0 takes one real byte but is recorded as 0.
void* trackedAllocHost(size_t size, int32_t tag)
{
    if (size > UINT32_MAX || !withinLimit(size)) return nullptr;
    void* block = std::calloc(1, size ? size : 1);
    interp->memory.totals.lastSize = block ? static_cast<uint32_t>(size) : 0;
    if (block) record(block, static_cast<uint32_t>(size), tag, ++interp->memory.totals.serial, false);
    return block;
}

void* trackedReallocHost(void* block, int32_t tag, size_t size)
{
    if (!block) return trackedAllocHost(size, tag);
    if (size == 0) {
        trackedFreeHost(block);
        return nullptr;
    }
    MemoryItem* item = findItem(block);
    if (item && item->inScriptSpace) return nullptr;
    if (size > UINT32_MAX || !withinLimit(size)) return nullptr;
    uint32_t oldSize = item ? item->size : 0;
    // Worked out before realloc, after which the old address must no longer be used.
    const int oldBucket = bucketOf(block);
    void* moved = std::realloc(block, size);
    if (!moved) return nullptr;
    // Keeps the promise of calloc for the grown tail. For an untracked block the old size is
    // unknown, so nothing is cleared.
    if (size > oldSize && item) std::memset(static_cast<char*>(moved) + oldSize, 0, size - oldSize);
    interp->memory.totals.lastSize = static_cast<uint32_t>(size);
    if (!item) return moved;
    uint32_t serial = item->serial;
    uint8_t mark = item->mark;
    // Records are found by address, so one whose address now falls in another bucket must be
    // entered there, with its old serial and mark. Within the same bucket it is updated in place.
    if (bucketOf(moved) != oldBucket) {
        forget(item);
        record(moved, static_cast<uint32_t>(size), tag, serial, false);
        if (mark == kMarkPermanent) setMemoryMark(moved, mark);
        return moved;
    }
    interp->memory.totals.bytes += size;
    interp->memory.totals.bytes -= item->size;
    item->size = static_cast<uint32_t>(size);
    item->address = moved;
    item->tag = tag;
    return moved;
}

// A pointer without a record still goes to std::free, so it must come from the malloc family.
// Script-space blocks are left alone.
void trackedFreeHost(void* block)
{
    if (!block) return;
    MemoryItem* item = findItem(block);
    if (item && item->inScriptSpace) return;
    if (item) forget(item);
    std::free(block);
}

// Counts bytes that have no record of their own, such as the data areas. Whoever charges them must
// release the same number.
bool chargeTrackedBytes(uint64_t bytes)
{
    if (!withinLimit(bytes)) return false;
    interp->memory.totals.bytes += bytes;
    return true;
}

void releaseTrackedBytes(uint64_t bytes)
{
    interp->memory.totals.bytes -= bytes;
}

int32_t findMemoryItem(const void* address)
{
    MemoryItem* item = findItem(address);
    return item ? static_cast<int32_t>(item - interp->memory.buckets[bucketOf(address)].items) : -1;
}

void setMemoryMark(const void* address, uint8_t mark)
{
    if (MemoryItem* item = findItem(address)) item->mark = mark;
}

// Frees blocks with serials from `first` up to but not including `end`. Emptied entries stay where
// they are, so the loop can go on through the same array.
void freeItemsSince(uint32_t first, uint32_t end)
{
    for (MemoryBucket& b : interp->memory.buckets)
        for (uint32_t k = 0; k < b.count; ++k) {
            MemoryItem& item = b.items[k];
            if (!item.address || item.mark == kMarkPermanent) continue;
            if (item.serial < first || item.serial >= end) continue;
            releaseBlock(&item);
            forget(&item);
        }
}

// The copy is a tracked host block, freed with trackedFreeHost or by a rollback that covers it.
// Null when memory or the limit refuses.
char* duplicateString(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(trackedAllocHost(n, 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Returns how many of the `n` bytes lie past `end`, or 0. With start 100, end 140, address 130 and
// n 16, ten bytes are left and the result is 6. Signed 64-bit arithmetic keeps an address beyond
// the end from wrapping: 150 gives 26. A range whose end is not above its start counts as
// unbounded and is not checked.
int64_t checkBufferRange(ScriptAddress address, ScriptAddress start, ScriptAddress end, uint32_t n)
{
    bool unbounded = end <= start || (start == 0 && end == kUnboundedEnd);
    if (unbounded) return 0;
    int64_t excess = static_cast<int64_t>(n) - (static_cast<int64_t>(end) - address);
    if (excess > 0)
        reportRuntimeMessage(address ? "Access beyond array\n"
                                     : "Invalid value. Please, make sure initialize the variable.\n");
    return excess > 0 ? excess : 0;
}

// Must be read right after the allocation in question, since the next one overwrites it.
uint32_t lastSize()
{
    return interp->memory.totals.lastSize;
}
