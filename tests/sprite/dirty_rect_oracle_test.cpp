// The dirty list against a plain copy of its algorithm: the same entries,
// in the same order, with the same masks, after every AddRect.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "sprite/dirty_rect.h"

namespace {

// The rows of the case table, and the two rebuilds.
enum PlainCase {
    kInside,
    kHoldsEntry,
    kSameSpan,
    kOneSide,
    kThreeSides,
    kTwoSides,
    kRebuildCells,
    kRebuildBounds,
    kCases
};

// The list as described, plainly: divisions for the cells, one array of
// entries, every mask computed afresh, every restart from index 0.
struct PlainList {
    std::vector<KrDirtyList::Entry> e;
    int seen[kCases] = {};  // how often each case ran
    KrRect window;
    bool clip = false;
    int64_t ox = 0, oy = 0, cw = 11, ch = 21;

    void SetWindow(const KrRect& w)
    {
        window = w;
        clip = true;
        ox = w.xmin;
        oy = w.ymin;
        cw = (int64_t(w.xmax) - w.xmin + 8) / 8;
        ch = (int64_t(w.ymax) - w.ymin + 4) / 4;
    }
    static int64_t cell(int64_t v, int64_t o, int64_t d, int64_t top)
    {
        return std::min(std::max((v - o) / d, int64_t(0)), top);
    }
    uint32_t Mask(const KrRect& r) const
    {
        const int64_t c0 = cell(r.xmin, ox, cw, 7), c1 = cell(r.xmax, ox, cw, 7);
        const int64_t r0 = cell(r.ymin, oy, ch, 3), r1 = cell(r.ymax, oy, ch, 3);
        uint32_t m = 0;
        for (int64_t y = r0; y <= r1; ++y)
            for (int64_t c = c0; c <= c1; ++c) m |= 1u << (8 * y + c);
        return m;
    }
    void Remove(size_t i)
    {
        e[i] = e.back();
        e.pop_back();
    }
    void Add(const KrRect& rect)
    {
        KrRect l = rect;
        if (clip) intersectRect(l, window);
        if (l.IsEmpty()) return;
        for (size_t i = 0; i < e.size();) {
            KrRect& er = e[i].rect;
            if (!(e[i].mask & Mask(l)) || !l.Intersect(er)) {
                ++i;
                continue;
            }
            const bool left = l.xmin<er.xmin, right = l.xmax> er.xmax, top = l.ymin<er.ymin, bottom = l.ymax> er.ymax;
            const int sides = left + right + top + bottom;
            const bool sameSpan = (l.xmin == er.xmin && l.xmax == er.xmax) || (l.ymin == er.ymin && l.ymax == er.ymax);
            if (sides == 0) {
                ++seen[kInside];
                return;
            }
            if (l.Contains(er)) {
                ++seen[kHoldsEntry];
                Remove(i);
                i = 0;
            } else if (sameSpan || sides == 2) {
                ++seen[sameSpan ? kSameSpan : kTwoSides];
                unionRect(l, er);
                Remove(i);
                i = 0;
            } else if (sides == 1) {
                ++seen[kOneSide];
                if (left) l.xmax = er.xmin - 1;
                if (right) l.xmin = er.xmax + 1;
                if (top) l.ymax = er.ymin - 1;
                if (bottom) l.ymin = er.ymax + 1;
            } else {
                ++seen[kThreeSides];
                if (!left) er.xmax = l.xmin - 1;
                if (!right) er.xmin = l.xmax + 1;
                if (!top) er.ymax = l.ymin - 1;
                if (!bottom) er.ymin = l.ymax + 1;
                e[i].mask = Mask(er);
            }
        }
        if (e.size() < KrDirtyList::MAX_DIRTY_RECTANGLES) {
            e.push_back({l, Mask(l)});
            return;
        }
        ++seen[cw > 32 && ch > 32 ? kRebuildCells : kRebuildBounds];
        if (cw > 32 && ch > 32) {
            uint32_t a = Mask(l);
            for (const auto& x : e) a |= x.mask;
            e.clear();
            if (a == 0xFFFFFFFFu) {
                e.push_back({window, a});
                return;
            }
            auto cellRect = [&](int64_t c0, int64_t c1, int64_t row) {
                return KrRect(int32_t(std::max<int64_t>(ox + c0 * cw, window.xmin)),
                              int32_t(std::max<int64_t>(oy + row * ch, window.ymin)),
                              int32_t(std::min<int64_t>(ox + (c1 + 1) * cw - 1, window.xmax)),
                              int32_t(std::min<int64_t>(oy + (row + 1) * ch - 1, window.ymax)));
            };
            for (int row = 0; row < 4; ++row)
                if (((a >> (8 * row)) & 0xFF) == 0xFF) {
                    KrRect band = cellRect(0, 7, row);
                    band.xmax = window.xmax;
                    e.push_back({band, 0xFFu << (8 * row)});
                    a &= ~(0xFFu << (8 * row));
                }
            for (int bit = 0; bit < 32; ++bit)
                if (a & (1u << bit)) e.push_back({cellRect(bit % 8, bit % 8, bit / 8), 1u << bit});
        } else {
            KrRect all = l;
            for (const auto& x : e) unionRect(all, x.rect);
            e.clear();
            e.push_back({all, Mask(all)});
        }
    }
};

void expectSame(const KrDirtyList& d, const PlainList& p, const char* where)
{
    ASSERT_EQ(d.Count(), int(p.e.size())) << where;
    for (int i = 0; i < d.Count(); ++i) {
        ASSERT_EQ(d.EntryAt(i).rect, p.e[size_t(i)].rect) << where << " entry " << i;
        ASSERT_EQ(d.EntryAt(i).mask, p.e[size_t(i)].mask) << where << " entry " << i;
    }
}

}  // namespace

// Single pixels on both sides of every cell edge, in small, odd and very
// large windows, and far outside the window before one is set.
TEST(DirtyListOracle, CellMaskAtEveryCellEdge)
{
    const KrRect windows[] = {{0, 0, 0, 0},   {0, 0, 6, 2},     {0, 0, 639, 479},           {30, 20, 674, 499},
                              {-7, -5, 9, 8}, {0, 0, 199, 199}, {-1000, -1000, 1000000, 77}};
    for (const KrRect& w : windows) {
        KrDirtyList d;
        d.SetWindow(w);
        PlainList p;
        p.SetWindow(w);
        for (int64_t c = 0; c <= 8; ++c)
            for (int64_t r = 0; r <= 4; ++r)
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        const int64_t x = std::min<int64_t>(std::max<int64_t>(p.ox + c * p.cw + dx, w.xmin), w.xmax);
                        const int64_t y = std::min<int64_t>(std::max<int64_t>(p.oy + r * p.ch + dy, w.ymin), w.ymax);
                        const KrRect px{int32_t(x), int32_t(y), int32_t(x), int32_t(y)};
                        ASSERT_EQ(d.CellMask(px), p.Mask(px)) << w.xmax << " " << x << "," << y;
                        const KrRect span{w.xmin, w.ymin, int32_t(x), int32_t(y)};
                        ASSERT_EQ(d.CellMask(span), p.Mask(span)) << w.xmax << " " << x << "," << y;
                    }
    }
    KrDirtyList raw;
    const PlainList plain;
    const int32_t far[] = {INT32_MIN, -100000, -1, 0, 10, 11, 76, 77, 83, 84, 1000, INT32_MAX};
    for (int32_t a : far)
        for (int32_t b : far) {
            const KrRect r(a, a, b, b);
            ASSERT_EQ(raw.CellMask(r), plain.Mask(r)) << a << " " << b;
        }
}

// The axis's multiply and shift against a division, at the edges of every
// cell, for cell sizes up to the largest an int32 window gives.
TEST(DirtyListOracle, CellAxisDividesExactly)
{
    const int64_t sizes[] = {
        1,      2, 3, 5, 7, 80, 81, 120, 4093, 65535, 65537, 1000003, (1 << 28) + 1, 536870909, 1 << 29, (1 << 30) - 3,
        1 << 30};
    const int64_t origins[] = {0, -5, INT32_MIN / 2};
    for (int cells : {8, 4})
        for (int64_t d : sizes) {
            if (d * cells > (int64_t(1) << 32)) continue;  // no int32 window has such cells
            for (int64_t o : origins) {
                const KrCellAxis axis(int32_t(o), int32_t(d), cells);
                for (int64_t c = 0; c <= cells; ++c)
                    for (int64_t dv : {-2, -1, 0, 1, 2}) {
                        const int64_t v = o + c * d + dv;
                        if (v < INT32_MIN || v > INT32_MAX) continue;
                        const int64_t want = PlainList::cell(v, o, d, cells - 1);
                        ASSERT_EQ(axis.Index(int32_t(v)), want) << cells << " cells of " << d << " at " << v;
                    }
            }
        }
}

// Random sequences inside, across and outside the window, of small and
// large rectangles, many of them long enough to overflow into the rebuild.
TEST(DirtyListOracle, RandomSequencesGiveTheSameList)
{
    const KrRect windows[] = {{0, 0, 639, 479},     {30, 20, 674, 499}, {0, 0, 199, 199},
                              {-50, -40, 300, 100}, {0, 0, 1279, 1023}, {5, 5, 40, 30}};
    std::mt19937 rng(20261216);
    for (const KrRect& win : windows) {
        const int W = win.Width(), H = win.Height();
        int rebuilds = 0;
        for (int seq = 0; seq < 40; ++seq) {
            KrDirtyList d;
            PlainList p;
            if (seq % 8 != 7) {  // a few sequences run without a window
                d.SetWindow(win);
                p.SetWindow(win);
            }
            const int maxSize = seq % 4 == 0 ? 1 : seq % 4 == 1 ? 6 : seq % 4 == 2 ? W / 2 + 2 : W + 100;
            const int steps = 100 + int(rng() % 900);
            const int mx = W / 4 + 1, my = H / 4 + 1;  // margins outside the window
            for (int s = 0; s < steps; ++s) {
                const int x = win.xmin + int(rng() % unsigned(W + 2 * mx)) - mx;
                const int y = win.ymin + int(rng() % unsigned(H + 2 * my)) - my;
                const KrRect r(x, y, x + int(rng() % unsigned(maxSize)), y + int(rng() % unsigned(maxSize)));
                const bool full = p.e.size() == KrDirtyList::MAX_DIRTY_RECTANGLES;
                d.AddRect(r);
                p.Add(r);
                rebuilds += full && p.e.size() < KrDirtyList::MAX_DIRTY_RECTANGLES;
                expectSame(d, p, "after an add");
                if (rng() % 499 == 0) {  // a frame drew the list
                    d.Clear();
                    p.e.clear();
                }
            }
        }
        EXPECT_GT(rebuilds, 0) << "window " << W << " x " << H;
    }
}

namespace {

// Rectangles of three kinds, mixed by weights: small ones on a lattice all
// over the window (they fill the table), ones clustered about a few spots
// with edges on a coarser lattice (edges coincide, so every row of the
// table runs), and rows of same-sized ones a pixel apart (strips that grow
// by unions, as moving actors give).
struct Clustered {
    std::mt19937 rng;
    KrRect win;
    int spread, cluster;  // weights of the first two kinds out of 8
    int step;             // the coarse lattice
    KrRect spots[4];
    int rowX = 0, rowY = 0, rowW = 1, rowH = 1;

    Clustered(uint32_t seed, const KrRect& w, int spreadWeight, int clusterWeight)
        : rng(seed), win(w), spread(spreadWeight), cluster(clusterWeight), step(1 + int(rng() % 6))
    {
        for (KrRect& s : spots) s = KrRect(at(win.xmin, win.Width()), at(win.ymin, win.Height()), 0, 0);
        NewRow();
    }
    int at(int from, int span) { return from + int(rng() % unsigned(span)); }
    void NewRow()
    {
        rowX = at(win.xmin - 10, win.Width() / 2 + 10);
        rowY = at(win.ymin - 5, win.Height() + 5);
        rowW = 1 + int(rng() % 20);
        rowH = 1 + int(rng() % 20);
    }
    KrRect Next()
    {
        const int kind = int(rng() % 8);
        if (kind < spread) {
            const int x = at(win.xmin, win.Width()) / 2 * 2, y = at(win.ymin, win.Height()) / 2 * 2;
            return KrRect(x, y, x, y);
        }
        if (kind < spread + cluster) {
            const KrRect& s = spots[rng() % 4];
            auto edge = [&](int centre) { return centre + step * (int(rng() % 9) - 4); };
            const int x0 = edge(s.xmin), y0 = edge(s.ymin);
            return KrRect(x0, y0, std::max(x0, edge(s.xmin)) + step - 1, std::max(y0, edge(s.ymin)) + step - 1);
        }
        if (rng() % 40 == 0) NewRow();
        rowX += 1;
        if (rng() % 16 == 0) rowY += 1;
        return KrRect(rowX, rowY, rowX + rowW, rowY + rowH);
    }
};

}  // namespace

// Every case of the table and the rebuild runs, in a window of large cells
// (bands and cells), one of small cells (one bounding rectangle) and one
// smaller than the grid.
TEST(DirtyListOracle, ClusteredSequencesRunEveryCase)
{
    const KrRect windows[] = {{0, 0, 639, 479}, {0, 0, 199, 199}, {3, 2, 40, 30}};
    for (const KrRect& win : windows) {
        int seen[kCases] = {};
        for (uint32_t seq = 0; seq < 48; ++seq) {
            KrDirtyList d;
            d.SetWindow(win);
            PlainList p;
            p.SetWindow(win);
            const int spread[] = {0, 2, 4, 8};
            Clustered gen(seq, win, spread[seq % 4], 2 + int(seq % 3));
            for (int s = 0; s < 800; ++s) {
                const KrRect r = gen.Next();
                d.AddRect(r);
                p.Add(r);
                expectSame(d, p, "after an add");
                if (gen.rng() % 300 == 0) {
                    d.Clear();
                    p.e.clear();
                }
            }
            for (int c = 0; c < kCases; ++c) seen[c] += p.seen[c];
        }
        const bool large = win.Width() > 256 && win.Height() > 128;
        const int otherRebuild = large ? kRebuildBounds : kRebuildCells;
        for (int c = 0; c < kCases; ++c) {
            if (c == otherRebuild) continue;
            EXPECT_GT(seen[c], 0) << "case " << c << " in " << win.xmax;
        }
    }
}

// A window set while entries are listed moves the grid under their masks:
// they keep their masks, and the mask test still decides which entries L
// meets, even where the rectangles overlap.
TEST(DirtyListOracle, WindowMovedUnderListedEntries)
{
    const KrRect windows[] = {{0, 0, 639, 479}, {0, 0, 199, 199}, {40, 30, 680, 500}, {-20, 0, 300, 120}};
    for (uint32_t seq = 0; seq < 40; ++seq) {
        std::mt19937 rng(seq);
        KrDirtyList d;
        PlainList p;
        if (seq % 5 != 0) {  // and from the grid of no window
            d.SetWindow(windows[seq % 4]);
            p.SetWindow(windows[seq % 4]);
        }
        Clustered gen(seq, windows[0], 1, 4);
        for (int s = 0; s < 600; ++s) {
            if (rng() % 50 == 0) {
                const KrRect& w = windows[rng() % 4];
                d.SetWindow(w);
                p.SetWindow(w);
            }
            const KrRect r = gen.Next();
            d.AddRect(r);
            p.Add(r);
            expectSame(d, p, "after an add");
        }
    }
}
