// Events through the game controller on SDL's dummy video driver, with real
// actors, their event tables and the built-in actions:
// - one key press dispatched to 5,000 clones whose Key Down runs one
//   built-in action (Change Animation Direction), as time per action;
// - 1,000 actors, each with a 10 ms timer whose Timer event runs one
//   built-in action, every timer due at each pass, as time per action.
//   bench_events [rounds]
#include "bench/actor_world.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "runtime/data/action_record.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/events/actor_tables.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/game/frame_tick.h"
#include "runtime/events/game_timers.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/game_writer.h"

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace testdata;

const Era kEra{"2.1.5", 49};

// A table of that name holding one record that turns the event actor's
// animation forward.
Action* tableWith(const char* name, uint32_t event, const char* eventName, uint32_t key)
{
    RecordImage record;
    record.type(ACTION_CHANGE_ANIMATION_DIRECTION).target("Event Actor").event(event).u16(104, FORWARD);
    if (eventName) record.eventName(eventName);
    if (key) record.u32(40, key);
    ActionTableDef def;
    def.name = name;
    def.records.push_back({record, Packing::Raw});
    std::vector<uint8_t> bytes = actionTable(kEra, def);
    enterDefinitionSettings(kEra);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, int32_t(kEra.definitionVersion));
    SDL_RWclose(rw);
    return table;
}

std::vector<Actor*> makeActors(const char* name, Action* table, int count)
{
    std::vector<Actor*> made;
    for (int i = 0; i < count; ++i) {
        Actor* a = new Actor(name, nullptr, ACTOR_TYPE_SPRITE, 0, 0, table, true, -1);
        a->AddAnimation("walk", "", 1, 1, 0, 0, 30);
        a->SetAnimation("walk", false);
        a->Register();
        made.push_back(a);
    }
    return made;
}

void keyPresses(int rounds)
{
    const int clones = 5000;
    std::vector<Actor*> made = makeActors("hero", tableWith("hero", EVENT_KEY_DOWN, nullptr, SDLK_a), clones);
    SDL_Event down{}, up{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = SDLK_a;
    up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    double ns = 0;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point start = Clock::now();
        gameControl->HandleEvent(down);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        gameControl->HandleEvent(up);
    }
    std::printf("key press, %d clones: %8.1f ns per action\n", clones, ns / rounds / clones);
    for (Actor* a : made) delete a;
}

Uint32 rawNow = 1000;
Uint32 fakeRaw()
{
    return rawNow;
}

void timers(int rounds)
{
    const int actors = 1000;
    setRawClock(fakeRaw);
    gameState.realFrameRate = 1000;  // the later delays are held to the frame rate
    std::vector<Actor*> made = makeActors("ticker", tableWith("ticker", EVENT_TIMER, "tick", 0), actors);
    builtin::CreateTimer("ticker", "tick", 10);  // on every clone of the name
    if (gameTimerCount() != uint32_t(actors)) std::printf("only %u timers started\n", gameTimerCount());
    double ns = 0;
    for (int r = 0; r < rounds; ++r) {
        rawNow += 10;
        const Clock::time_point start = Clock::now();
        vekRunDueTimers();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    std::printf("timers, %d actors of 10 ms: %8.1f ns per action\n", actors, ns / rounds / actors);
    for (Actor* a : made) delete a;
    setRawClock(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    FrameSteps steps;
    GameControl* game = bench::startActorWorld(steps);
    if (!game) return 1;
    installActorTables();
    new ActorEdit("view", nullptr, true, 0, 0, 0);
    testdata::addWalkingSprite("hero");
    testdata::addWalkingSprite("ticker");
    gameState.gameMode = 1;
    gameState.firstFrameDone = 1;
    keyPresses(rounds);
    timers(rounds);
    gameState.gameMode = 0;
    removeActorTables();
    Action::DeleteAll();
    return 0;
}
