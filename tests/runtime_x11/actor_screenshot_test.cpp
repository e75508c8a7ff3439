// A game written by the test writer, shown on a real X screen at 16- and
// 24-bit depth: a parent canvas with a child canvas, two clones, and an
// animated sprite. The screenshot must show each actor's pixels where its
// position, its parent's and the view put them, and the sprite's next frame
// after a frame update.
#include "runtime/world/actor_frame.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "sprite/vault.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/sprite_writer.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testdata;

namespace {

// Builds a small game in memory, loads it through the engine's vault and the game control, and
// compares whole screenshots with boxes worked out by hand. writeGame joins the container, the
// definition and the records into one byte string, and showGame runs it against its own X server,
// once for each depth. Set-up order matters: the display is chosen before SDL starts, the engine
// exists before the game, and the axis is made again after the load.
const int W = 64, H = 48;

using screengame::Colour;
using screengame::looksLike;

// The components are listed blue first, so {0, 0, 255} is red.
const Colour black{0, 0, 0}, red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, yellow{0, 255, 255},
    magenta{255, 0, 255};

// Makes a square canvas filled with one opaque colour. Clones share a name and differ in the
// index: both dots are named "dot", with 0 and 1 giving "dot.0" and "dot.1".
ActorDef canvas(const char* name, const char* parent, int x, int y, int size, Colour c, uint32_t index = 0)
{
    ActorDef d;
    d.name = name;
    d.parent = parent;
    d.type = ACTOR_TYPE_CANVAS;
    d.width = d.height = uint32_t(size);
    // Four bytes for each pixel, blue first and alpha last: a size of 8 gives 64 pixels, 256
    // bytes.
    for (int i = 0; i < size * size; ++i) d.pixels.insert(d.pixels.end(), {c.b, c.g, c.r, 255});
    d.x = x;
    d.y = y;
    d.cloneIndex = index;
    return d;
}

// The walker's walk: two 3 x 3 frames, yellow then magenta.
Bytes walkerSprite(const Era& era)
{
    std::vector<FrameRecord> frames;
    for (Colour c : {yellow, magenta}) {
        SpritePicture picture(3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) picture.set(x, y, c.b, c.g, c.r);
        frames.push_back(frameFromPicture(picture));
    }
    SpriteRecord sprite{"walker", 1, {{"walk", 1, frames}}};
    return writeSpriteBody(sprite, {era.minor(), true});
}

// The game file: the container, then the definition, then the actor
// records the definition's index points at.
Bytes writeGame(const Era& era, uint32_t* definitionStart)
{
    ContainerWriter container(era);
    container.add({"walker", KR_SPRITE_RESOURCE, walkerSprite(era), true});
    const Bytes head = container.build(0);

    ActorDef walker;
    walker.name = "walker";
    walker.x = -5;
    walker.y = 10;
    AnimationEntryDef walk;
    walk.name = "walk";
    walker.animations = {walk};
    walker.initialAnimation = "walk";
    walker.depth = 30100;
    const std::vector<std::pair<std::string, ActorDef>> actors = {
        {"board", canvas("board", "Axis", -20, -10, 8, red)},
        {"tile", canvas("tile", "board", 2, 3, 4, green)},
        {"dot.0", canvas("dot", "Axis", 10, 0, 2, blue, 0)},
        {"dot.1", canvas("dot", "Axis", 14, 0, 2, blue, 1)},
        {"walker", walker},
    };
    GameDefinitionDef def;
    def.properties.width = W;
    def.properties.height = H;
    def.sharedAnimations = {SharedAnimationDef{"walk", "walk", "", {1, 1, 0, 0, 0, 0}, 30}};
    // The zero offsets are placeholders, there so that the definition can be measured with its
    // full number of entries.
    for (const auto& a : actors) def.actors.push_back({a.first, 0});
    // The offsets are fixed-width: measure once, then place the records.
    uint32_t offset = uint32_t(writeDefinition(era, def).size());
    Bytes records;
    for (size_t i = 0; i < actors.size(); ++i) {
        // Offsets count from the start of the definition, not of the file. The first record sits
        // right behind the definition, at its size; the next one is further on by the first
        // record's length.
        def.actors[i].offset = offset + uint32_t(records.size());
        const Bytes r = writeActorRecord(era, actors[i].second);
        records.insert(records.end(), r.begin(), r.end());
    }
    Bytes game = head;
    *definitionStart = uint32_t(game.size());
    // Written again now that the offsets are filled in. It must come out as long as the measured
    // one, or each offset would miss its record.
    const Bytes definition = writeDefinition(era, def);
    game.insert(game.end(), definition.begin(), definition.end());
    game.insert(game.end(), records.begin(), records.end());
    return game;
}

// Runs the whole game at one depth. A failed ASSERT in the expect lambda leaves only the lambda,
// so the later steps still run.
void showGame(int depth)
{
    XvfbServer server(W, H, depth);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    // SDL's X11 driver reads DISPLAY when video starts, so this comes before SDL_Init; the 1
    // replaces a value already set.
    setenv("DISPLAY", server.Display().c_str(), 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // A depth of 0 asks SDL for the display's own depth, so the surface follows the server's.
    SDL_Surface* screen = SDL_SetVideoMode(W, H, 0, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    SDL_ShowCursor(SDL_DISABLE);
    new KrSpriteEngine(screen);  // stores itself in krEngine
    {
        // The inner block ends the lives of the game and the frame steps before the engine is
        // deleted.
        GameControl game;
        FrameSteps steps;
        steps.createAxis();

        Era era;
        uint32_t definitionStart = 0;
        const Bytes bytes = writeGame(era, &definitionStart);
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(krEngine->Vault()->LoadDataFile(stream));  // the vault owns the stream now
        // The same stream serves twice: the vault reads the container at its head, the game
        // control the definition at definitionStart.
        ASSERT_TRUE(game.LoadGameData(stream, definitionStart)) << SDL_GetError();
        gameState.packedGame = 1;
        gameState.gameMode = 1;
        steps.createAxis();  // the reset of the load took the world root's children, not the root
        // The definition lists no view, so the test makes one itself.
        new ActorEdit("view", nullptr, true, 0, 0, 0);
        ActorRegistry& actors = actorRegistry();
        for (const char* name : {"board", "tile", "dot.0", "dot.1", "walker"})
            ASSERT_NE(actors.GetActor(name), nullptr) << name << ": " << SDL_GetError();
        EXPECT_EQ(actors.Clones("dot")->Count(), 2);

        const int rootX = W / 2, rootY = H / 2;  // the view is centred on the world's origin
        struct Box {
            int x, y, size;
            Colour colour;
        };
        auto expect = [&](const std::vector<Box>& boxes, const char* when) {
            int32_t vx = 0, vy = 0;
            ASSERT_TRUE(steps.viewPosition(vx, vy));
            // The world moves against the view, and this must precede the walk and the draw for
            // the screenshot to show it.
            steps.moveWorldRoot(-followViewCoordinate(vx), -followViewCoordinate(vy));
            krEngine->Tree()->Walk();
            krEngine->Draw();
            XvfbServer::Shot shot;
            ASSERT_TRUE(server.Screenshot(&shot));
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    Colour want = black;
                    for (const Box& b : boxes)  // later boxes lie above
                        if (x >= rootX + b.x && x < rootX + b.x + b.size && y >= rootY + b.y &&
                            y < rootY + b.y + b.size)
                            want = b.colour;
                    // Background pixels are compared too, so stray drawing fails. Only the first
                    // five mismatches are printed, but all are counted.
                    if (!looksLike(shot, x, y, want) && wrong++ < 5)
                        ADD_FAILURE() << when << " at " << x << "," << y << ": " << std::hex << shot.Pixel(x, y);
                }
            EXPECT_EQ(wrong, 0) << when;
        };
        // Positions are relative to the world's origin. The tile adds its parent's: -20 + 2 = -18
        // and -10 + 3 = -7, which is pixel (14, 17) on the screen.
        const std::vector<Box> still = {
            {-20, -10, 8, red}, {-18, -7, 4, green}, {10, 0, 2, blue}, {14, 0, 2, blue}, {-5, 10, 3, yellow}};
        expect(still, "first frame");
        gameState.realFrameRate = 30;
        steps.updateActorFrames();
        std::vector<Box> stepped = still;
        // The walker is the last box and the only animated actor, so nothing else may change.
        stepped.back().colour = magenta;
        expect(stepped, "after a frame update");

        // gameState outlives this run, so the flags are cleared before the next depth starts.
        gameState.gameMode = 0;
        gameState.packedGame = 0;
        actors.DeleteActors(true);
        delete actors.worldRoot;
    }
    // The engine draws on SDL's screen surface, so it goes before SDL_Quit; the X server, declared
    // first, stops last.
    delete krEngine;
    SDL_Quit();
}

}  // namespace

class ActorScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(ActorScreenshot, Game)
{
    showGame(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, ActorScreenshot, screenDepths, depthName);
