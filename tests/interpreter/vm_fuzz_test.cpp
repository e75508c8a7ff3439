// A short deterministic fuzzing run: random code never hurts the host.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"
#include "tests/support/vm_fuzz.h"

TEST(VmFuzzTest, RandomCodeNeverHurtsTheHost)
{
    std::mt19937 random(20261215);
    std::vector<uint8_t> data;
    for (int round = 0; round < 3000; ++round) {
        data.resize(7 * (1 + random() % 200));
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        fuzzVmOnce(data.data(), data.size());
    }
    EXPECT_EQ(interp->vm.nestingDepth, 0);
}
