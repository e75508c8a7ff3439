// A run-time allocator that fails on request, and a fixture that starts and
// ends every test with an empty purgeable list.
#pragma once
#include "core/alloc.h"
#include "core/core_services.h"
#include "core/purgeable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace alloctest {

// Allocations left to fail; INT_MAX fails them all.
inline std::atomic<int> failuresLeft{0};

inline bool failThisOne()
{
    int left = failuresLeft.load();
    while (left > 0 && !failuresLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

inline RawAllocator failingAllocator()
{
    RawAllocator fake = standardRawAllocator();
    fake.allocate = [](size_t size) { return failThisOne() ? nullptr : std::malloc(size); };
    fake.reallocate = [](void* block, size_t size) { return failThisOne() ? nullptr : std::realloc(block, size); };
    fake.allocateZeroed = [](size_t count, size_t size) { return failThisOne() ? nullptr : std::calloc(count, size); };
    return fake;
}

// Makes the next `count` allocations fail for as long as it lives.
class FailNextAllocations {
public:
    explicit FailNextAllocations(int count)
    {
        failuresLeft = count;
        setRawAllocator(failingAllocator());
    }
    ~FailNextAllocations()
    {
        setRawAllocator(standardRawAllocator());
        failuresLeft = 0;
    }
};

class AllocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setMainThread();
        purgeMemory(SIZE_MAX);
        ASSERT_EQ(purgeableTotal(), 0u);
    }
    void TearDown() override
    {
        runtimePurge.restore();
        shuttingDownFlag = 0;
        for (void*& slot : slots) {
            unlockPurgeableBlock(slot);
            freePurgeableBlock(slot);
        }
        purgeMemory(SIZE_MAX);
    }

    // A block of `total` bytes, header included, in slots[index].
    void* makeBlock(int index, size_t total, bool locked = false)
    {
        allocPurgeableBlock(total - purgeableHeaderSize, &slots[index]);
        if (!locked) unlockPurgeableBlock(slots[index]);
        return slots[index];
    }

    void* slots[8] = {};
    StandIn<void (*)()> runtimePurge;
};

}  // namespace alloctest
