// A short deterministic fuzzing run: random code never hurts the host.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "interpreter/address_space.h"
#include "interpreter/code.h"
#include "interpreter/compile.h"
#include "interpreter/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/host_calls.h"
#include "interpreter/interpreter.h"
#include "interpreter/memory.h"
#include "interpreter/messages.h"
#include "interpreter/opcodes.h"
#include "interpreter/symbols.h"
#include "interpreter/values.h"
#include "interpreter/vm.h"
#include "tests/support/vm_fuzz.h"

TEST(VmFuzzTest, RandomCodeNeverHurtsTheHost) {
    std::mt19937 random(20261215);
    std::vector<uint8_t> data;
    for (int round = 0; round < 3000; ++round) {
        data.resize(7 * (1 + random() % 200));
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        fuzzVmOnce(data.data(), data.size());
    }
    EXPECT_EQ(vmState.nestingDepth, 0);
}
