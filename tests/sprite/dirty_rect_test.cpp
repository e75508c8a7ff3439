#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "sprite/dirty_rect.h"

namespace {

std::vector<KrRect> rects(const KrDirtyList& d)
{
    std::vector<KrRect> out;
    for (int i = 0; i < d.Count(); ++i) out.push_back(d.Rect(i));
    return out;
}

KrDirtyList listOn(const KrRect& window)
{
    KrDirtyList d;
    d.SetWindow(window);
    return d;
}

}  // namespace

TEST(DirtyList, CellMaskOn640x480)
{
    KrDirtyList d = listOn(KrRect(0, 0, 639, 479));
    EXPECT_EQ(d.CellMask(KrRect(70, 0, 90, 10)), 0x3u);
    EXPECT_EQ(d.CellMask(KrRect(0, 0, 639, 479)), 0xFFFFFFFFu);
    EXPECT_EQ(d.CellMask(KrRect(0, 120, 0, 120)), 0x100u);
    // Before a window is set the cell indexes are kept inside the grid.
    KrDirtyList raw;
    EXPECT_EQ(raw.CellMask(KrRect(-50, -50, 5000, 5000)), 0xFFFFFFFFu);
}

TEST(DirtyList, CasesOfTheTable)
{
    struct Case {
        const char* name;
        std::vector<KrRect> add;
        std::vector<KrRect> want;
    };
    const Case cases[] = {
        {"same twice", {{0, 0, 9, 9}, {0, 0, 9, 9}}, {{0, 0, 9, 9}}},
        {"inside", {{0, 0, 99, 99}, {10, 10, 20, 20}}, {{0, 0, 99, 99}}},
        {"holds the entry", {{10, 10, 20, 20}, {0, 0, 99, 99}}, {{0, 0, 99, 99}}},
        {"same y span", {{0, 0, 99, 99}, {50, 0, 149, 99}}, {{0, 0, 149, 99}}},
        {"corner", {{0, 0, 99, 99}, {50, 50, 149, 149}}, {{0, 0, 149, 149}}},
        {"one side", {{100, 100, 199, 199}, {50, 120, 149, 160}}, {{100, 100, 199, 199}, {50, 120, 99, 160}}},
        {"three sides", {{10, 10, 20, 20}, {0, 0, 99, 15}}, {{10, 16, 20, 20}, {0, 0, 99, 15}}},
        {"outside the window", {{700, 0, 710, 10}, {-20, -20, -1, -1}}, {}},
        {"clipped", {{600, 470, 700, 500}}, {{600, 470, 639, 479}}},
    };
    for (const Case& c : cases) {
        KrDirtyList d = listOn(KrRect(0, 0, 639, 479));
        for (const KrRect& r : c.add) d.AddRect(r);
        EXPECT_EQ(rects(d), c.want) << c.name;
    }
}

TEST(DirtyList, OverflowRebuildsCoarser)
{
    // 129 disjoint 2x2 rectangles spread over the window.
    auto fill = [](KrDirtyList& d, int w, int h) {
        for (int i = 0; i < 129; ++i)
            d.AddRect(KrRect((i % 16) * (w / 16), (i / 16) * (h / 9), (i % 16) * (w / 16) + 1, (i / 16) * (h / 9) + 1));
    };
    // Every cell of the 8 x 4 grid is touched: the whole window.
    KrDirtyList big = listOn(KrRect(0, 0, 639, 479));
    fill(big, 640, 480);
    ASSERT_EQ(big.Count(), 1);
    EXPECT_EQ(big.Rect(0), KrRect(0, 0, 639, 479));
    EXPECT_EQ(big.EntryAt(0).mask, 0xFFFFFFFFu);

    KrDirtyList small = listOn(KrRect(0, 0, 199, 199));
    fill(small, 200, 200);
    ASSERT_EQ(small.Count(), 1);
    EXPECT_EQ(small.Rect(0), KrRect(0, 0, 181, 177));
}

// Full rows become bands, the other touched cells follow in bit order; the
// grid starts at the window's corner, and cells that reach past the window
// are cut at its edge. The window is 645 x 480 at (30, 20): cells of 81 x 120.
TEST(DirtyList, OverflowBandsAndCellsExactly)
{
    KrDirtyList d = listOn(KrRect(30, 20, 674, 499));
    for (int k = 0; k < 64; ++k) {
        d.AddRect(KrRect(30 + 10 * k, 20, 30 + 10 * k, 20));    // row 0, every column
        d.AddRect(KrRect(30 + 10 * k, 140, 30 + 10 * k, 140));  // row 1
    }
    ASSERT_EQ(d.Count(), 128);
    d.AddRect(KrRect(520, 300, 600, 400));  // columns 6 and 7 of rows 2 and 3
    const std::vector<KrDirtyList::Entry> want = {
        {KrRect(30, 20, 674, 139), 0x000000FFu}, {KrRect(30, 140, 674, 259), 0x0000FF00u},
        {KrRect(516, 260, 596, 379), 1u << 22},  {KrRect(597, 260, 674, 379), 1u << 23},
        {KrRect(516, 380, 596, 499), 1u << 30},  {KrRect(597, 380, 674, 499), 1u << 31},
    };
    ASSERT_EQ(d.Count(), int(want.size()));
    for (int i = 0; i < d.Count(); ++i) {
        EXPECT_EQ(d.Rect(i), want[size_t(i)].rect) << i;
        EXPECT_EQ(d.EntryAt(i).mask, want[size_t(i)].mask) << i;
    }
}

// Random change sequences: after every AddRect the entries are disjoint,
// lie inside the window, cover every area added so far, and number at most 128.
TEST(DirtyList, PropertyDisjointCoveringBounded)
{
    const KrRect windows[] = {{0, 0, 639, 479}, {0, 0, 199, 199}, {30, 20, 330, 260}};
    std::mt19937 rng(12345);
    for (const KrRect& win : windows) {
        const int W = win.xmax + 1, H = win.ymax + 1;
        for (int seq = 0; seq < 20; ++seq) {
            KrDirtyList d = listOn(win);
            std::vector<uint8_t> want(size_t(W) * H, 0);
            int steps = 20 + int(rng() % 300);
            int maxSize = (seq % 3 == 0) ? 12 : 160;
            for (int s = 0; s < steps; ++s) {
                int x = int(rng() % (W + 80)) - 40, y = int(rng() % (H + 80)) - 40;
                KrRect r(x, y, x + int(rng() % maxSize), y + int(rng() % maxSize));
                d.AddRect(r);
                intersectRect(r, win);
                for (int yy = r.ymin; yy <= r.ymax; ++yy)
                    for (int xx = r.xmin; xx <= r.xmax; ++xx) want[size_t(yy) * W + xx] = 1;

                ASSERT_LE(d.Count(), KrDirtyList::MAX_DIRTY_RECTANGLES);
                // Plain loops over the pixels and one assertion each: the
                // sanitized build runs this thousands of times.
                std::vector<uint8_t> got(size_t(W) * H, 0);
                size_t overlap = got.size();
                for (int i = 0; i < d.Count(); ++i) {
                    const KrRect& e = d.Rect(i);
                    ASSERT_FALSE(e.IsEmpty());
                    ASSERT_TRUE(win.Contains(e));
                    for (int yy = e.ymin; yy <= e.ymax; ++yy)
                        for (int xx = e.xmin; xx <= e.xmax; ++xx) {
                            uint8_t& g = got[size_t(yy) * W + xx];
                            if (g && overlap == got.size()) overlap = size_t(yy) * W + xx;
                            g = 1;
                        }
                }
                ASSERT_EQ(overlap, got.size()) << "overlap at " << overlap % W << "," << overlap / W;
                size_t lost = want.size();
                for (size_t p = 0; p < want.size() && lost == want.size(); ++p)
                    if (want[p] && !got[p]) lost = p;
                ASSERT_EQ(lost, want.size()) << "lost pixel " << lost % W << "," << lost / W;
            }
        }
    }
}
