// Purgeable memory blocks: memory whose owner may lose it whenever it is not
// locked, and the purge that releases it when an allocation fails.
//
// A block is one allocation: a header holding the address of its record,
// then the bytes handed to the owner. The owner's pointer (its "slot") holds
// the address just past the header; the purge clears that slot, so an owner
// checks its pointer before every use, and locks the block while using it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct stMem {
    void** owner;                 // the owner's slot; null once the block is freed
    size_t size;                  // bytes allocated for the block, header included
    std::atomic<int32_t> locked;  // 1 while the owner uses the bytes
    stMem* next;                  // the purgeable list's own link, so the purge never allocates
};

// Pointer-sized record address, padded so the owner's bytes stay 16-byte aligned.
constexpr size_t purgeableHeaderSize = 16;

// Stores the new block's bytes in *ownerSlot (null on failure). The block
// starts locked; the owner unlocks it once it has filled it.
void allocPurgeableBlock(size_t size, void** ownerSlot);
// Releases a block given the address its owner holds, and clears the owner's
// slot. The record stays in the list until a purge drops it.
void freePurgeableBlock(void* address);
// Appends a record to the purgeable list (oldest first).
void addPurgeableBlock(stMem* record);

// Locks the block in *ownerSlot against the purge; false when it was purged.
bool lockPurgeableBlock(void** ownerSlot);
void unlockPurgeableBlock(void* address);

// Releases memory for a request of `request` bytes: first the game's own
// objects (on the main thread only), then unlocked purgeable blocks from the
// oldest, until twice the request is freed or a locked block is reached.
// True when the blocks freed cover the request.
bool purgeMemory(size_t request);

// Sum of the sizes of the blocks in the purgeable list, headers included.
size_t purgeableTotal();
