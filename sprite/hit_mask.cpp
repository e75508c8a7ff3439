#include "sprite/hit_mask.h"
#include <algorithm>
#include "core/compression.h"

namespace {

// k set bits (1..32) whose highest is bit top.
uint32_t bitsBelow(int top, int k)
{
    uint32_t ones = k >= 32 ? ~0u : (1u << k) - 1;
    return ones << (top - k + 1);
}

int countBits(uint32_t w)
{
    return __builtin_popcount(w);
}

} // namespace

KrHitMask::KrHitMask(int width, int height, int32_t xs, int32_t ys)
    : wordsPerRow((std::max(width, 0) + 31) / 32), rows(std::max(height, 0)), xScale(xs), yScale(ys)
{
    bits.reset(new uint32_t[size_t(wordsPerRow) * size_t(rows)]());
}

bool KrHitMask::Fits(int64_t width, int64_t height)
{
    if (width < 0 || height < 0 || width > INT32_MAX - 31 || height > INT32_MAX) return false;
    return height == 0 || (width + 31) / 32 * 4 <= int64_t(kMaxUnpackedSize) / height;
}

void KrHitMask::SetRun(int y, int x, int n)
{
    uint32_t* w = MutableRow(y) + x / 32;
    int bit = 31 - x % 32;
    if (n > 0 && bit != 31) {
        int k = std::min(n, bit + 1);
        *w++ |= bitsBelow(bit, k);
        n -= k;
    }
    for (; n >= 32; n -= 32) *w++ = ~0u;
    if (n > 0) *w |= bitsBelow(31, n);
}

void KrHitMask::CopyRow(int from, int to)
{
    std::copy(Row(from), Row(from) + wordsPerRow, MutableRow(to));
}

int KrHitMask::CountOverlap(int dx, int dy, const KrRect& overlap, const KrHitMask* a, const KrHitMask* b)
{
    if (dx < 0 || overlap.IsEmpty()) return 0;
    const int first = dx / 32, shift = dx % 32;
    const int last = int((int64_t(dx) + overlap.Width() - 1) / 32);
    const int words = std::min({last - first + 1, a->wordsPerRow - first, b->wordsPerRow + 1});
    if (words <= 0) return 0;
    const int rowA = std::max(dy, 0), rowB = std::max(-dy, 0);
    int total = 0;
    for (int r = 0; r < overlap.Height(); ++r) {
        if (rowA + r >= a->rows || rowB + r >= b->rows) break;
        const uint32_t* wa = a->Row(rowA + r) + first;
        const uint32_t* wb = b->Row(rowB + r);
        for (int i = 0; i < words; ++i) {
            uint32_t cur = i < b->wordsPerRow ? wb[i] : 0;
            uint32_t spill = shift && i > 0 ? wb[i - 1] << (32 - shift) : 0;
            total += countBits(wa[i] & ((cur >> shift) | spill));
        }
    }
    return total;
}

int KrHitMask::CountSet(int x, int y, const KrRect& overlap, const KrHitMask* mask)
{
    if (overlap.IsEmpty() || mask->wordsPerRow == 0) return 0;
    const int64_t from = std::max<int64_t>(x, 0) / 32;
    const int64_t to = std::min<int64_t>((int64_t(x) + overlap.Width() - 1) / 32, mask->wordsPerRow - 1);
    int total = 0;
    const int top = std::max(y, 0);
    for (int r = 0; r < overlap.Height() && top + r < mask->rows; ++r) {
        const uint32_t* row = mask->Row(top + r);
        for (int64_t i = from; i <= to; ++i) total += countBits(row[i]);
    }
    return total;
}
