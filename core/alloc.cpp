#include "core/alloc.h"

#include "core/error_box.h"
#include "core/purgeable.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

const char* const notEnoughMemoryText = "Not Enough Memory to execute the game";

std::atomic<uint8_t> mainRunningFlag{1};
std::atomic<uint8_t> shuttingDownFlag{0};

namespace {

std::atomic<std::thread::id> mainThread{};
std::atomic<bool> exiting{false};

void* standardAllocateAligned(size_t alignment, size_t size)
{
    return std::aligned_alloc(alignment, size);
}

// Constant-initialised: operator new may run before any dynamic initialiser.
constexpr RawAllocator standardAllocator{std::malloc, std::realloc, std::calloc, standardAllocateAligned, std::free};
RawAllocator raw = standardAllocator;

std::atomic<bool> reported{false};

constexpr Uint32 lateExitDelay = 2000;  // ms a second failing thread gives the first

[[noreturn]] void reportAndExit()
{
    if (!reported.exchange(true)) showErrorBox("Error", notEnoughMemoryText);
    std::fflush(nullptr);
    _exit(5);
}

// Ends the process after an allocation that nothing could satisfy. Only the
// main thread closes audio and shuts SDL down: on the audio thread closing
// the device would wait for that very thread, and elsewhere the main thread
// may be using SDL. The exit skips static destruction, which would run while
// the other threads still use the global objects.
//
// A thread that fails while another is already on its way out leaves the
// exit to that one, but not for ever: the first may be the main thread,
// closing the audio device and so waiting for the mixer callback that is
// the second.
[[noreturn]] void outOfMemoryExit()
{
    if (exiting.exchange(true)) {
        SDL_Delay(lateExitDelay);
        reportAndExit();
    }
    mainRunningFlag = 0;
    if (onMainThread()) {
        Mix_CloseAudio();
        SDL_Quit();
    }
    reportAndExit();
}

// The policy shared by every allocation function: try, and after each
// failure release memory and try again.
template <class TryAllocate> void* allocateUnderPolicy(size_t request, TryAllocate tryAllocate)
{
    for (;;) {
        if (void* block = tryAllocate()) return block;
        if (!freeMemoryOrExit(request)) return nullptr;
    }
}

}  // namespace

RawAllocator standardRawAllocator()
{
    return standardAllocator;
}

void setRawAllocator(const RawAllocator& allocator)
{
    raw = allocator;
}

void setMainThread()
{
    mainThread = std::this_thread::get_id();
}

bool onMainThread()
{
    return mainThread.load() == std::this_thread::get_id();
}

bool freeMemoryOrExit(size_t size)
{
    if (shuttingDownFlag) return false;
    if (purgeMemory(size)) return true;
    outOfMemoryExit();
}

void* safeMalloc(size_t size)
{
    return allocateUnderPolicy(size, [&] { return raw.allocate(size); });
}

void* safeRealloc(size_t size, void* block)
{
    if (size == 0 && block) {
        raw.release(block);
        return nullptr;
    }
    return allocateUnderPolicy(size, [&] { return raw.reallocate(block, size); });
}

void* safeCalloc(size_t count, size_t size)
{
    // A product that overflows is never asked of the run-time allocator: it
    // fails as the largest request.
    const bool overflows = count != 0 && size > SIZE_MAX / count;
    return allocateUnderPolicy(overflows ? SIZE_MAX : count * size,
                               [&] { return overflows ? nullptr : raw.allocateZeroed(count, size); });
}

void* safeAlignedMalloc(size_t alignment, size_t size)
{
    // The aligned allocator wants a size that is a multiple of the alignment.
    const size_t rounded = size > SIZE_MAX - alignment ? SIZE_MAX : (size + alignment - 1) / alignment * alignment;
    return allocateUnderPolicy(rounded, [&] {
        return rounded == SIZE_MAX ? nullptr : raw.allocateAligned(alignment, rounded ? rounded : alignment);
    });
}

void safeFree(void* block)
{
    if (block) raw.release(block);
}
