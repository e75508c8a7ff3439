/*
 * Fills and shuffles a table from the seed, then draws entries by bits 12 to 15 of each new state.
 */
#include "core/shuffled_random.h"
#include <utility>

void ShuffledRandom::Seed(uint32_t seed)
{
    state = seed;
    for (uint16_t& entry : table) entry = static_cast<uint16_t>(Step());
    for (int k = 0; k < 16; ++k) std::swap(table[k], table[(Step() >> 12) & 15]);
}

uint16_t ShuffledRandom::Draw()
{
    return table[(Step() >> 12) & 15];
}
