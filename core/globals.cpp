#include "core/globals.h"

const GlobalNames& globalNames()
{
    static const GlobalNames* names = new GlobalNames;
    return *names;
}

SDL_mutex* pathRequestMutex()
{
    static SDL_mutex* mutex = SDL_CreateMutex();
    return mutex;
}

SDL_mutex* actorMessageMutex()
{
    static SDL_mutex* mutex = SDL_CreateMutex();
    return mutex;
}

SDL_mutex* musicMutex()
{
    static SDL_mutex* mutex = SDL_CreateMutex();
    return mutex;
}

MuteEx::MuteEx(SDL_mutex* m) : mutex(m)
{
    SDL_mutexP(mutex);
}

MuteEx::~MuteEx()
{
    SDL_mutexV(mutex);
}
