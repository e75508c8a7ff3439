// Actors at scale on SDL's dummy video driver, with the real actor tables:
// - the frame tick over 1,000 and 10,000 moving, animating actors in game
//   mode, all inside the view, as time per actor per frame: the whole tick
//   without drawing (the draw step only empties the dirty list), and beside
//   it the tick's actor steps alone (every actor's frame update, following
//   the view and saving the anterior positions); medians of the frames;
// - creating and then destroying 5,000 and 20,000 clones of one name, as
//   time per clone (destruction should not grow with the count).
//   bench_actors [frames [actors]]: with actors, only the frame tick over that many;
//   bench_actors clones N: only the clones, N of them
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include "sprite/vault.h"

#include <SDL.h>
#include "bench/actor_world.h"
#include "bench/timing.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::Clock;

double nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The frame's steps with nothing drawn, timing the actor steps.
struct TimedSteps : FrameSteps {
    double actorSteps = 0;  // ns in this frame

    template <class F> void timed(F f)
    {
        const Clock::time_point start = Clock::now();
        f();
        actorSteps += nanosecondsSince(start);
    }
    void updateActorFrames() override
    {
        timed([] { FrameSteps().updateActorFrames(); });
    }
    bool viewPosition(int32_t& x, int32_t& y) override
    {
        bool found = false;
        timed([&] { found = FrameSteps().viewPosition(x, y); });
        return found;
    }
    void moveWorldRoot(int32_t x, int32_t y) override
    {
        timed([&] { FrameSteps().moveWorldRoot(x, y); });
    }
    void saveAnteriorPositions() override
    {
        timed([] { FrameSteps().saveAnteriorPositions(); });
    }
    // Nothing is painted; the areas marked for redrawing are taken as a
    // draw takes them, so that the next frame marks them anew.
    void drawFrame() override { krEngine->DirtyList()->Clear(); }
};

// Actors spread over the view (640 x 480 about the origin), moving and
// turning back every 20 frames so that they stay inside it.
void frameTicks(TimedSteps& steps, int actors, int frames)
{
    testdata::addWalkingSprite("ball");  // the last actor of a name takes its resource along
    std::vector<ActorRef> made;
    for (int i = 0; i < actors; ++i) {
        Actor* a = new Actor("ball", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, true, -1);
        a->AddAnimation("walk", "", 1, 1, 0, 0, 30);
        a->SetAnimation("walk", false);
        a->Register();
        a->SetPos(-280 + i % 560, -200 + (i / 560 * 23) % 400);
        a->vars->xvelocity = 1;
        a->vars->yvelocity = 0.5;
        made.emplace_back(a);
    }
    SDL_Event tick{};
    tick.type = SDL_USEREVENT;
    gameControl->HandleEvent(tick);  // the first frame
    std::vector<double> whole, actorSteps;
    for (int f = 0; f < frames; ++f) {
        if (f % 20 == 0)
            for (const ActorRef& ref : made)
                if (Actor* a = ref.get()) {
                    a->vars->xvelocity = -a->vars->xvelocity;
                    a->vars->yvelocity = -a->vars->yvelocity;
                }
        steps.actorSteps = 0;
        const Clock::time_point start = Clock::now();
        gameControl->HandleEvent(tick);
        whole.push_back(nanosecondsSince(start) / actors);
        actorSteps.push_back(steps.actorSteps / actors);
    }
    int left = 0;
    for (const ActorRef& ref : made) left += ref.get() != nullptr;
    std::printf("frame tick, %6d actors: %8.1f ns per actor per frame, actor steps %8.1f ns (%d left)\n", actors,
                bench::median(whole), bench::median(actorSteps), left);
    for (const ActorRef& ref : made) delete ref.get();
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
    TimedSteps steps;
    GameControl* game = bench::startActorWorld(steps);
    if (!game) return 1;
    installActorTables();
    new ActorEdit("view", nullptr, true, 0, 0, 0);
    gameState.gameMode = 1;
    gameState.firstFrameDone = 1;
    if (argc > 2 && std::strcmp(argv[1], "clones") == 0) {
        clones(std::atoi(argv[2]));
    } else if (argc > 2) {
        frameTicks(steps, std::atoi(argv[2]), frames);
    } else {
        for (int n : {1000, 10000}) frameTicks(steps, n, frames);
        for (int n : {5000, 20000}) clones(n);
    }
    gameState.gameMode = 0;
    removeActorTables();
    return 0;
}
