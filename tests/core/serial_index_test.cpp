#include "core/serial_index.h"
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>

// Random fills (serials that collide and repeat, sizes that make the table
// grow, shrink and be kept) against a plain map that keeps the first number
// added for each serial.
TEST(SerialIndex, MatchesAPlainMapKeepingTheFirstNumber)
{
    std::mt19937 rng(107);
    SerialIndex index;
    for (int round = 0; round < 60; ++round) {
        const size_t n = rng() % 3 == 0 ? rng() % 5 : rng() % 2000;
        const uint32_t spread = round % 3 == 0 ? uint32_t(n / 2 + 1) : 0xffffffffu;
        index.Assign(n);
        std::unordered_map<uint32_t, uint32_t> expected;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t serial = spread == 0xffffffffu ? uint32_t(rng()) : uint32_t(rng() % spread);
            ASSERT_EQ(index.Add(serial, k), expected.emplace(serial, k).second);
        }
        for (int probe = 0; probe < 500; ++probe) {
            const uint32_t serial = probe % 2 && !expected.empty()
                                        ? std::next(expected.begin(), long(rng() % expected.size()))->first
                                        : uint32_t(rng() % (spread == 0xffffffffu ? 0xffffffffu : spread + 8));
            uint32_t number = 0xdead;
            const auto it = expected.find(serial);
            ASSERT_EQ(index.Find(serial, number), it != expected.end()) << serial;
            if (it != expected.end()) {
                ASSERT_EQ(number, it->second);
            }
        }
    }
}
