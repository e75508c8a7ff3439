// Global objects: the constants, the re-entrant mutexes under MuteEx,
// and the shuffled generator.
#include "core/globals.h"
#include "core/shuffled_random.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

TEST(Globals, Constants)
{
    EXPECT_EQ(pi, 4 * std::atan(1.0));
    EXPECT_TRUE(globalNames().windowTitlePrefix == "Vekora -");
    EXPECT_TRUE(globalNames().axis == vekString("Axis"));
    // Each call hands out the same object.
    EXPECT_EQ(&globalNames(), &globalNames());
}

namespace {

struct Shared {
    SDL_mutex* mutex;
    int value = 0;
};

int takeAndSet(void* p)
{
    auto* shared = static_cast<Shared*>(p);
    // Waits until the starting thread has given up every lock it holds on this mutex.
    MuteEx lock(shared->mutex);
    shared->value = 2;
    return 0;
}

}  // namespace

TEST(Globals, MuteExIsReentrantAndReleasesOnScopeExit)
{
    for (SDL_mutex* m : {pathRequestMutex(), actorMessageMutex(), musicMutex()}) {
        ASSERT_NE(m, nullptr);
        Shared shared{m};
        {
            MuteEx outer(m);
            MuteEx inner(m);  // the same thread again: no deadlock
            shared.value = 1;
        }
        // Started after both guards have left their scope. Had one of them kept its lock,
        // takeAndSet would block and the wait below would not return.
        SDL_Thread* other = SDL_CreateThread(takeAndSet, &shared);
        ASSERT_NE(other, nullptr);
        // The wait has to come before value is read and before shared, which the thread uses by
        // pointer, goes out of scope.
        SDL_WaitThread(other, nullptr);
        EXPECT_EQ(shared.value, 2);
    }
    EXPECT_NE(pathRequestMutex(), musicMutex());
    EXPECT_EQ(musicMutex(), musicMutex());
}

TEST(ShuffledRandom, DrawsArePinnedBySeed)
{
    // Computed from the recurrence by a separate program.
    const std::pair<uint32_t, std::vector<uint16_t>> cases[] = {
        {0, {38555, 58698, 38555, 3332, 54307, 29439}},
        {12345, {36898, 52653, 36898, 50075, 47017, 50075}},
    };
    for (const auto& [seed, expected] : cases) {
        // A new generator for each seed, so no state carries over from the case before. Repeated
        // draws, such as 38555 for seed 0, are part of the expected sequence.
        ShuffledRandom r;
        r.Seed(seed);
        std::vector<uint16_t> draws;
        for (size_t i = 0; i < expected.size(); ++i) draws.push_back(r.Draw());
        EXPECT_EQ(draws, expected) << seed;
    }
}
