/*
 * Carries the process from entry to exit. runProgram registers the exit handlers and calls
 * gameMain, which has appInit create the controller and the sprite engine, loads the game and
 * repeats mainLoopStep until it returns false. Each round takes one event, or makes up a quit or a
 * tick, and passes it to gameControl->HandleEvent unless it is a repeated mouse motion.
 * mainRunningFlag tells abnormalExitHandler whether an exit was a planned one.
 */
#include "runtime/game/program_frame.h"

#include "core/alloc.h"
#include "core/core_services.h"
#include "core/error_box.h"
#include "core/purgeable.h"
#include "platform/system.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "runtime/game/frame_tick.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/data/game_file_choice.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/game_services.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/world/world_services.h"
#include "runtime/world/region.h"
#include "sprite/engine.h"

#include <SDL_mixer.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Position of the last mouse motion passed on.
int lastMotionX = -1;
// Both start at -1, which no motion event reports, so a first motion to 0, 0 still counts as new.
int lastMotionY = -1;

// The actors, the regions and the world root, then the sprite engine whose
// tree holds the actors' nodes.
void deleteSpriteEngine()
{
    ActorRegistry& actors = actorRegistry();
    actors.DeleteParkedActors(true);
    actors.DeleteActors(true);
    RegionLoad::DeleteAll();  // neither alive nor defined: the line above leaves them
    // The world root and its events canvas are passed over in this loop; the root is deleted on
    // its own afterwards, while the engine still exists.
    for (const ActorRef& ref : actors.Snapshot())
        if (Actor* actor = ref.get();
            actor && actor != worldRootActor() && (!actors.worldRoot || actor != actors.worldRoot->EventsCanvas()))
            delete actor;
    delete actors.worldRoot;
    delete krEngine;
}

void flushStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

// The engine waits for the retrace before it shows a frame, only while a
// game runs.
void waitForRetraceInGameMode()
{
    if (inGameMode()) gameServices().verticalRetraceWait();
}

}  // namespace

void runProgram(int argc, char** argv)
{
    catchCloseSignals();
    setMainThread();
    coreServices().runtimePurge = purgeRuntimeObjects;
    vekRegisterApp(executablePath().c_str());
    // Without a subsystem flag this starts neither video nor audio; appInit starts both through
    // the service table.
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) exitWithReason(0, "WinMain() error %s", SDL_GetError());
    // Run in reverse: the abnormal-exit report, SDL's shutdown, the streams.
    std::atexit(flushStandardStreams);
    std::atexit(SDL_Quit);
    std::atexit(abnormalExitHandler);
    gameMain(argc, argv);
    // Must be cleared before std::exit, or abnormalExitHandler, the first handler to run there,
    // would report a normal end as an error.
    mainRunningFlag = 0;
    std::exit(0);
}

int gameMain(int argc, char** argv)
{
    appInit();
    // The executable's own path; argv[0] is often a bare name on Linux.
    std::string executable = executablePath();
    if (executable.empty() && argc > 0) executable = argv[0];
    const GameFileChoice game = chooseGameFile(argc, argv, executable, currentDirectory());
    gameControl->setHomeDirectory(game.directory);
    // A failed load returns from inside this branch and never reaches appShutdown, so it closes
    // audio and SDL and deletes the controller itself.
    if (!gameServices().frameSteps->loadGame(game.fileName)) {
        Mix_CloseAudio();
        const std::string error = SDL_GetError();  // read before SDL lets go of it
        SDL_Quit();
        if (!error.empty()) showErrorBox("Error", error.c_str());
        delete gameControl;
        gameControl = nullptr;
        return 1;
    }
    setWindowIconFromExecutable();
    afterLoadSetup();
    if (!gameState.packedGame) showWindow(SW_SHOWMAXIMIZED);
    // The body is empty because mainLoopStep does the whole round inside the condition.
    while (mainLoopStep()) {
    }
    appShutdown();
    return 0;
}

void appInit()
{
    GameServices& services = gameServices();
    // Tests the library found at run time, not the headers: a linked 1.1.8 has minor 1 and ends
    // here with code 254.
    if (services.linkedSdlVersion()->minor < 2) exitWithReason(254, "SDL version must be at least 1.2.0");
    if (!startVideo(services.sdlInitSubSystem)) exitWithReason(255, "Couldn't initialize SDL: %s", SDL_GetError());
    catchWindowCloseRequests();
    // Without an audio device the game runs silent: audio stays closed.
    services.sdlInitSubSystem(SDL_INIT_AUDIO);
    // A failed audio start leaves its text in SDL's error buffer. gameMain shows that buffer after
    // a failed load, so stale text must not remain.
    SDL_ClearError();
    new GameControl();  // stores itself in gameControl
    installActorTables();
    SDL_Surface* screen = setVideoModeChecked(SDL_RESIZABLE | SDL_OPENGL, gameState.width, gameState.height);
    if (!screen) exitWithoutVideoMode(gameState.width, gameState.height);
    SDL_ClearError();
    new KrSpriteEngine(screen);  // stores itself in krEngine
    krEngine->display.waitForRetrace = waitForRetraceInGameMode;
    // Needs krEngine, so it has to follow the engine's construction; without an engine the step
    // creates no world root.
    services.frameSteps->createAxis();

    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    std::srand(static_cast<unsigned>(x + y + std::time(nullptr) + worldServices().gameClock()));
}

SDL_Surface* setVideoModeChecked(Uint32 flags, int width, int height)
{
    // Zero bits per pixel asks SDL for the display's current depth. The mask drops the OpenGL bit:
    // appInit's SDL_RESIZABLE | SDL_OPENGL is 0x12 and becomes 0x10.
    return gameServices().setVideoMode(width, height, 0, flags & ~static_cast<Uint32>(SDL_OPENGL));
}

void afterLoadSetup()
{
    // For a game that is not packed, a held key repeats after 500 ms and then every 30 ms.
    if (!gameState.packedGame) SDL_EnableKeyRepeat(500, 30);
    allowFirstFrameTick();
}

bool mainLoopStep()
{
    SDL_Event event;
    if (!waitEventOrTick(event)) return false;
    if (isRepeatedMotion(event)) return true;
    return gameControl->HandleEvent(event);
}

bool waitEventOrTick(SDL_Event& event)
{
    for (;;) {
        if (takeCloseSignal()) {
            event = SDL_Event{};
            event.type = SDL_QUIT;
            return true;
        }
        SDL_PumpEvents();
        const int taken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS);
        if (taken < 0) return false;
        if (taken == 1) return true;
        // Sleeps only when no timer ran, so several due timers follow one another without a pause,
        // while an idle loop does not spin.
        if (!gameServices().runDueTimers()) SDL_Delay(1);
        if (frameDue) {
            event = SDL_Event{};
            event.type = SDL_USEREVENT;
            return true;
        }
    }
}

bool isRepeatedMotion(const SDL_Event& event)
{
    if (event.type != SDL_MOUSEMOTION) return false;
    // Two motions in a row to 100, 50 pass once; moving to 101, 50 and back passes both times,
    // since only the last position is kept.
    if (event.motion.x == lastMotionX && event.motion.y == lastMotionY) return true;
    lastMotionX = event.motion.x;
    lastMotionY = event.motion.y;
    return false;
}

// The order matters. Game mode ends while the controller exists, and the controller's destructor
// stops the frame-tick thread and clears the game while the actors and the engine are still there.
// The engine goes after the actors whose nodes it holds, and SDL closes last.
void appShutdown()
{
    shuttingDownFlag = 1;
    if (gameControl) gameControl->SetGameMode(false);
    delete gameControl;
    gameControl = nullptr;
    removeActorTables();
    deleteSpriteEngine();
    Mix_CloseAudio();
    Mix_Quit();  // lets the music decoders free what they keep
    SDL_Quit();
}

void exitWithReason(int code, const char* format, ...)
{
    mainRunningFlag = 0;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    // std::exit still runs the handlers registered so far, so SDL is shut down and the streams are
    // flushed. When SDL_Init itself fails, none of runProgram's handlers is registered yet.
    std::exit(code);
}

void exitWithoutVideoMode(int width, int height)
{
    exitWithReason(3, "Couldn't set a %dx%d video mode: %s", width, height, SDL_GetError());
}

void abnormalExitHandler()
{
    if (!mainRunningFlag) return;
    Mix_CloseAudio();
    SDL_Quit();
    showErrorBox("Error 2", notEnoughMemoryText);
    mainRunningFlag = 0;
}

void purgeRuntimeObjects()
{
    FrameSteps& parts = *gameServices().frameSteps;
    parts.destroyPathFinders();
    parts.releaseMessagePool();
    // Path finders and the message pool are released even without a controller; parked actors are
    // deleted only while one exists.
    if (gameControl) parts.deleteParkedActors(true);
}
