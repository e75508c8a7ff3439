// The one allocation path of the program and its out-of-memory policy.
//
// Every allocation of the program's own code (operator new and the
// safeMalloc family) asks the run-time allocator; when that fails the game
// releases what it can and the allocation is tried again. When nothing more
// can be released the process ends with "Not Enough Memory to execute the
// game" and exit code 5. Only while the program shuts down is a failure
// handed back to the caller as null.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The text of both out-of-memory reports: the allocator's own (caption
// "Error") and the abnormal-exit handler's (caption "Error 2").
extern const char* const notEnoughMemoryText;

// Set while the game's main function runs; cleared by the entry code after
// it returns, by the abnormal-exit handler after its report, and by the
// out-of-memory exit just before its own report, so only one report shows.
extern std::atomic<uint8_t> mainRunningFlag;
// Set when shutdown begins; from then on a failed allocation returns null.
extern std::atomic<uint8_t> shuttingDownFlag;

// The thread that runs the game. Only it may release the game's objects in
// a purge and tear SDL down on the way out.
void setMainThread();
bool onMainThread();

void* safeMalloc(size_t size);
// A size of 0 with a block frees the block and returns null.
void* safeRealloc(size_t size, void* block);
// The request counts count x size bytes, the largest size when that overflows.
void* safeCalloc(size_t count, size_t size);
// alignment is a power of two.
void* safeAlignedMalloc(size_t alignment, size_t size);
void safeFree(void* block);

// After a failed allocation of size bytes: false while shutting down, true
// when the purge freed enough to try again; otherwise the process ends.
bool freeMemoryOrExit(size_t size);

// The run-time allocator under the policy. Tests put in one that fails on
// purpose; every function must be set.
struct RawAllocator {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* block, size_t size);
    void* (*allocateZeroed)(size_t count, size_t size);
    void* (*allocateAligned)(size_t alignment, size_t size);
    void (*release)(void* block);
};
RawAllocator standardRawAllocator();
void setRawAllocator(const RawAllocator& allocator);
