// One bit per pixel that takes part in pixel-exact collision, shared by
// sprite frames and canvases.
//
// Rows of 32-bit words; the pixel in column x is bit (31 - x % 32) of word
// x / 32, so the first pixel of a row is the most significant bit of its
// first word. Bits right of the width are 0.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include "sprite/rect.h"

class KrHitMask {
public:
    // Zeroed bits; negative sizes count as 0.
    KrHitMask(int width, int height, int32_t xScale, int32_t yScale);
    KrHitMask(const KrHitMask&) = delete;
    KrHitMask& operator=(const KrHitMask&) = delete;

    // Whether a mask of that size may be made: no size below 0, and no more
    // bits than the game's largest unpacked block holds bytes.
    static bool Fits(int64_t width, int64_t height);

    // Pixels set in both masks, b's column 0 lying over column dx of a
    // (dx >= 0) and its row 0 over row dy of a (dy < 0: row -dy of b over
    // row 0 of a), over the height and width of overlap.
    // Both counts stop at the end of the row where they reach enough: below
    // enough a count is exact, otherwise it is at least enough (and no more
    // than the exact count).
    static int CountOverlap(int dx, int dy, const KrRect& overlap, const KrHitMask* a, const KrHitMask* b,
                            int enough = INT_MAX);
    // Set bits in columns x .. x + overlap width - 1 (those of them inside
    // the mask), over overlap's height from row max(y, 0).
    static int CountSet(int x, int y, const KrRect& overlap, const KrHitMask* mask, int enough = INT_MAX);
    // The counts use the processor's bit-count instruction when it has one
    // (the default); off, the portable count, which gives the same results.
    static void UseHardwareCount(bool on);

    // Sets n bits of row y from column x on: single bits up to the next
    // word, whole words, then the rest. The caller keeps the run in the row.
    void SetRun(int y, int x, int n);
    // Row to becomes a copy of row from.
    void CopyRow(int from, int to);
    bool IsSet(int x, int y) const { return (Row(y)[x / 32] >> (31 - x % 32)) & 1u; }

    int WordsPerRow() const { return wordsPerRow; }
    int Rows() const { return rows; }
    const uint32_t* Row(int y) const { return bits.get() + int64_t(y) * wordsPerRow; }
    int32_t XScale() const { return xScale; }
    int32_t YScale() const { return yScale; }

private:
    uint32_t* MutableRow(int y) { return bits.get() + int64_t(y) * wordsPerRow; }

    int32_t wordsPerRow;
    int32_t rows;
    std::unique_ptr<uint32_t[]> bits;
    int32_t xScale, yScale;
};
