// Extended key names and the 439-key state array.
#include "platform/keys.h"
#include <gtest/gtest.h>

TEST(Keys, NamesOfEveryRange)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();  // SDL names its keys here
    // Codes 399 and 439 frame the extended range: both are unknown, while 400 and 438 just inside
    // it have names. The blanks that pad a short Pocket name are part of the text, so they must
    // stay in the literals.
    const std::pair<int, const char*> cases[] = {
        {SDLK_BACKSPACE, "backspace"},
        {SDLK_a, "a"},
        {SDLK_UP, "up"},
        {SDLK_KP_ENTER, "enter"},
        {SDLK_UNDO, "undo"},
        {0, "unknown key"},
        {323, "unknown key"},
        {350, "unknown key"},
        {399, "unknown key"},
        {400, "Pocket Up   "},
        {403, "Pocket Right"},
        {404, "Pocket A    "},
        {415, "Pocket Auxiliary Key 8"},
        {vekKeyAny, "any key"},
        {vekKeyAllPressed, "All keys are pressed"},
        {vekKeyPressedInOrder, "Keys are pressed in order"},
        {vekKeyAtLeastOnePressed, "At least one key is pressed"},
        {420, "GP2X Joystick Up"},
        {427, "GP2X Joystick Down Right"},
        {435, "GP2X Start"},
        {438, "GP2X Volume Down"},
        {439, "unknown key"},
        {-1, "unknown key"},
    };
    for (auto [code, name] : cases) EXPECT_STREQ(vekGetKeyName(code), name) << code;
    SDL_Quit();
}

TEST(Keys, StateCoversEveryExtendedCode)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    int count = 0;
    Uint8* state = vekGetKeyState(&count);
    // The last valid index is 438, the highest named code, which the next check reads.
    EXPECT_EQ(count, 439);
    EXPECT_EQ(state[438], 0);
    EXPECT_EQ(state[vekKeyAny], 0);
    // The count is optional, and a second call must hand back the same array, not a fresh copy.
    EXPECT_EQ(vekGetKeyState(nullptr), state);
    SDL_Quit();
}
