// Tracked memory: every block the interpreter makes for itself or for
// scripts is recorded with a creation serial, so that a failed unit can be
// rolled back by freeing exactly what it made, and counted against the
// script memory limit vekMaxGameMem in game mode.
//
// Two homes:
//   - script blocks (malloc, frame blocks, aggregates, string literals,
//     published records) live in the script space and are named by their
//     script address;
//   - the interpreter's own structures (symbols, types, code, stacks) live
//     in host memory, out of the scripts' reach.
// Both are recorded in the one item table, keyed by host address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/vm/address_space.h"

enum MemoryMark : uint8_t { kMarkLive = 0, kMarkPermanent = 2, kMarkFreed = 255 };

struct MemoryItem {
    uint32_t size;
    void* address;  // null once freed
    uint8_t mark;
    bool inScriptSpace;
    bool refused;      // the 4-byte block of a request the limit refused
    const char* file;  // always ""
    int32_t tag;       // call-site number, for diagnostics
    uint32_t serial;
};

// Script blocks. trackedAlloc returns a zero-filled block, a 4-byte block
// when the limit refuses the request, or 0 when the space is exhausted.
// The 4-byte blocks of refused requests that are live at once are at most
// kMaxRefusedBlocks: past that a refused request gets 0, so that a script
// asking again and again beyond the limit does not grow the host's memory
// by an item each time.
constexpr uint32_t kMaxRefusedBlocks = 4096;
ScriptAddress trackedAlloc(uint32_t size, int32_t tag);
// The same, also giving the item's place in its bucket, so that the block
// can be freed again without a bucket scan (frame blocks, once per call).
ScriptAddress trackedAllocAt(uint32_t size, int32_t tag, uint32_t* item);
void trackedFreeAt(ScriptAddress block, uint32_t item);
ScriptAddress trackedRealloc(ScriptAddress block, int32_t tag, uint32_t size);
void trackedFree(ScriptAddress block);
// True when `block` is a live tracked script block.
bool isTrackedScriptBlock(ScriptAddress block);
// The tag of the blocks the script's malloc, calloc and realloc make; the
// script's free and realloc accept only a live block with this tag, so a
// script cannot free the host's records, literals or frame blocks.
constexpr int32_t kScriptHeapTag = 100;
bool isScriptHeapBlock(ScriptAddress block);
// The tag of the blocks that file-level and static aggregates are given.
constexpr int32_t kGlobalBlockTag = 20;
// The serial of the live tracked script block that starts at `block`, was
// made with `tag` and is not permanent; 0 when there is none.
uint32_t trackedBlockSerial(ScriptAddress block, int32_t tag);

// A permanent script block: no rollback frees it. This is how the host
// publishes its records to scripts (limit word, actor variables, texts).
ScriptAddress trackedAllocPermanent(uint32_t size, int32_t tag);

// Host blocks. A request the limit refuses gives null (the caller stops)
// rather than a smaller block it could overrun.
void* trackedAllocHost(size_t size, int32_t tag);
void* trackedReallocHost(void* block, int32_t tag, size_t size);
void trackedFreeHost(void* block);

// Bytes of the data areas, committed in place, counted as permanent;
// releaseTrackedBytes gives back what a failed start-up charged.
bool chargeTrackedBytes(uint64_t bytes);
void releaseTrackedBytes(uint64_t bytes);

// Index of the live item of a host address in its bucket, or -1.
int32_t findMemoryItem(const void* address);
void setMemoryMark(const void* address, uint8_t mark);
// Frees every live item with a serial in [first, end) that is not permanent.
void freeItemsSince(uint32_t first, uint32_t end);

char* duplicateString(const char* text);  // host copy

// Range check of the string and memory built-ins; returns the excess (0
// when the n bytes fit or the pointer is unbounded).
int64_t checkBufferRange(ScriptAddress address, ScriptAddress start, ScriptAddress end, uint32_t n);

// Module totals.
struct TrackedTotals {
    uint64_t bytes = 0;
    uint32_t liveItems = 0;
    uint32_t serial = 0;         // last serial given
    uint32_t lastSize = 0;       // size obtained by the latest alloc or realloc
    uint32_t refusedBlocks = 0;  // live items marked refused
};
uint32_t lastSize();

// The limit word lives in the script space so that scripts can read and set
// it; its address is what the binding binds "vekMaxGameMem" to.
constexpr uint32_t kDefaultMaxGameMem = 0x8000000;
uint32_t vekMaxGameMem();
void setVekMaxGameMem(uint32_t bytes);
ScriptAddress vekMaxGameMemAddress();

// The game-mode flag of the game controller is read through the settings'
// gameModeProbe (interpreter.h): while it is unset or says no, there is no
// limit.

// The items of one bucket of the tracked-memory table (by host address).
struct MemoryBucket {
    uint32_t count = 0;  // entries in use (live or freed-and-reusable)
    uint32_t capacity = 0;
    uint32_t firstFree = 0;  // no freed entry lies below this index
    MemoryItem* items = nullptr;
};
constexpr int kMemoryBuckets = 203;

struct MemoryState {
    TrackedTotals totals;
    MemoryBucket buckets[kMemoryBuckets];
    ScriptAddress limitWord = 0;  // 0 until initTrackedMemory
    uint32_t limitBeforeSpace = kDefaultMaxGameMem;
};

// Reserves the script space: all of it, or, under an address-space limit
// that refuses so much, a heap for what the memory limit lets scripts hold
// (see scriptHeapBytesFor). When even that is refused, the reason is said
// once on standard error. True once the space is reserved.
bool reserveScriptSpace();
// The heap a memory limit needs: every block takes a power-of-two class, so
// up to twice the bytes the limit counts, and the host's records (actor
// variables and the like), which the limit does not count, get room of
// their own.
uint64_t scriptHeapBytesFor(uint32_t limit);

// Creates the limit word in the space (called by initInterpreter).
bool initTrackedMemory();
