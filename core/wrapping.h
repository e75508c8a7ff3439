// Sums, differences and negations of 32-bit positions and their offsets.
// Positions, margins and path values come from game files and scripts with
// any value, so their arithmetic wraps around at the ends of the int range,
// as on the 32-bit platform the files were made for, and never overflows
// into undefined behaviour.
#pragma once
#include <cstdint>

inline int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrappingSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The negation of INT32_MIN is INT32_MIN.
inline int32_t wrappingNegate(int32_t a)
{
    return wrappingSub(0, a);
}
