// The blitters: one generic core, specialised at compile time by the target's
// store, the slot (segment alpha x filter state) and the source depth.
//
// Per channel, with c the widened source channel, d the destination channel,
// a the filter alpha, s the source alpha and f = b + c * m / 256:
//   slot 0 c, 1 f, 2 (c a + d (255 - a)) >> 8, 3 the same with f;
//   slots 4-7 as 0-3 but weighted by the source alpha (see runSlot).
// Nothing is clamped; each channel is cut to its low 8 bits at the store so
// an overflowing sum cannot spill into its neighbour.
#include "sprite/blit.h"
#include "sprite/paint.h"
#include "sprite/pixel_block.h"
#include "sprite/rect.h"
#include <emmintrin.h>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

const KrColorFilter kIdentity;

// The target's channel layout, copied once per call so the loops keep it in
// registers (stores through byte pointers could alias the target otherwise).
struct Layout {
    uint32_t rMask, gMask, bMask;
    uint8_t rShift, gShift, bShift;
    uint8_t rLoss, gLoss, bLoss;
    uint8_t rByte, gByte, bByte;
    explicit Layout(const KrPaintTarget& t)
        : rMask(t.redMask), gMask(t.greenMask), bMask(t.blueMask), rShift(t.redShift), gShift(t.greenShift),
          bShift(t.blueShift), rLoss(t.redLoss), gLoss(t.greenLoss), bLoss(t.blueLoss), rByte(t.redByte),
          gByte(t.greenByte), bByte(t.blueByte)
    {
    }
};

// Stores: load the destination's channels widened to 8 bits, store three
// channels (and, where the target has one, an alpha byte).
struct Packed32 {
    enum { Bpp = 4 };
    static void Load(const Layout& L, const uint8_t* d, int& b, int& g, int& r)
    {
        uint32_t p;
        std::memcpy(&p, d, 4);
        r = int((p & L.rMask) >> L.rShift);
        g = int((p & L.gMask) >> L.gShift);
        b = int((p & L.bMask) >> L.bShift);
    }
    static void Store(const Layout& L, uint8_t* d, int b, int g, int r, int)
    {
        uint32_t p =
            (uint32_t(r & 255) << L.rShift) | (uint32_t(g & 255) << L.gShift) | (uint32_t(b & 255) << L.bShift);
        std::memcpy(d, &p, 4);
    }
};

// The usual 32-bit layout, red at 16, green at 8, blue at 0, fixed at
// compile time so the loops need no shifts from memory.
struct Xrgb32 {
    enum { Bpp = 4 };
    static void Load(const Layout&, const uint8_t* d, int& b, int& g, int& r)
    {
        b = d[0];
        g = d[1];
        r = d[2];
    }
    static void Store(const Layout&, uint8_t* d, int b, int g, int r, int)
    {
        uint32_t p = (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
        std::memcpy(d, &p, 4);
    }
};

struct Packed24 {
    enum { Bpp = 3 };
    static void Load(const Layout& L, const uint8_t* d, int& b, int& g, int& r)
    {
        r = d[L.rByte];
        g = d[L.gByte];
        b = d[L.bByte];
    }
    static void Store(const Layout& L, uint8_t* d, int b, int g, int r, int)
    {
        d[L.rByte] = uint8_t(r);
        d[L.gByte] = uint8_t(g);
        d[L.bByte] = uint8_t(b);
    }
};

struct Packed16 {
    enum { Bpp = 2 };
    static void Load(const Layout& L, const uint8_t* d, int& b, int& g, int& r)
    {
        uint32_t p = uint32_t(d[0]) | (uint32_t(d[1]) << 8);
        r = int((p & L.rMask) >> L.rShift) << L.rLoss;
        g = int((p & L.gMask) >> L.gShift) << L.gLoss;
        b = int((p & L.bMask) >> L.bShift) << L.bLoss;
    }
    static void Store(const Layout& L, uint8_t* d, int b, int g, int r, int)
    {
        uint32_t p = (uint32_t((r & 255) >> L.rLoss) << L.rShift) | (uint32_t((g & 255) >> L.gLoss) << L.gShift) |
                     (uint32_t((b & 255) >> L.bLoss) << L.bShift);
        d[0] = uint8_t(p);
        d[1] = uint8_t(p >> 8);
    }
};

// RGBA memory: bytes blue, green, red, alpha.
struct Rgba {
    enum { Bpp = 4 };
    static void Load(const Layout&, const uint8_t* d, int& b, int& g, int& r)
    {
        b = d[0];
        g = d[1];
        r = d[2];
    }
    static void Store(const Layout&, uint8_t* d, int b, int g, int r, int a)
    {
        d[0] = uint8_t(b);
        d[1] = uint8_t(g);
        d[2] = uint8_t(r);
        d[3] = uint8_t(a);
    }
};

// One source pixel, channels widened to 8 bits; s is 255 for sources
// without alpha.
template <int SrcBpp> inline void readSource(const uint8_t* p, int& b, int& g, int& r, int& s)
{
    if constexpr (SrcBpp == 2) {
        unsigned v = unsigned(p[0]) | (unsigned(p[1]) << 8);
        r = int(v >> 11) << 3;
        g = int((v >> 5) & 63) << 2;
        b = int(v & 31) << 3;
        s = 255;
    } else if constexpr (SrcBpp == 3) {
        b = p[0];
        g = p[1];
        r = p[2];
        s = 255;
    } else {
        b = p[0];
        g = p[1];
        r = p[2];
        s = p[3];
    }
}

// RGB565 fixed at compile time, like Xrgb32.
struct Rgb565 {
    enum { Bpp = 2 };
    static void Widen(const uint8_t* d, int& b, int& g, int& r)
    {
        uint32_t p = uint32_t(d[0]) | (uint32_t(d[1]) << 8);
        r = int(p >> 11) << 3;
        g = int((p >> 5) & 63) << 2;
        b = int(p & 31) << 3;
    }
    static void Put(uint8_t* d, int b, int g, int r)
    {
        uint32_t p = (uint32_t((r & 255) >> 3) << 11) | (uint32_t((g & 255) >> 2) << 5) | uint32_t((b & 255) >> 3);
        d[0] = uint8_t(p);
        d[1] = uint8_t(p >> 8);
    }
    static void Load(const Layout&, const uint8_t* d, int& b, int& g, int& r) { Widen(d, b, g, r); }
    static void Store(const Layout&, uint8_t* d, int b, int g, int r, int) { Put(d, b, g, r); }
};

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load4(const uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline void store4(uint8_t* p, __m128i v)
{
    const int w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// The steps below cover a run's end, and runs shorter than a step, with
// one step that overlaps the pixels before it. Its lanes are worked out
// from the pixels as they stood before the run was drawn, so a pixel that
// two steps cover gets the same value from both. A single pixel left over
// goes through `one`.

// 4-byte pixels on a 4-byte target: `four` (four source pixels, the four
// destination pixels) gives four results.
template <class Four, class One>
inline __attribute__((always_inline)) void steps4(uint8_t* dst, const uint8_t* src, int count, Four four, One one)
{
    if (count < 2) {
        if (count == 1) one(dst, src);
        return;
    }
    if (count < 4) {  // the first two pixels and the last two
        const int k = 4 * (count - 2);
        const __m128i out =
            four(_mm_unpacklo_epi64(load8(src), load8(src + k)), _mm_unpacklo_epi64(load8(dst), load8(dst + k)));
        store8(dst + k, _mm_unpackhi_epi64(out, out));
        store8(dst, out);
        return;
    }
    const int whole = count & ~3, left = count - whole, k = 4 * (count - 4);
    const __m128i last = left > 1 ? four(load16(src + k), load16(dst + k)) : _mm_setzero_si128();
    for (int i = 0; i < 4 * whole; i += 16) store16(dst + i, four(load16(src + i), load16(dst + i)));
    if (left == 1)
        one(dst + 4 * whole, src + 4 * whole);
    else if (left > 1)
        store16(dst + k, last);
}

// One pixel of slots 4 and 6 for a 4-byte source on xRGB, where the source
// word already has the target's layout: red and blue blend together in one
// word and green in another. Each channel's sum is below 65536, so the
// lanes never meet and the result is the per-channel formula exactly.
template <bool FilterAlpha>
inline __attribute__((always_inline)) void alphaPixelXrgb(uint8_t* dst, const uint8_t* src, int a)
{
    uint32_t s, d;
    std::memcpy(&s, src, 4);
    std::memcpy(&d, dst, 4);
    const uint32_t sa = s >> 24;
    const uint32_t w = FilterAlpha ? (sa * uint32_t(a)) >> 8 : sa, iw = 255 - w;
    uint32_t out = ((((s & 0xFF00FF) * w + (d & 0xFF00FF) * iw) >> 8) & 0xFF00FF) |
                   ((((s & 0x00FF00) * w + (d & 0x00FF00) * iw) >> 8) & 0x00FF00);
    if (!FilterAlpha) {
        // Chosen without branches: source alpha varies from pixel to pixel.
        out = sa == 255 ? (s & 0xFFFFFF) : out;
        out = sa == 0 ? d : out;
    }
    std::memcpy(dst, &out, 4);
}

// Slots 4 and 6 for 4-byte sources on xRGB: four pixels at a time with
// SSE2, channels as 16-bit lanes, where every sum c * w + d * (255 - w) fits.
template <bool FilterAlpha>
inline __attribute__((always_inline)) void runAlphaXrgb(uint8_t* dst, const uint8_t* src, int count, int a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colourBits = _mm_set1_epi32(0xFFFFFF);
    const __m128i filterAlpha = _mm_set1_epi16(short(a));
    steps4(
        dst, src, count,
        [&](__m128i s, __m128i d) {
            const __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
            // Each pixel's weight in its four lanes, from its alpha lane.
            __m128i wl = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sl, 0xFF), 0xFF);
            __m128i wh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sh, 0xFF), 0xFF);
            if (FilterAlpha) {
                wl = _mm_srli_epi16(_mm_mullo_epi16(wl, filterAlpha), 8);
                wh = _mm_srli_epi16(_mm_mullo_epi16(wh, filterAlpha), 8);
            }
            __m128i lo = _mm_add_epi16(_mm_mullo_epi16(sl, wl),
                                       _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, wl)));
            __m128i hi = _mm_add_epi16(_mm_mullo_epi16(sh, wh),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, wh)));
            __m128i out = _mm_and_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), colourBits);
            if (!FilterAlpha) {
                const __m128i sa = _mm_srli_epi32(s, 24);
                __m128i opaque = _mm_cmpeq_epi32(sa, _mm_set1_epi32(255));
                __m128i clear = _mm_cmpeq_epi32(sa, zero);
                out = _mm_or_si128(_mm_and_si128(opaque, _mm_and_si128(s, colourBits)), _mm_andnot_si128(opaque, out));
                out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
            }
            return out;
        },
        [a](uint8_t* dp, const uint8_t* sp) { alphaPixelXrgb<FilterAlpha>(dp, sp, a); });
}

// Eight BGRA pixels (four words each in s0 and s1) as 16-bit lanes per channel.
struct Bgra8 {
    __m128i b, g, r, a;
    Bgra8(__m128i s0, __m128i s1)
    {
        // Bytes in pixel order, each step halving the distance between a
        // pixel's channels: b0 b4 g0 g4 .., then b0 b2 b4 b6 g0 .., then b0 .. b7 g0 .. g7.
        const __m128i x = _mm_unpacklo_epi8(s0, s1), y = _mm_unpackhi_epi8(s0, s1);
        const __m128i x2 = _mm_unpacklo_epi8(x, y), y2 = _mm_unpackhi_epi8(x, y);
        const __m128i bg = _mm_unpacklo_epi8(x2, y2), ra = _mm_unpackhi_epi8(x2, y2);
        const __m128i zero = _mm_setzero_si128();
        b = _mm_unpacklo_epi8(bg, zero);
        g = _mm_unpackhi_epi8(bg, zero);
        r = _mm_unpacklo_epi8(ra, zero);
        a = _mm_unpackhi_epi8(ra, zero);
    }
};

// Eight 565 pixels from channels of at most 8 bits.
inline __m128i pack565(__m128i b, __m128i g, __m128i r)
{
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(r, 3), 11), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                        _mm_srli_epi16(b, 3));
}

// 4-byte sources onto 565: `eight` (source channels, destination pixels)
// gives eight results.
template <class Eight, class One>
inline __attribute__((always_inline)) void steps565(uint8_t* dst, const uint8_t* src, int count, Eight eight, One one)
{
    if (count < 2) {
        if (count == 1) one(dst, src);
        return;
    }
    if (count < 4) {  // the first two pixels and the last two, in the lower half
        const int k = count - 2;
        const __m128i out = eight(Bgra8(_mm_unpacklo_epi64(load8(src), load8(src + 4 * k)), _mm_setzero_si128()),
                                  _mm_unpacklo_epi32(load4(dst), load4(dst + 2 * k)));
        store4(dst + 2 * k, _mm_srli_si128(out, 4));
        store4(dst, out);
        return;
    }
    if (count < 8) {  // the first four and the last four
        const int k = count - 4;
        const __m128i out =
            eight(Bgra8(load16(src), load16(src + 4 * k)), _mm_unpacklo_epi64(load8(dst), load8(dst + 2 * k)));
        store8(dst + 2 * k, _mm_unpackhi_epi64(out, out));
        store8(dst, out);
        return;
    }
    const int whole = count & ~7, left = count - whole, k = count - 8;
    const __m128i last = left > 1 ? eight(Bgra8(load16(src + 4 * k), load16(src + 4 * k + 16)), load16(dst + 2 * k))
                                  : _mm_setzero_si128();
    for (int i = 0; i < whole; i += 8)
        store16(dst + 2 * i, eight(Bgra8(load16(src + 4 * i), load16(src + 4 * i + 16)), load16(dst + 2 * i)));
    if (left == 1)
        one(dst + 2 * whole, src + 4 * whole);
    else if (left > 1)
        store16(dst + 2 * k, last);
}

// Slot 0 for 4-byte sources on 565.
inline __attribute__((always_inline)) void runCopy565(uint8_t* dst, const uint8_t* src, int count)
{
    steps565(
        dst, src, count, [](const Bgra8& s, __m128i) { return pack565(s.b, s.g, s.r); },
        [](uint8_t* dp, const uint8_t* sp) { Rgb565::Put(dp, sp[0], sp[1], sp[2]); });
}

// One pixel of slots 4 and 6 for a 4-byte source on 565: the destination
// widened to 8-bit channels, red and blue blended together in one word
// (each sum is below 65536, as in alphaPixelXrgb), green in another.
template <bool FilterAlpha>
inline __attribute__((always_inline)) void alphaPixel565(uint8_t* dp, const uint8_t* sp, int a)
{
    uint32_t s;
    uint16_t d16;
    std::memcpy(&s, sp, 4);
    std::memcpy(&d16, dp, 2);
    const uint32_t d = d16, sa = s >> 24;
    const uint32_t w = FilterAlpha ? (sa * uint32_t(a)) >> 8 : sa, iw = 255 - w;
    const uint32_t rb = (((s & 0xFF00FF) * w + (((d & 0xF800) << 8) | ((d & 0x1F) << 3)) * iw) >> 8) & 0xFF00FF;
    const uint32_t g = (((s >> 8) & 0xFF) * w + ((d & 0x7E0) >> 3) * iw) >> 8;
    uint32_t out = ((rb >> 19) << 11) | ((g >> 2) << 5) | ((rb & 0xFF) >> 3);
    if (!FilterAlpha) {
        // Chosen without branches: source alpha varies from pixel to pixel.
        const uint32_t copy = (((s >> 19) & 31) << 11) | (((s >> 10) & 63) << 5) | ((s >> 3) & 31);
        out = sa == 255 ? copy : out;
        out = sa == 0 ? d : out;
    }
    const uint16_t o = uint16_t(out);
    std::memcpy(dp, &o, 2);
}

// Slots 4 and 6 for 4-byte sources on 565: the destination widened to
// 8-bit channels, blended in 16-bit lanes, narrowed.
template <bool FilterAlpha>
inline __attribute__((always_inline)) void runAlpha565(uint8_t* dst, const uint8_t* src, int count, int a)
{
    const __m128i full = _mm_set1_epi16(255);
    const __m128i filterAlpha = _mm_set1_epi16(short(a));
    auto eight = [&](const Bgra8& s, __m128i d) {
        const __m128i dr = _mm_slli_epi16(_mm_srli_epi16(d, 11), 3);
        const __m128i dg = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(63)), 2);
        const __m128i db = _mm_slli_epi16(_mm_and_si128(d, _mm_set1_epi16(31)), 3);
        const __m128i w = FilterAlpha ? _mm_srli_epi16(_mm_mullo_epi16(s.a, filterAlpha), 8) : s.a;
        const __m128i iw = _mm_sub_epi16(full, w);
        // c w + dc (255 - w), at most 255 * 255: it fits a lane.
        auto sum = [&](__m128i c, __m128i dc) { return _mm_add_epi16(_mm_mullo_epi16(c, w), _mm_mullo_epi16(dc, iw)); };
        // Each sum over 256, cut to 5 or 6 bits and put in place, in one shift or mask.
        __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(sum(s.r, dr), _mm_set1_epi16(short(0xF800))),
                                                _mm_and_si128(_mm_srli_epi16(sum(s.g, dg), 5), _mm_set1_epi16(0x7E0))),
                                   _mm_srli_epi16(sum(s.b, db), 11));
        if (!FilterAlpha) {
            const __m128i opaque = _mm_cmpeq_epi16(s.a, full);
            const __m128i clear = _mm_cmpeq_epi16(s.a, _mm_setzero_si128());
            out = _mm_or_si128(_mm_and_si128(opaque, pack565(s.b, s.g, s.r)), _mm_andnot_si128(opaque, out));
            out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
        }
        return out;
    };
    auto one = [a](uint8_t* dp, const uint8_t* sp) { alphaPixel565<FilterAlpha>(dp, sp, a); };
    steps565(dst, src, count, eight, one);
}

template <class F, int Slot, int SrcBpp>
inline __attribute__((always_inline)) void runSlot(const Layout& L, uint8_t* dst, const uint8_t* src, int count,
                                                   const KrColorFilter* cf)
{
    constexpr bool colour = (Slot & 1) != 0;
    constexpr bool filterAlpha = (Slot & 2) != 0;
    constexpr bool segmentAlpha = Slot >= 4;
    if constexpr (std::is_same<F, Xrgb32>::value && SrcBpp == 4 && segmentAlpha && !colour) {
        runAlphaXrgb<filterAlpha>(dst, src, count, cf->b[KR_ALPHA]);
        return;
    }
    if constexpr (std::is_same<F, Rgb565>::value && SrcBpp == 4 && segmentAlpha && !colour) {
        runAlpha565<filterAlpha>(dst, src, count, cf->b[KR_ALPHA]);
        return;
    }
    if constexpr (std::is_same<F, Rgb565>::value && SrcBpp == 4 && !segmentAlpha && !colour && !filterAlpha) {
        runCopy565(dst, src, count);
        return;
    }
    const int mb = cf->m[KR_BLUE], mg = cf->m[KR_GREEN], mr = cf->m[KR_RED];
    const int ab = cf->b[KR_BLUE], ag = cf->b[KR_GREEN], ar = cf->b[KR_RED];
    const int a = cf->b[KR_ALPHA];

    for (int i = 0; i < count; ++i, dst += F::Bpp, src += SrcBpp) {
        int b, g, r, s;
        readSource<SrcBpp>(src, b, g, r, s);
        if constexpr (colour) {
            b = ab + b * mb / 256;
            g = ag + g * mg / 256;
            r = ar + r * mr / 256;
        }
        int w;             // blend weight of the source
        int storeA = 255;  // alpha byte for targets that keep one
        if constexpr (!segmentAlpha && !filterAlpha) {
            F::Store(L, dst, b, g, r, 255);
            continue;
        } else if constexpr (!segmentAlpha) {
            w = a;
        } else if constexpr (!filterAlpha) {
            if (SrcBpp != 4 || s == 255) {
                F::Store(L, dst, b, g, r, 255);
                continue;
            }
            if (s == 0) continue;
            w = s;
            storeA = s;
        } else {
            w = (s * a) >> 8;  // blended also when it comes to 0
        }
        int db, dg, dr;
        F::Load(L, dst, db, dg, dr);
        F::Store(L, dst, (b * w + db * (255 - w)) >> 8, (g * w + dg * (255 - w)) >> 8, (r * w + dr * (255 - w)) >> 8,
                 storeA);
    }
}

template <class F, int Slot>
void blitSlot(const KrPaintTarget* t, uint8_t* dst, const uint8_t* src, int srcBpp, int count, const KrColorFilter* cf)
{
    // Drawing goes on down the lines of the picture: ask for the line
    // below while this one is done.
    _mm_prefetch(reinterpret_cast<const char*>(dst + t->pitch), _MM_HINT_T0);
    Layout L(*t);
    switch (srcBpp) {
    case 2: runSlot<F, Slot, 2>(L, dst, src, count, cf); break;
    case 3: runSlot<F, Slot, 3>(L, dst, src, count, cf); break;
    case 4: runSlot<F, Slot, 4>(L, dst, src, count, cf); break;
    }
}

// Slot 0 where the source already has the target's layout: a block copy.
template <class F, int SameBpp>
void blitCopy(const KrPaintTarget* t, uint8_t* dst, const uint8_t* src, int srcBpp, int count, const KrColorFilter* cf)
{
    if (srcBpp == SameBpp)
        std::memcpy(dst, src, size_t(count) * SameBpp);
    else
        blitSlot<F, 0>(t, dst, src, srcBpp, count, cf);
}

// Slot 0 on 32-bit xRGB: 4-byte runs are copied with their alpha byte, and
// 16-bit sources are widened with fixed low bits.
void blitFast32(const KrPaintTarget* t, uint8_t* dst, const uint8_t* src, int srcBpp, int count,
                const KrColorFilter* cf)
{
    if (srcBpp == 4) {
        std::memcpy(dst, src, size_t(count) * 4);
    } else if (srcBpp == 3) {
        blitSlot<Xrgb32, 0>(t, dst, src, srcBpp, count, cf);
    } else if (srcBpp == 2) {
        for (int i = 0; i < count; ++i, dst += 4, src += 2) {
            uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
            uint32_t p = ((((v >> 11) << 3) | 3) << 16) | (((((v >> 5) & 63) << 2) | 1) << 8) | (((v & 31) << 3) | 3);
            std::memcpy(dst, &p, 4);
        }
    }
}

template <class F, int SrcBpp> void runStep(const Layout& L, uint8_t* dst, const uint8_t* src, int count, int step)
{
    for (int i = 0; i < count; ++i, dst += F::Bpp, src += SrcBpp * step) {
        int b, g, r, s;
        readSource<SrcBpp>(src, b, g, r, s);
        F::Store(L, dst, b, g, r, 255);
    }
}

template <class F>
void blitStep(const KrPaintTarget* t, uint8_t* dst, const uint8_t* src, int srcBpp, int count, int step)
{
    Layout L(*t);
    switch (srcBpp) {
    case 2: runStep<F, 2>(L, dst, src, count, step); break;
    case 3: runStep<F, 3>(L, dst, src, count, step); break;
    case 4: runStep<F, 4>(L, dst, src, count, step); break;
    }
}

// What blitter 0 does with a 4-byte run: xRGB and memory targets take the
// bytes as they stand, alpha byte and all; the others convert.
template <class F> inline void copyRun4(const Layout& L, uint8_t* dst, const uint8_t* src, int count)
{
    if constexpr (std::is_same<F, Xrgb32>::value || std::is_same<F, Rgba>::value) {
        steps4(
            dst, src, count, [](__m128i s, __m128i) { return s; },
            [](uint8_t* dp, const uint8_t* sp) { std::memcpy(dp, sp, 4); });
    } else {
        runSlot<F, 0, 4>(L, dst, src, count, &kIdentity);
    }
}

// The runs of a pixel block under the identity filter, line by line: runs
// of 4-byte pixels inline, the rest through the blitter table. Clipped or
// not at the sides, chosen once for the whole block. A line's runs lie left
// to right without overlap, so a clipped line stops at the first run right
// of the clip; each run's columns, depth and alpha come from one word.
template <class F, bool Clipped>
inline __attribute__((always_inline)) void drawLines(const KrPaintTarget* t, const uint8_t* block, const KrRect& bounds,
                                                     const KrRect& clip)
{
    const Layout L(*t);
    const int first = clip.xmin - bounds.xmin, last = clip.xmax - bounds.xmin;  // block columns drawn
    uint8_t* row = t->pixels + ptrdiff_t(clip.ymin) * t->pitch + ptrdiff_t(bounds.xmin) * F::Bpp;
    for (int line = clip.ymin - bounds.ymin, end = clip.ymax - bounds.ymin; line <= end; ++line, row += t->pitch) {
        // Ask for the line below while this one is drawn.
        _mm_prefetch(reinterpret_cast<const char*>(row + t->pitch + first * F::Bpp), _MM_HINT_T0);
        int count;
        const uint8_t* seg = krLineSegments(block, line, &count);
        for (const uint8_t* const segEnd = seg + 8 * count; seg < segEnd; seg += 8) {
            const uint32_t word = krSegmentWord(seg);
            const int start = krSegmentStart(word);
            int from = start, to = krSegmentEnd(word);
            if (Clipped) {
                if (start > last) break;
                from = std::max(from, first);
                to = std::min(to, last);
                if (from > to) continue;
            }
            uint8_t* dst = row + from * F::Bpp;
            const int n = to - from + 1, bpp = krSegmentDepth(word), skip = from - start;
            const uint8_t* pixels = block + krBlockU32(seg);
            if (bpp != 4)
                t->blitters[krSegmentAlpha(word) ? 4 : 0](t, dst, pixels + skip * bpp, bpp, n, &kIdentity);
            else if (krSegmentAlpha(word))
                runSlot<F, 4, 4>(L, dst, pixels + skip * 4, n, &kIdentity);
            else
                copyRun4<F>(L, dst, pixels + skip * 4, n);
        }
    }
}

template <class F>
void drawUnfiltered(const KrPaintTarget* t, const uint8_t* block, const KrRect& bounds, const KrRect& clip)
{
    if (clip.xmin == bounds.xmin && clip.xmax == bounds.xmax)
        drawLines<F, false>(t, block, bounds, clip);
    else
        drawLines<F, true>(t, block, bounds, clip);
}

template <class F> void fillTable(KrPaintTarget* t)
{
    t->blitters[0] = blitSlot<F, 0>;
    t->blitters[1] = blitSlot<F, 1>;
    t->blitters[2] = blitSlot<F, 2>;
    t->blitters[3] = blitSlot<F, 3>;
    t->blitters[4] = blitSlot<F, 4>;
    t->blitters[5] = blitSlot<F, 5>;
    t->blitters[6] = blitSlot<F, 6>;
    t->blitters[7] = blitSlot<F, 7>;
    t->stepBlitter = blitStep<F>;
    t->unfilteredRuns = drawUnfiltered<F>;
}

}  // namespace

void krFillSurfaceBlitters(KrPaintTarget* t)
{
    switch (t->bytesPerPixel) {
    case 4:
        if (t->redShift == 16 && t->greenShift == 8 && t->blueShift == 0) {
            fillTable<Xrgb32>(t);
            t->blitters[0] = blitFast32;
        } else {
            fillTable<Packed32>(t);
        }
        break;
    case 3: fillTable<Packed24>(t); break;
    case 2:
        // Only a true 565 surface takes 16-bit runs as they stand.
        if (t->redMask == 0xF800 && t->greenMask == 0x07E0 && t->blueMask == 0x001F) {
            fillTable<Rgb565>(t);
            t->blitters[0] = blitCopy<Rgb565, 2>;
        } else {
            fillTable<Packed16>(t);
        }
        break;
    default: break;
    }
}

void krFillMemoryBlitters(KrPaintTarget* t)
{
    fillTable<Rgba>(t);
    t->blitters[0] = blitCopy<Rgba, 4>;
}

bool krFillRect(const KrPaintTarget* t, const KrRect& r, uint32_t mapped)
{
    const int bpp = t->bytesPerPixel;
    if (bpp != 2 && bpp != 4) return false;
    KrRect cut = r;
    intersectRect(cut, KrRect(0, 0, t->width - 1, t->height - 1));
    if (cut.IsEmpty()) return true;
    const __m128i v = bpp == 2 ? _mm_set1_epi16(short(mapped)) : _mm_set1_epi32(int(mapped));
    const int bytes = cut.Width() * bpp;
    for (int y = cut.ymin; y <= cut.ymax; ++y) {
        uint8_t* row = t->pixels + ptrdiff_t(y) * t->pitch + ptrdiff_t(cut.xmin) * bpp;
        if (bytes >= 16) {
            int i = 0;
            for (; i + 64 <= bytes; i += 64) {
                store16(row + i, v);
                store16(row + i + 16, v);
                store16(row + i + 32, v);
                store16(row + i + 48, v);
            }
            for (; i + 16 <= bytes; i += 16) store16(row + i, v);
            // The rest as one more store that overlaps the last: every lane holds the pixel.
            if (i < bytes) store16(row + bytes - 16, v);
            continue;
        }
        if (bytes & 8) store8(row, v), row += 8;
        if (bytes & 4) store4(row, v), row += 4;
        if (bytes & 2) std::memcpy(row, &mapped, 2);  // the low bytes
    }
    return true;
}
