/*
 * Checks that SDL's video subsystem starts, reporting SDL's error otherwise.
 */
#include <gtest/gtest.h>
#include <SDL.h>

TEST(Skeleton, SdlDummyVideoInitialises)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Quit();
}
