// Records the largest block asked of the program's allocator while it lives,
// for tests that check memory follows what the data really holds.
#pragma once
#include "core/alloc.h"

#include <algorithm>
#include <cstdlib>

namespace testdata {

class LargestAllocation {
public:
    LargestAllocation()
    {
        largest = 0;
        RawAllocator recording = standardRawAllocator();
        recording.allocate = [](size_t size) {
            largest = std::max(largest, size);
            return std::malloc(size);
        };
        recording.reallocate = [](void* block, size_t size) {
            largest = std::max(largest, size);
            return std::realloc(block, size);
        };
        recording.allocateZeroed = [](size_t count, size_t size) {
            largest = std::max(largest, count * size);
            return std::calloc(count, size);
        };
        setRawAllocator(recording);
    }
    ~LargestAllocation() { setRawAllocator(standardRawAllocator()); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    static inline size_t largest = 0;
};

}  // namespace testdata
