// Fuzz target: reads one actor record of the game data, with the
// definition's version taken from the input, then runs the loaded actor
// through a script's record traffic and a frame update, and destroys it.
//
// Input: byte 0 the version (mod 50); byte 1 flags: bit 0 game mode, bit 1
// packed game, bit 7 "patch a valid record" (the test writer's full record
// of that version, with (u16 position, byte) pairs from the rest of the
// input written over it); otherwise the rest is the record itself. The last
// bytes of the input (up to a record's size) are then written over the
// loaded actor's script record before ApplyScriptVars.
#include "runtime/world/actor_frame.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/support/actor_writer.h"
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace testdata;

namespace {

void setUp()
{
    static bool done = [] {
        startFuzzWorld();
        return true;
    }();
    (void)done;
}

ActorDef fullRecord(uint32_t version)
{
    ActorDef d;
    d.name = "ball";
    d.type = version > 13 ? 1 : 0;
    d.width = 3;
    d.height = 2;
    AnimationEntryDef walk;
    walk.name = "walk";
    walk.image = "walk.bmp";
    d.animations.push_back(walk);
    AnimationEntryDef seq;
    seq.kind = 1;
    seq.name = "walk";
    seq.sequenceName = "hop";
    seq.frames = {2, 0, 1};
    if (version >= 3) d.animations.push_back(seq);
    d.initialAnimation = "walk";
    d.hasText = true;
    d.text.text = "12";
    d.text.editable = 1;
    d.hasTiles = true;
    d.tiles.images = {"a"};
    d.tiles.elements = {{1, 0, 2, 10, 20}};
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    setUp();
    const uint32_t version = data[0] % 50;
    gameState.gameMode = data[1] & 1;
    gameState.packedGame = (data[1] >> 1) & 1;
    Era era;
    era.definitionVersion = version;
    enterDefinitionSettings(era);
    std::vector<uint8_t> bytes;
    if (data[1] & 0x80) {
        bytes = writeActorRecord(era, fullRecord(version));
        for (size_t i = 2; i + 2 < size; i += 3) bytes[(data[i] | (data[i + 1] << 8)) % bytes.size()] = data[i + 2];
    } else {
        bytes.assign(data + 2, data + size);
    }
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Actor* actor = Actor::Load(stream, version);
    SDL_RWclose(stream);
    if (actor) {
        actor->Register();
        actor->PrepareScriptVars(-1);
        const size_t n = std::min(size - 2, kActorRecordSize);
        std::memcpy(actor->vars, data + size - n, n);
        actor->ApplyScriptVars(-1);
        UpdateActorFrame(actor);
        actor->PrepareScriptVars(-1);
        delete actor;
    }
    clearFuzzActors();
    return 0;
}
