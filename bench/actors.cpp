// Actors at scale on SDL's dummy video driver:
// - the frame tick without drawing over 1,000 and 10,000 moving, animating
//   actors in game mode, as time per actor per frame;
// - creating and then destroying 5,000 and 20,000 clones of one name, as
//   time per clone (destruction should not grow with the count).
//   bench_actors [frames]
#include "runtime/actor_kinds.h"
#include "runtime/actor_registry.h"
#include "runtime/program_frame_seam.h"
#include "runtime/gamecontrol.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include "sprite/vault.h"

#include <SDL.h>
#include "bench/actor_world.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void frameTicks(int actors, int frames)
{
    std::vector<Actor*> made;
    for (int i = 0; i < actors; ++i) {
        Actor* a = new Actor("ball", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, true, -1);
        a->AddAnimation("walk", "", 1, 1, 0, 0, 30);
        a->SetAnimation("walk", false);
        a->Register();
        a->SetPos(i % 600, (i / 600) % 400);
        a->vars->xvelocity = 1;
        a->vars->yvelocity = 0.5;
        made.push_back(a);
    }
    SDL_Event tick{};
    tick.type = SDL_USEREVENT;
    gameControl->HandleEvent(tick);  // the first frame
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < frames; ++f) gameControl->HandleEvent(tick);
    const double perActor = nanosecondsSince(start) / frames / actors;
    std::printf("frame tick, %6d actors: %8.1f ns per actor per frame\n", actors, perActor);
    for (Actor* a : made) delete a;
}

void clones(int count)
{
    std::vector<Actor*> made;
    made.reserve(size_t(count));
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        Actor* a = new Actor("bullet", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, true, -1);
        a->Register();
        made.push_back(a);
    }
    const double create = nanosecondsSince(start) / count;
    start = Clock::now();
    for (Actor* a : made) delete a;
    const double destroy = nanosecondsSince(start) / count;
    std::printf("clones, %6d: create %8.1f ns, destroy %8.1f ns per clone\n", count, create, destroy);
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    FrameCollaborators steps;
    GameControl* game = bench::startActorWorld(steps);
    if (!game) return 1;
    new ActorEdit("view", nullptr, true, 0, 0, 0);
    bench::addWalkingSprite("ball");
    game->gameMode = 1;
    game->firstFrameDone = 1;
    for (int n : {1000, 10000}) frameTicks(n, frames);
    for (int n : {5000, 20000}) clones(n);
    game->gameMode = 0;
    setFrameCollaborators(nullptr);
    return 0;
}
