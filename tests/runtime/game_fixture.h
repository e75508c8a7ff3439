// A GameControl and the sprite engine on SDL's dummy drivers, with a scratch
// directory for game files and a world that records what it is asked.
#pragma once
#include "platform/stream.h"
#include "runtime/world/game_world.h"
#include "runtime/data/game_data.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include "runtime/events/sound.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/game_services.h"
#include "runtime/game/program_frame.h"
#include "sprite/engine.h"
#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

struct RecordingWorld : GameWorld {
    std::set<std::string> symbols;
    std::vector<std::string> declared, removed;

    bool hasSymbol(const vekString& name) override { return symbols.count(text(name)) != 0; }
    void declareActor(const vekString& name) override { declared.push_back(text(name)); }
    void removeSymbol(const vekString& name) override { removed.push_back(text(name)); }

    static std::string text(vekString s) { return s.GetCharBuf(); }
};

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        worldStandIn.put(worldServices().gameWorld, &world);
        // The engine starts on a surface of its own, as the player's starts on
        // the first video mode; setting the game's mode moves it to the screen.
        firstScreen = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        ASSERT_NE(firstScreen, nullptr) << SDL_GetError();
        new KrSpriteEngine(firstScreen);  // stores itself in krEngine
        game = new GameControl();
    }
    void TearDown() override
    {
        delete game;
        delete krEngine;
        SDL_FreeSurface(firstScreen);
        worldStandIn.restore();
        videoModeStandIn.restore();
        Mix_CloseAudio();
        // Mix_Quit frees the sound-font list without forgetting it, and the
        // next test's Mix_OpenAudio would read it: drop the list first.
        Mix_SetSoundFonts(nullptr);
        Mix_Quit();  // lets the module player go
        SDL_Quit();
    }

    // Writes a game file into the scratch directory under that name.
    std::string put(const std::string& name, const Bytes& bytes) { return dir.write(name, bytes); }

    RecordingWorld world;
    StandIn<GameWorld*> worldStandIn;
    StandIn<decltype(GameServices::setVideoMode)> videoModeStandIn;
    GameControl* game = nullptr;
    SDL_Surface* firstScreen = nullptr;
    TempDir dir;
};
