// Process-wide objects: constant names, pi, the three mutexes shared
// between threads, and the scoped lock MuteEx.
//
// The names and mutexes are made on first use and never destroyed: threads
// that still run while the process exits (the path worker, music loaders,
// the audio thread) never meet a torn-down object, and no static
// initialiser elsewhere can see one before it is built.
#pragma once
#include "core/string.h"
#include <SDL.h>

// 4 × atan(1) in double precision.
constexpr double pi = 3.141592653589793;

struct GlobalNames {
    vekString axis{"Axis"};
    vekString region{"vekRegion"};
    vekString activationEventsCanvas{"vekActivationEventsCanvas"};
    vekString view{"view"};
    vekString icon{"icon"};
    vekString text{"text"};
    vekString anyActor{"Any Actor"};
    vekString allActors{"All Actors"};
    vekString anyAnimation{"Any Animation"};
    vekString anyPath{"Any Path"};
    vekString none{"NONE"};
    vekString textData{"TextData"};
    vekString binaryData{"BinaryData"};
    vekString canvas{"Canvas"};
    vekString sprite{"Sprite"};
    vekString font{"Font"};
    vekString box{"Box"};
    vekString windowTitlePrefix{"Vekora -"};
    vekString empty{""};
};
const GlobalNames& globalNames();

// Re-entrant: a thread that holds one may take it again.
SDL_mutex* pathRequestMutex();
SDL_mutex* actorMessageMutex();
SDL_mutex* musicMutex();

// Holds a mutex for the lifetime of the object. Name the object: an
// unnamed MuteEx is a temporary that unlocks at once.
class MuteEx {
public:
    [[nodiscard]] explicit MuteEx(SDL_mutex* mutex);
    MuteEx(const MuteEx&) = delete;
    MuteEx& operator=(const MuteEx&) = delete;
    virtual ~MuteEx();

private:
    SDL_mutex* mutex;
};
