// The script space under an address-space limit that refuses the whole
// 4 GiB range: the reservation falls back to a range that holds the heap
// asked for, and the 32-bit world inside it keeps its checks.
#include "interpreter/vm/address_space.h"
#include "interpreter/vm/memory.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// The address space the process has mapped now, from /proc.
uint64_t mappedBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned long long kib = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) break;
    if (status) std::fclose(status);
    return kib << 10;
}

// Limits the process's address space to what it maps now and `more`.
bool limitAddressSpaceTo(uint64_t more)
{
    const uint64_t bytes = mappedBytes() + more;
    const rlimit limit{bytes, bytes};
    return mappedBytes() != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

// Each case runs in a child of its own, whose limit goes with it.
TEST(ScriptSpaceDeathTest, AnAddressSpaceLimitGetsAHeapForTheMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps more address space than any limit allows";
#endif
    const uint64_t heap = scriptHeapBytesFor(kDefaultMaxGameMem);
    const uint64_t fallback = ScriptSpace::bytesForHeap(heap);
    ASSERT_LT(fallback, ScriptSpace::kMaxSpaceBytes);
    EXPECT_EXIT(
        {
            if (!limitAddressSpaceTo(fallback + (256ull << 20))) std::exit(2);
            ScriptSpace space;
            if (!space.reserveWithHeapOf(heap) || space.size() != fallback) std::exit(3);
            // The heap holds what was asked for, block by block, and no more.
            const uint64_t block = 16ull << 20;
            ScriptAddress last = 0;
            for (uint64_t held = 0; held + block <= heap; held += block)
                if (!(last = space.allocBlock(block))) std::exit(4);
            if (!space.isAccessible(last, block)) std::exit(5);
            uint64_t more = 0;
            while (space.allocBlock(block)) ++more;
            if (space.isAccessible(space.size(), 1) || more * block > space.size() - heap) std::exit(6);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            if (!limitAddressSpaceTo(fallback / 2)) std::exit(2);
            ScriptSpace space;
            std::exit(!space.reserveWithHeapOf(heap) && errno == ENOMEM && !space.isReserved() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
