// Field access inside a checked pixel block (little-endian, unaligned).
#pragma once
#include <cstdint>
#include "sprite/sprite_frame.h"

inline uint32_t krBlockU16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

inline uint32_t krBlockU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A segment's packed word (end, start, alpha bit, depth) and its fields,
// for walks that look at a run's columns before its pixels.
inline uint32_t krSegmentWord(const uint8_t* seg)
{
    return krBlockU32(seg + 4);
}
inline int krSegmentEnd(uint32_t word)
{
    return int(word & KR_SEGMENT_END_MASK);
}
inline int krSegmentStart(uint32_t word)
{
    return int((word >> KR_SEGMENT_START_SHIFT) & KR_SEGMENT_END_MASK);
}
inline int krSegmentDepth(uint32_t word)
{
    return int(word >> KR_SEGMENT_BPP_SHIFT);
}
inline bool krSegmentAlpha(uint32_t word)
{
    return (word & KR_SEGMENT_ALPHA_BIT) != 0;
}

// One run of a line.
struct KrSegment {
    int start, end, bpp;
    bool alpha;
    const uint8_t* pixels;

    KrSegment(const uint8_t* block, const uint8_t* seg)
    {
        const uint32_t word = krSegmentWord(seg);
        end = krSegmentEnd(word);
        start = krSegmentStart(word);
        bpp = krSegmentDepth(word);
        alpha = krSegmentAlpha(word);
        pixels = block + krBlockU32(seg);
    }
};

// The segments of line y: count and the first segment's address.
inline const uint8_t* krLineSegments(const uint8_t* block, int y, int* count)
{
    const uint8_t* line = block + 8 * size_t(y);
    *count = int(krBlockU16(line));
    return block + krBlockU32(line + 4);
}
