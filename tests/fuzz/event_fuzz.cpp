// Fuzz target: a sequence of SDL events (keys, motion, buttons, focus,
// frame ticks, reload requests, quits) handed to HandleEvent over a small
// game whose key and mouse events create and destroy actors: sprite clones
// of one name, an 8 x 8 square each, under the world root.
//
// Input: 6 bytes per event. Byte 0 picks the event, bytes 1-2 are x and y
// (or the key), byte 3 the button, byte 4 what the hooks do while that
// event runs (bits 0-1: create a clone, destroy the actor of the hook,
// destroy another clone; bit 2: a button down starts a drag; bit 3: the
// actor becomes the input owner), byte 5 the position of a new clone.
#include "runtime/events/action_table.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/vault.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/action_writer.h"
#include <cstdlib>
#include <vector>

using namespace testdata;

namespace {

Action* table = nullptr;
uint8_t hookAction = 0, placeAt = 0;

Actor* makeClone(int x, int y)
{
    Actor* a = new Actor("box", nullptr, ACTOR_TYPE_SPRITE, 0, 0, table, true, -1);
    a->Register();
    a->AddAnimation("a", "", 1, 1, 0, 0, 30);
    a->SetAnimation("a", false);
    a->SetPos(x, y);
    return a;
}

// The hooks of every clone: what byte 4 of the event asks, once per event.
struct ChurningActions : ActorActions {
    uint32_t run(Actor& actor, ActorEvent event, uint32_t, const ActorEventArgs&) override
    {
        if (event == ActorEvent::MouseButtonDown) {
            const bool drag = hookAction & 4;
            churn(actor);
            return drag;
        }
        if (event != ActorEvent::Create && event != ActorEvent::Destroy && event != ActorEvent::Timer) churn(actor);
        return 0;
    }
    void churn(Actor& actor)
    {
        const uint8_t what = hookAction;
        hookAction = 0;  // once per event: hooks of hooks do nothing
        if (what & 8) actorRegistry().PushInputOwner(&actor);
        switch (what & 3) {
        case 1: makeClone(placeAt % 40 - 20, placeAt / 40 * 4 - 12); break;
        case 2: delete &actor; break;
        case 3:
            for (const ActorRef& ref : actorRegistry().Snapshot())
                if (Actor* other = ref.get(); other && other != &actor && other->Name() == vekString("box")) {
                    delete other;
                    break;
                }
            break;
        default: break;
        }
    }
};
ChurningActions churning;

void addSquareSprite()
{
    ReaderSettingsScope settings;
    SpritePicture picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) picture.set(x, y, 200, 100, 50);
    krEngine->Vault()->AddResource(
        readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(picture), "box"))).release());
}

void setUp()
{
    static bool done = [] {
        startFuzzWorld();
        addSquareSprite();
        // One table with Key Down (any key), Key Up and button actions.
        const Era era{"2.1.5", 49};
        ActionTableDef def;
        def.name = "box";
        for (uint32_t event : {EVENT_KEY_DOWN, EVENT_KEY_UP}) {
            RecordImage r;
            r.type(ACTION_DESTROY_ACTOR).target("nobody").event(event).u32(40, 416);
            def.records.push_back({r, Packing::Raw});
        }
        const std::vector<uint8_t> bytes = actionTable(era, def);
        enterDefinitionSettings(era);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        table = Action::Load(rw, 49);
        SDL_RWclose(rw);
        if (!table) abort();
        Action::RegisterAllInheritedKeyTables();
        worldServices().actorActions = &churning;
        return true;
    }();
    (void)done;
}

SDL_Event eventFrom(const uint8_t* p)
{
    SDL_Event e{};
    static const Uint8 types[] = {SDL_KEYDOWN,       SDL_KEYUP,       SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                                  SDL_MOUSEBUTTONUP, SDL_ACTIVEEVENT, SDL_USEREVENT,   kReloadEvent,
                                  SDL_QUIT,          SDL_VIDEORESIZE};
    e.type = types[p[0] % sizeof types];
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: e.key.keysym.sym = SDLKey(p[1] | (p[2] & 1) << 8 | (p[2] & 2 ? 400 : 0)); break;
    case SDL_MOUSEMOTION:
        e.motion.x = p[1] % 64;
        e.motion.y = p[2] % 48;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.button.x = p[1] % 64;
        e.button.y = p[2] % 48;
        e.button.button = p[3] % 4;
        break;
    case SDL_ACTIVEEVENT:
        e.active.gain = p[1] & 1;
        e.active.state = p[2];
        break;
    case SDL_VIDEORESIZE:
        e.resize.w = p[1];
        e.resize.h = p[2];
        break;
    default: break;
    }
    return e;
}

void reset()
{
    ActorRegistry& registry = actorRegistry();
    registry.DeleteActors(true);
    for (const ActorRef& ref : registry.Snapshot())
        if (Actor* a = ref.get(); a && a->Name() == vekString("box")) delete a;
    while (registry.InputOwner()) registry.PushInputOwner(nullptr);
    registry.ResetCloneCounters();
    gameControl->Pause(false);
    gameInput.heldKeys.Clear();
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    GameControl& game = *gameControl;
    gameState.gameMode = 1;
    gameState.packedGame = 0;
    gameState.gamePaused = 0;
    for (int i = 0; i < 3; ++i) makeClone(i * 6 - 8, i * 3 - 4);
    krEngine->Tree()->Walk();
    static const char* const reloadPaths[] = {"missing.dat", "../outside.dat", "/abs.dat"};
    for (size_t at = 0; at + 6 <= size && at < 6 * 200; at += 6) {
        SDL_Event e = eventFrom(data + at);
        hookAction = data[at + 4];
        placeAt = data[at + 5];
        if (e.type == kReloadEvent) gameState.reloadPath = reloadPaths[data[at + 1] % 3];
        game.HandleEvent(e);
        gameState.gameMode = 1;  // a failed reload leaves the game as it was
        if (data[at + 3] & 0x80) gameInput.FireHeldKeysAll();
        krEngine->Tree()->Walk();
    }
    reset();
    SDL_ClearError();
    return 0;
}
