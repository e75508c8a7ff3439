// Entry point of the player.
#include <SDL.h>
#include <cstdio>

int main(int argc, char** argv)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        return 255;
    }
    SDL_Quit();
    return 0;
}
