// The brush and the lines on a small memory canvas, against points worked
// out here independently: the staircase written out by hand, and lines as
// the nearest pixels to the ideal segment (halves stepping on).
#include "runtime/world/canvas_pen.h"
#include "sprite/paint.h"
#include <gtest/gtest.h>
#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

// A 16 x 16 block of B, G, R, A pixels, all 0 at the start.
struct Board {
    static constexpr int kSide = 16;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSide * kSide * 4, 0);
    KrPaintTarget target;
    stLineClip clip;
    Board()
    {
        EXPECT_TRUE(target.InitForMemory(kSide, kSide, pixels.data()));
        clip.xmax = clip.ymax = kSide;
    }
    const uint8_t* At(int x, int y) const { return &pixels[size_t(y * kSide + x) * 4]; }
    Points Written() const
    {
        Points p;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (At(x, y)[3]) p.insert({x, y});
        return p;
    }
};

stPenColour opaque(uint8_t r, uint8_t g, uint8_t b)
{
    stPenColour c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = 255;
    return c;
}

// The pixels nearest to the segment from (x0, y0) to (x1, y1), one per
// step of the longer axis, a half stepping toward the end.
Points idealLine(int x0, int y0, int x1, int y1)
{
    Points p;
    const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0), n = std::max(ax, ay);
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    for (int i = 0; i <= n; ++i) {
        // floor(i * minor / major + 1/2)
        if (ax > ay)
            p.insert({x0 + sx * i, y0 + sy * ((2 * i * ay + ax) / (2 * ax))});
        else
            p.insert({x0 + sx * ((2 * i * ax + ay) / std::max(2 * ay, 1)), y0 + sy * i});
    }
    return p;
}

TEST(CanvasPen, BrushStaircaseBySize)
{
    const Points two = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Points three = two;
    three.insert({{2, 1}, {2, 2}, {2, 3}, {1, 3}, {0, 3}});
    Points four = three;
    four.insert({{3, 3}, {3, 4}, {3, 5}, {3, 6}, {2, 6}, {1, 6}, {0, 6}});
    Points eight = four;
    eight.insert({{4, 6}, {4, 7}, {4, 8}, {4, 9}, {4, 10}, {3, 10}, {2, 10}, {1, 10}, {0, 10}});
    Points thirteen = eight;
    thirteen.insert(
        {{5, 10}, {5, 11}, {5, 12}, {5, 13}, {5, 14}, {5, 15}, {4, 15}, {3, 15}, {2, 15}, {1, 15}, {0, 15}});
    const std::pair<int, const Points*> cases[] = {
        {0, &two},  {1, nullptr}, {2, &two},    {3, &three},     {4, &four},
        {7, &four}, {8, &eight},  {12, &eight}, {13, &thirteen}, {15, &thirteen},
    };
    const Points one = {{0, 0}};
    for (const auto& c : cases) {
        Board b;
        drawBrush(b.clip, &b.target, 0, 0, c.first, opaque(1, 2, 3));
        EXPECT_EQ(b.Written(), c.second ? *c.second : one) << "size " << c.first;
    }
}

TEST(CanvasPen, BrushStopsAtTheFirstPointOutside)
{
    Board b;
    // Size 4 at (14, 0): the fifth point, (16, 1), is outside; those after
    // it that lie inside stay untouched.
    drawBrush(b.clip, &b.target, 14, 0, 4, opaque(9, 9, 9));
    EXPECT_EQ(b.Written(), (Points{{14, 0}, {15, 0}, {15, 1}, {14, 1}}));
    // The clip's maximum is exclusive, its minimum inclusive.
    Board c;
    c.clip = stLineClip{2, 2, 4, 4};
    drawBrush(c.clip, &c.target, 2, 2, 3, opaque(9, 9, 9));
    EXPECT_EQ(c.Written(), (Points{{2, 2}, {3, 2}, {3, 3}, {2, 3}}));
}

TEST(CanvasPen, LinesAreTheNearestPixelsBothWays)
{
    const int lines[][4] = {
        {0, 0, 15, 4},
        {15, 4, 0, 0},
        {2, 14, 9, 1},
        {9, 1, 2, 14},
        {3, 3, 12, 12},
        {7, 2, 7, 13},
        {13, 8, 1, 8},
        {5, 5, 5, 5},
        {0, 15, 15, 10},
        {1, 0, 2, 15},
        // halves: the step is taken on the tie
        {0, 0, 4, 1},
        {4, 1, 0, 0},
        {0, 0, 10, 5},
        {3, 12, 4, 4},
        {4, 4, 3, 12},
        {12, 2, 2, 3},
    };
    for (const auto& l : lines) {
        Board b;
        const stPenColour red = opaque(255, 0, 0);
        drawLine(b.clip, &b.target, l[0], l[1], l[2], l[3], red, red, 1);
        EXPECT_EQ(b.Written(), idealLine(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
        EXPECT_EQ(b.At(l[0], l[1])[2], 255);
    }
}

TEST(CanvasPen, ClippingKeepsWhatLiesInsideWhateverTheCoordinates)
{
    struct Case {
        int64_t x0, y0, x1, y1;
        Points expected;
    };
    Points diagonal, row, antidiagonal, none;
    for (int i = 0; i < 16; ++i) {
        diagonal.insert({i, i});
        row.insert({i, 6});
        if (i < 15) antidiagonal.insert({i, 14 - i});
    }
    const Case cases[] = {
        {-5, 6, 40, 6, row},
        {40, 6, -5, 6, row},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, diagonal},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, diagonal},
        {-100, -100, 100, 100, diagonal},
        {-1000000000000, -1000000000000, 1000000000000, 1000000000000, diagonal},
        {-10, 3, -1, 40, none},   // left of the canvas
        {20, -30, 40, -1, none},  // above and right
        {INT_MIN, 5, INT_MIN, 9, none},
        {-3, 17, 17, -3, antidiagonal},  // both ends moved twice
    };
    for (const Case& c : cases) {
        Board b;
        const stPenColour white = opaque(255, 255, 255);
        drawLine(b.clip, &b.target, c.x0, c.y0, c.x1, c.y1, white, white, 1);
        EXPECT_EQ(b.Written(), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(CanvasPen, TwoColoursBlendAlongTheLine)
{
    const stPenColour black = opaque(0, 0, 0), white = opaque(200, 100, 50);
    const stPenColour mid = lerpColor(0.5, black, white);
    EXPECT_EQ(mid, opaque(100, 50, 25));
    stPenColour faint = white;
    faint.alpha = 0;
    EXPECT_EQ(lerpColor(0, faint, faint).alpha, 255);

    Board b;
    drawLine(b.clip, &b.target, 0, 3, 10, 3, black, white, 1);
    EXPECT_EQ(b.At(0, 3)[2], 0);
    EXPECT_EQ(b.At(5, 3)[2], 100);
    EXPECT_EQ(b.At(10, 3)[2], 200);
    // A clipped end takes the colour at its place on the whole segment.
    Board c;
    drawLine(c.clip, &c.target, -10, 2, 10, 2, black, white, 1);
    EXPECT_EQ(c.At(0, 2)[2], 100);
    EXPECT_EQ(c.At(10, 2)[2], 200);
}

}  // namespace
