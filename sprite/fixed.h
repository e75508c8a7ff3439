// Fixed point with 11 fraction bits: 2048 is 1.0.
#pragma once
#include <cstdint>

enum { KR_FIXED_ONE = 2048, KR_FIXED_SHIFT = 11 };

// Product of two fixed-point values: 64 bits, arithmetic shift (a floor).
inline int32_t krFixedMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>((int64_t(a) * b) >> KR_FIXED_SHIFT);
}

// Fixed point to a whole pixel: adds 1/32 of a pixel, then floors.
inline int32_t krFixedToPixel(int64_t v)
{
    return static_cast<int32_t>((v + 64) >> KR_FIXED_SHIFT);
}

// Position and scale of a node.
struct KrTransform {
    int32_t x = 0, y = 0;
    int32_t xScale = KR_FIXED_ONE, yScale = KR_FIXED_ONE;

    bool IsUnscaled() const { return xScale == KR_FIXED_ONE && yScale == KR_FIXED_ONE; }
};
