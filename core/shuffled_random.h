// ShuffledRandom: a small generator for picking among a few choices: a
// linear congruential state drawn through a shuffled 16-entry table.
#pragma once
#include <cstdint>

class ShuffledRandom {
public:
    void Seed(uint32_t seed);
    // The table is read, never changed, by a draw.
    uint16_t Draw();

private:
    uint32_t Step() { return state = state * 39421u + 1u; }

    uint32_t state = 0;
    uint16_t table[16] = {};
};
