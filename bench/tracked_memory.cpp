// Tracked memory under load: a malloc/free churn beside 100,000 live script
// blocks (the bucket scans), and the rollback of many small failed units.
#include <chrono>
#include <cstdio>
#include <vector>

#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main()
{
    if (!initInterpreter()) return 1;
    std::vector<ScriptAddress> live;
    // Sizes cycle through 32 to 231 bytes. These blocks stay live to the end of the run, so every
    // later measurement has them as its background.
    for (int k = 0; k < 100000; ++k) live.push_back(trackedAlloc(32 + k % 200, 0));

    constexpr int kPairs = 1000000;
    auto start = std::chrono::steady_clock::now();
    // Each block is freed before the next is allocated, so the live count stays near 100,000
    // however many pairs run.
    for (int k = 0; k < kPairs; ++k) trackedFree(trackedAlloc(48 + k % 64, 0));
    double churn = seconds(start);
    std::printf("alloc + free beside 100k live blocks   %7.1f ns per pair\n", churn * 1e9 / kPairs);

    start = std::chrono::steady_clock::now();
    for (int k = 0; k < kPairs / 10; ++k) {
        // 7 and 100,000 share no factor, so the 100,000 rounds visit each live block exactly once.
        // The returned address replaces the old one in the list, since a resize may move the
        // block.
        ScriptAddress b = live[k * 7 % live.size()];
        live[k * 7 % live.size()] = trackedRealloc(b, 0, 64 + k % 300);
    }
    double resize = seconds(start);
    std::printf("realloc of live blocks                 %7.1f ns each\n", resize * 1e9 / (kPairs / 10));

    // A failed unit: 20 blocks, then the rollback's sweep.
    constexpr int kUnits = 1000;
    start = std::chrono::steady_clock::now();
    for (int u = 0; u < kUnits; ++u) {
        // Read before the unit allocates, so that the sweep starts past the serials already given
        // to the live blocks.
        uint32_t first = interp->memory.totals.serial + 1;
        for (int k = 0; k < 20; ++k) trackedAlloc(24, 0);
        freeItemsSince(first, interp->memory.totals.serial + 1);
    }
    double rollback = seconds(start);
    std::printf("rollback of a 20-block unit            %7.1f us each (%u live items)\n", rollback * 1e6 / kUnits,
                interp->memory.totals.liveItems);
    return 0;
}
