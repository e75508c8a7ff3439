// The frame's collision pass over moving, collision-enabled 32 x 32 sprite
// actors with pixel masks (a ring with a hole), packed so that each touches
// about two others: the time of the pass per frame, at 250, 1,000 and 4,000
// actors, with the pixel tests and the events it makes per frame.
// The records run as a game's do (event context, record fields) but their
// action only counts the events and changes nothing: with records that run
// at every frame of a contact the pass dispatches every contact, with
// records that run once per contact only the new ones.
//   bench_collisions [frames] [largest count]
#include "bench/actor_world.h"
#include "bench/timing.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/collide/collisions.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/vault.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/game_writer.h"
#include "tools/writer/sprite_writer.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace testdata;
using bench::Clock;

namespace {

constexpr int kSize = 32;

long events = 0;

// Destroy Actor, the records' action, counts instead.
class CountingBodies : public ActionBodies {
public:
    int DestroyActor(const vekString&) override
    {
        ++events;
        return 0;
    }
};

// "ball": one 32 x 32 frame, an opaque ring around a transparent hole.
Bytes ballResource()
{
    SpritePicture ring(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int dx = 2 * x - kSize + 1, dy = 2 * y - kSize + 1, d = dx * dx + dy * dy;
            if (d <= kSize * kSize && d >= (kSize / 2) * (kSize / 2)) ring.set(x, y, 200, 100, 50);
        }
    Era era;
    SpriteRecord sprite{"ball", 1, {{"roll", 1, {frameFromPicture(ring)}}}};
    ContainerWriter container(era);
    container.add({"ball", KR_SPRITE_RESOURCE, writeSpriteBody(sprite, {era.minor(), true}), true});
    return container.build(0);
}

// The table of "ball": a Collision record against "ball" (run at every
// frame of a contact, or at its first frame only) and a Collision Finish one.
void ballTable(bool oncePerContact)
{
    const Era era{"2.1.5", 49};
    ActionTableDef def;
    def.name = "ball";
    for (uint32_t event : {uint32_t(EVENT_COLLISION), uint32_t(EVENT_COLLISION_FINISH)}) {
        RecordImage r;
        r.type(ACTION_DESTROY_ACTOR).target("Event Actor").event(event).eventName("ball").u8(71, oncePerContact);
        def.records.push_back({r, Packing::Raw});
    }
    std::vector<uint8_t> bytes = actionTable(era, def);
    enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action::Load(rw, int32_t(era.definitionVersion));
    SDL_RWclose(rw);
}

// Rows of actors 28 px apart (each overlaps its two neighbours), rows 40 px
// apart; every other row moves right, the others left, one pixel a frame.
void run(int count, int frames, bool oncePerContact)
{
    ballTable(oncePerContact);  // the last actor of a run took the table with it
    Action* table = nullptr;
    Action::Tables().FindValue(vekString("ball"), table);
    const int perRow = 60;
    std::vector<Actor*> made;
    for (int i = 0; i < count; ++i) {
        Actor* a = new Actor("ball", nullptr, ACTOR_TYPE_SPRITE, 0, 0, table, true, -1);
        a->AddAnimation("roll", "ball", 1, 1, 0, 0, 30);
        a->SetAnimation("roll", false);
        a->Register();
        a->SetPos((i % perRow) * 28 + ((i / perRow) % 2) * 14, (i / perRow) * 40);
        actorRegistry().EnterVision(a);
        made.push_back(a);
    }
    ProcessCollisions();  // the contacts start
    std::vector<double> times;
    long firstEvents = events;
    for (int f = 0; f < frames; ++f) {
        for (size_t i = 0; i < made.size(); ++i) {
            Actor* a = made[i];
            a->SetPos(a->vars->x + ((i / perRow) % 2 ? -1 : 1), a->vars->y);
        }
        const Clock::time_point start = Clock::now();
        ProcessCollisions();
        times.push_back(bench::microsSince(start));
    }
    const double perFrame = bench::median(times);
    std::printf("%-22s %5d actors: %9.1f us per frame (%6.3f us per actor), %7.1f events per frame, "
                "%5u contacts\n",
                oncePerContact ? "once per contact," : "every frame,", count, perFrame, perFrame / count,
                double(events - firstEvents) / frames, inCollisionCount());
    for (Actor* a : made) delete a;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 50;
    FrameSteps steps;
    GameControl* game = bench::startActorWorld(steps);
    if (!game) return 1;
    const Bytes bytes = ballResource();
    if (!krEngine->Vault()->LoadDataFile(SDL_RWFromConstMem(bytes.data(), int(bytes.size())))) return 1;
    installActorTables();
    CountingBodies counting;
    eventServices().actionBodies = &counting;
    const int largest = argc > 2 ? std::atoi(argv[2]) : 4000;
    for (bool once : {true, false})
        if (!(argc > 3 && std::atoi(argv[3]) != int(once)))
            for (int n : {250, 1000, 4000})
                if (n <= largest) run(n, frames, once);
    removeActorTables();
    return 0;
}
