/*
 * Builds a small game in memory and runs it on a private X screen. Sprites go into a container,
 * and behind it come a definition and the path and actor records that its index locates by offset.
 * The runner opens the screen, loads those bytes through the sprite vault and then the game
 * control, and hands the caller a session that moves the world under the view, draws and takes a
 * screenshot. The colour helpers then judge such screenshots by the top bit of each channel, so
 * one expected colour serves several depths. Setup and teardown go through globals such as the
 * engine, game state and actor registry, so their order matters.
 */
#include "tests/runtime_x11/screen_game.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "sprite/vault.h"
#include "tools/writer/sprite_writer.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <cstdlib>

using namespace testdata;

namespace screengame {

namespace {

Bytes solidSprite(const Era& era, const SolidSprite& s)
{
    // The frame's offset puts the hot spot on the middle pixel when the size is odd: a width of 5
    // gives -2, leaving two columns on either side.
    auto frame = [&](Colour c) {
        SpritePicture picture(s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) picture.set(x, y, c.b, c.g, c.r);
        return frameFromPicture(picture, -(s.width / 2), -(s.height / 2));
    };
    SpriteRecord sprite{s.name, 1, {{"walk", 1, {frame(s.colour)}}}};
    if (s.withHit) sprite.actions.push_back({"hit", 2, {frame(s.hitColour)}});
    return writeSpriteBody(sprite, {era.minor(), true});
}

Bytes tileSprite(const Era& era, const TileSprite& s)
{
    SpritePicture dot(1, 1);
    SpriteRecord sprite{s.name, 1, {{"text", 1, {}}, {"walk", 2, {frameFromPicture(dot)}}}};
    for (const auto& animation : s.animations) {
        // The number is taken before the push. "text" and "walk" already hold 1 and 2, so the
        // first animation gets 3 and the next 4.
        ActionRecord action{animation.first, uint32_t(sprite.actions.size() + 1), {}};
        for (const Colour& c : animation.second) {
            SpritePicture picture(s.size, s.size);
            for (int y = 0; y < s.size; ++y)
                for (int x = 0; x < s.size; ++x) picture.set(x, y, c.b, c.g, c.r);
            action.frames.push_back(frameFromPicture(picture));
        }
        sprite.actions.push_back(action);
    }
    return writeSpriteBody(sprite, {era.minor(), true});
}

// The container, then the definition, then the path and actor records its
// index points at.
Bytes writeGame(const Era& era, const ScreenGameDef& game, uint32_t* definitionStart)
{
    ContainerWriter container(era);
    for (const SolidSprite& s : game.sprites) container.add({s.name, KR_SPRITE_RESOURCE, solidSprite(era, s), true});
    for (const TileSprite& s : game.tileSprites) container.add({s.name, KR_SPRITE_RESOURCE, tileSprite(era, s), true});
    Bytes bytes = container.build(0);

    GameDefinitionDef def;
    def.properties.width = uint32_t(game.width);
    def.properties.height = uint32_t(game.height);
    def.sharedAnimations = {SharedAnimationDef{"walk", "walk", "", {1, 1, 0, 0, 0, 0}, 30},
                            SharedAnimationDef{"hit", "hit", "", {1, 1, 0, 0, 0, 0}, 30}};
    std::vector<Bytes> records;
    for (const PathDef& p : game.paths) {
        def.paths.push_back({p.name, 0});
        records.push_back(pathRecord(era, p));
    }
    // Taken by value because the caller's definition is const; any animations the caller set on
    // the actor are replaced here.
    for (ActorDef a : game.actors) {
        AnimationEntryDef walk, hit;
        walk.name = "walk";
        hit.name = "hit";
        a.animations = {walk};
        // Only a solid sprite of the actor's own name can add "hit", and it comes after "walk".
        for (const SolidSprite& s : game.sprites)
            if (s.name == a.name && s.withHit) a.animations.push_back(hit);
        a.initialAnimation = "walk";
        def.actors.push_back({a.name, 0});
        records.push_back(writeActorRecord(era, a));
    }
    // The offsets are fixed-width: measure once, then place the records.
    uint32_t at = uint32_t(writeDefinition(era, def).size());
    // One counter runs through both loops, so records must have been pushed paths first, then
    // actors. Offsets count from the definition's start, not the container's: with a 200-byte
    // definition and one 50-byte path record, the path is at 200 and the first actor at 250.
    size_t r = 0;
    for (IndexEntry& e : def.paths) e.offset = at, at += uint32_t(records[r++].size());
    for (IndexEntry& e : def.actors) e.offset = at, at += uint32_t(records[r++].size());
    *definitionStart = uint32_t(bytes.size());
    // Written again now that the index holds the real offsets; its size equals the measured one,
    // so the records land where the index says.
    const Bytes definition = writeDefinition(era, def);
    bytes.insert(bytes.end(), definition.begin(), definition.end());
    for (const Bytes& b : records) bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
}

}  // namespace

bool looksLike(const XvfbServer::Shot& shot, int x, int y, Colour c)
{
    const uint32_t p = shot.Pixel(x, y);
    // For a red mask of 0xF800 the limit is 0xF800 & 0x7C00 = 0x7800, so 0x8000 counts as high and
    // 0x7800 does not.
    auto high = [&](uint32_t mask) { return (p & mask) > (mask & (mask >> 1)); };  // the channel's top bit
    return high(shot.redMask) == (c.r > 127) && high(shot.greenMask) == (c.g > 127) &&
           high(shot.blueMask) == (c.b > 127);
}

ColourBox findColour(const XvfbServer::Shot& shot, Colour c)
{
    ColourBox box;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (!looksLike(shot, x, y, c)) continue;
            // The first match sets all four corners; otherwise the default x0 and y0 of 0 would
            // survive every min and stretch the box to the screen's corner.
            if (box.count++ == 0) box.x0 = box.x1 = x, box.y0 = box.y1 = y;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
    return box;
}

// Returns false without drawing when there is no view position. The world root moves opposite to
// the view, and the tree is walked after the move so that the drawing uses the new place.
bool ScreenSession::Shoot(XvfbServer::Shot* shot)
{
    int32_t vx = 0, vy = 0;
    if (!steps.viewPosition(vx, vy)) return false;
    steps.moveWorldRoot(-followViewCoordinate(vx), -followViewCoordinate(vy));
    krEngine->Tree()->Walk();
    krEngine->Draw();
    return server.Screenshot(shot);
}

void onXScreen(int width, int height, int depth, const std::function<void(XvfbServer&)>& body)
{
    XvfbServer server(width, height, depth);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    // SDL reads DISPLAY when its video starts, so this has to come before SDL_Init.
    setenv("DISPLAY", server.Display().c_str(), 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A depth of 0 asks SDL for the display's own depth, so the surface follows the server's.
    SDL_Surface* screen = SDL_SetVideoMode(width, height, 0, SDL_SWSURFACE);
    if (screen) {
        SDL_ShowCursor(SDL_DISABLE);
        new KrSpriteEngine(screen);  // stores itself in krEngine
        // A failed ASSERT inside the body leaves only the body, so the engine and SDL are still
        // shut down below.
        body(server);
        // The engine goes before SDL_Quit, which frees the screen surface it was built on.
        delete krEngine;
    } else {
        ADD_FAILURE() << SDL_GetError();
    }
    SDL_Quit();
}

void runScreenGame(const ScreenGameDef& def, int depth, const std::function<void(ScreenSession&)>& body)
{
    // The inner block ends the game control and frame steps before the actor tables are removed.
    onXScreen(def.width, def.height, depth, [&](XvfbServer& server) {
        {
            GameControl game;
            installActorTables();  // as the player does, before its game loads
            FrameSteps steps;
            steps.createAxis();
            Era era;
            uint32_t definitionStart = 0;
            const Bytes bytes = writeGame(era, def, &definitionStart);
            // The stream reads the bytes in place without copying them, so they must outlive every
            // read from it.
            SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
            if (krEngine->Vault()->LoadDataFile(stream) &&  // the vault owns the stream now
                game.LoadGameData(stream, definitionStart)) {
                gameState.packedGame = 1;
                gameState.gameMode = 1;
                steps.createAxis();  // the reset of the load took the world root's children, not the root
                new ActorEdit("view", nullptr, true, 0, 0, 0);
                gameState.realFrameRate = 30;
                ScreenSession session{server, steps};
                body(session);
            } else {
                // Recorded without returning, so the cleanup below also runs after a failed load.
                ADD_FAILURE() << "the game did not load: " << SDL_GetError();
            }
            gameState.gameMode = 0;
            gameState.packedGame = 0;
            actorRegistry().DeleteActors(true);
            delete actorRegistry().worldRoot;
        }
        removeActorTables();
    });
}

}  // namespace screengame
