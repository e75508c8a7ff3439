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

// The bit counts of the two counters below: the processor's own instruction
// where it has one (checked once, at run time: the build does not assume
// it), a few shifts and masks otherwise.
struct PortableCount {
    static int of(uint32_t w)
    {
        w = w - ((w >> 1) & 0x55555555u);
        w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
        return int((((w + (w >> 4)) & 0x0f0f0f0fu) * 0x01010101u) >> 24);
    }
};

struct HardwareCount {
    static int of(uint32_t w) { return __builtin_popcount(w); }
};

// Each row runs b's words through a 64-bit window, the previous word above
// the current one, so that a word of a's meets b's bits shifted right by
// shift whatever the shift (0 included). The rows stop once the count has
// reached enough. An overlap within one word of each (small overlaps, the
// most common) takes a loop of its own.
template <class Count>
inline __attribute__((always_inline)) int overlapRows(int rows, int words, int shift, int bWords, const uint32_t* wa,
                                                      int strideA, const uint32_t* wb, int strideB, int enough)
{
    int total = 0;
    if (words == 1 && bWords > 0) {
        for (int r = 0; r < rows && total < enough; ++r, wa += strideA, wb += strideB)
            total += Count::of(*wa & (*wb >> shift));
        return total;
    }
    for (int r = 0; r < rows && total < enough; ++r, wa += strideA, wb += strideB) {
        uint64_t window = 0;
        for (int i = 0; i < words; ++i) {
            window = window << 32 | (i < bWords ? wb[i] : 0u);
            total += Count::of(wa[i] & uint32_t(window >> shift));
        }
    }
    return total;
}

// The set bits of columns first .. last (first <= last) of each row: the
// edge words are masked to the columns in range.
template <class Count>
inline __attribute__((always_inline)) int setRows(int rows, int64_t first, int64_t last, const uint32_t* row,
                                                  int stride, int enough)
{
    const int64_t from = first / 32, to = last / 32;
    const uint32_t head = ~0u >> (first % 32), tail = ~0u << (31 - last % 32);
    int total = 0;
    for (int r = 0; r < rows && total < enough; ++r, row += stride) {
        if (from == to) {
            total += Count::of(row[from] & head & tail);
            continue;
        }
        total += Count::of(row[from] & head) + Count::of(row[to] & tail);
        for (int64_t i = from + 1; i < to; ++i) total += Count::of(row[i]);
    }
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) int overlapRowsHardware(int rows, int words, int shift, int bWords,
                                                          const uint32_t* wa, int strideA, const uint32_t* wb,
                                                          int strideB, int enough)
{
    return overlapRows<HardwareCount>(rows, words, shift, bWords, wa, strideA, wb, strideB, enough);
}

__attribute__((target("popcnt"))) int setRowsHardware(int rows, int64_t first, int64_t last, const uint32_t* row,
                                                      int stride, int enough)
{
    return setRows<HardwareCount>(rows, first, last, row, stride, enough);
}

const bool hasPopcount = __builtin_cpu_supports("popcnt");
bool useHardware = hasPopcount;
#else
int overlapRowsHardware(int rows, int words, int shift, int bWords, const uint32_t* wa, int strideA, const uint32_t* wb,
                        int strideB, int enough)
{
    return overlapRows<HardwareCount>(rows, words, shift, bWords, wa, strideA, wb, strideB, enough);
}

int setRowsHardware(int rows, int64_t first, int64_t last, const uint32_t* row, int stride, int enough)
{
    return setRows<HardwareCount>(rows, first, last, row, stride, enough);
}

const bool hasPopcount = true;
bool useHardware = true;
#endif

}  // namespace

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

void KrHitMask::UseHardwareCount(bool on)
{
    useHardware = on && hasPopcount;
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

int KrHitMask::CountOverlap(int dx, int dy, const KrRect& overlap, const KrHitMask* a, const KrHitMask* b, int enough)
{
    if (dx < 0 || overlap.IsEmpty()) return 0;
    const int first = dx / 32, shift = dx % 32;
    const int last = int((int64_t(dx) + overlap.Width() - 1) / 32);
    const int words = std::min({last - first + 1, a->wordsPerRow - first, b->wordsPerRow + 1});
    if (words <= 0) return 0;
    const int rowA = std::max(dy, 0), rowB = std::max(-dy, 0);
    const int rows = std::min({overlap.Height(), a->rows - rowA, b->rows - rowB});
    if (rows <= 0) return 0;
    const uint32_t* wa = a->Row(rowA) + first;
    const uint32_t* wb = b->Row(rowB);
    if (enough == 1 && words == 1 && b->wordsPerRow > 0) {
        // Whether they meet, within one word of each: the first row with a
        // pixel in both ends the count.
        for (int r = 0; r < rows; ++r, wa += a->wordsPerRow, wb += b->wordsPerRow)
            if (const uint32_t both = *wa & (*wb >> shift)) return PortableCount::of(both);
        return 0;
    }
    return useHardware
               ? overlapRowsHardware(rows, words, shift, b->wordsPerRow, wa, a->wordsPerRow, wb, b->wordsPerRow, enough)
               : overlapRows<PortableCount>(rows, words, shift, b->wordsPerRow, wa, a->wordsPerRow, wb, b->wordsPerRow,
                                            enough);
}

int KrHitMask::CountSet(int x, int y, const KrRect& overlap, const KrHitMask* mask, int enough)
{
    if (overlap.IsEmpty() || mask->wordsPerRow == 0) return 0;
    const int64_t first = std::max<int64_t>(x, 0);
    const int64_t last = std::min<int64_t>(int64_t(x) + overlap.Width() - 1, int64_t(mask->wordsPerRow) * 32 - 1);
    const int top = std::max(y, 0);
    const int rows = std::min(overlap.Height(), mask->rows - top);
    if (rows <= 0 || first > last) return 0;
    const uint32_t* row = mask->Row(top);
    return useHardware ? setRowsHardware(rows, first, last, row, mask->wordsPerRow, enough)
                       : setRows<PortableCount>(rows, first, last, row, mask->wordsPerRow, enough);
}
