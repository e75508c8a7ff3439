// The collision pass's grid against checking every box, on random boxes
// that step a few pixels (within their cells or into the next), move near
// and far outside the extent they were indexed over, grow huge, empty and
// come back, with queries of every size, and the pairs of boxes that meet.
#include "runtime/collide/collision_grid.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>

namespace {

KrRect randomBox(std::mt19937& rng)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    switch (pick(10)) {
    case 0: return KrRect();                                                      // empty
    case 1: return KrRect(-2000000000, -5, 2000000000, 5);                        // huge
    case 2: return KrRect(-100000 + pick(1000), pick(50), -99000, 60 + pick(9));  // far away
    default: {
        const int x = pick(900) - 100, y = pick(900) - 100;
        return KrRect(x, y, x + pick(70), y + pick(70));
    }
    }
}

}  // namespace

TEST(CollisionGrid, FindsEachEntryAndPairWhoseBoxesMeetOnceAsTheBoxesMove)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const uint32_t n = 1 + rng() % 300;
        CollisionGrid grid;
        grid.Reset(n);
        std::vector<KrRect> boxes(n);
        for (uint32_t i = 0; i < n; ++i) grid.Move(i, boxes[i] = randomBox(rng));
        for (int step = 0; step < 400; ++step) {
            if (rng() % 3 == 0)
                for (int m = 0, moves = 1 + int(rng() % 40); m < moves; ++m) {
                    const uint32_t i = rng() % n;
                    if (rng() % 2 && !boxes[i].IsEmpty() && boxes[i].xmax < 1000000) {
                        // A step of a few pixels: mostly within its cell.
                        const int dx = int(rng() % 9) - 4, dy = int(rng() % 9) - 4;
                        const KrRect& b = boxes[i];
                        boxes[i] = KrRect(b.xmin + dx, b.ymin + dy, b.xmax + dx, b.ymax + dy);
                    } else {
                        boxes[i] = randomBox(rng);
                    }
                    grid.Move(i, boxes[i]);
                }
            const KrRect query = randomBox(rng);
            std::vector<uint32_t> found, expected;
            grid.Query(query, [&](uint32_t i) { found.push_back(i); });
            for (uint32_t i = 0; i < n; ++i)
                if (!query.IsEmpty() && !boxes[i].IsEmpty() && boxes[i].Intersect(query)) expected.push_back(i);
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected) << "seed " << seed << " step " << step;
            if (step % 10 == 0) {
                std::vector<std::pair<uint32_t, uint32_t>> pairs, expectedPairs;
                grid.ForEachPair([&](uint32_t i, uint32_t j) { pairs.emplace_back(std::min(i, j), std::max(i, j)); });
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t j = i + 1; j < n; ++j)
                        if (!boxes[i].IsEmpty() && !boxes[j].IsEmpty() && boxes[i].Intersect(boxes[j]))
                            expectedPairs.emplace_back(i, j);
                std::sort(pairs.begin(), pairs.end());
                ASSERT_EQ(pairs, expectedPairs) << "seed " << seed << " step " << step;
            }
        }
    }
}
