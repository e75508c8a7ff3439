/*
 * Feeds arbitrary bytes as script text to the game's script binding, compiling each one and
 * executing those that pass a word check. The engine, game and two actors are built on the first
 * call and shared by all later ones, so what a script changes in them can carry over to the next
 * input.
 */
#include "tests/support/script_fuzz.h"
#include "binding/binding_host.h"
#include "binding/script.h"
#include "binding/script_api.h"
#include "interpreter/interpreter.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame_steps.h"
#include "sprite/engine.h"
#include <SDL.h>
#include <cstdlib>
#include <string>

namespace {

// Loops may run for ever; openUrl would start programs.
bool mustNotRun(const std::string& text)
{
    // A plain substring search, so harmless words match too: "double" contains "do", and such a
    // text is compiled but not executed.
    for (const char* word : {"while", "for", "goto", "do", "__longjmp", "#include", "openUrl"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

struct Fixture {
    Actor* ball = nullptr;
    Actor* wall = nullptr;
};

Fixture& fixture()
{
    // Kept through a static pointer and not deleted, so the set-up lasts for the whole process.
    static Fixture* made = [] {
        // The last argument 0 keeps a driver already named in the environment. Both must be set
        // before SDL_Init reads them.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO);
        new KrSpriteEngine(SDL_SetVideoMode(320, 240, 32, 0));  // stores itself in krEngine
        GameControl* game = new GameControl();
        gameServices().frameSteps->createAxis();
        installScriptBinding();
        registerScriptApi();
        // Script files go to a scratch folder of their own.
        char folder[] = "/tmp/vek_script_fuzz_XXXXXX";
        // mkdtemp fills in the name in place; if it fails, the home directory stays as it was.
        if (mkdtemp(folder)) game->homeDirectory = folder;
        gameState.gameMode = 1;
        auto* f = new Fixture;
        f->ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_CANVAS, 8, 8);
        f->wall = new ActorEdit("wall", nullptr, false, ACTOR_TYPE_CANVAS, 8, 8);
        return f;
    }();
    return *made;
}

}  // namespace

void fuzzBindingOnce(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    std::string text(reinterpret_cast<const char*>(data), size);
    // The text ends at its first zero byte; bytes after it are ignored.
    text = text.substr(0, text.find('\0'));
    Script* script = new Script();
    script->text = vekString(text.c_str());
    Script::Compile(script, false);
    if (!mustNotRun(text)) Script::Execute(script, f.ball, f.wall);
    delete script;
    // Closes files the script left open, so they do not pile up over many inputs.
    closeScriptFiles();
}
