// GameControl: game mode, the game's properties, the video mode, lost
// display surfaces and the reset of a game.
#include "core/purgeable.h"
#include "core/reader_settings.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"
#include "runtime/action_table.h"
#include "runtime/actor_wiring.h"
#include "runtime/frame_tick.h"
#include "runtime/game_world.h"
#include "runtime/gamecontrol.h"
#include "runtime/path_store.h"
#include "runtime/program_frame.h"
#include "runtime/text.h"
#include "sprite/engine.h"
#include <cstdlib>
#include <unistd.h>

namespace {

const char* const kResolutionText =
    "This game requires a screen resolution (%dx%d).\nPlease, change the %s resolution or contact the game vendor.";

// The interval while no game runs.
constexpr int32_t kIdleFrameInterval = 8;

}  // namespace

// The steps before the early return run even when the mode stays the same: the pause ends, the two
// flags are cleared and the path finders go. While suspended, the clock and the pause flag are
// left alone.
bool GameControl::SetGameMode(bool on)
{
    GameWorld& world = gameWorld();
    if (gamePaused && !suspended) {
        resumeGameClock();
        gamePaused = 0;
    }
    firstFrameDone = 0;
    keepNames = 0;
    world.destroyPathFinders();
    if (uint8_t(on) == gameMode) return true;

    world.forgetActorVariableCell();
    // Set before the video mode is chosen further down, because SetVideoMode reads gameMode to
    // decide whether the window may be resized.
    gameMode = on;
    heldKeys.Clear();
    lastKeys.assign(12, 0);
    world.deleteParkedActors();
    world.redrawWorldRoot();
    if (on) {
        // When the directory is gone the game runs where it was started.
        if (!gameDirectory.empty()) (void)!chdir(gameDirectory.c_str());
        world.clearRemapTable();
    }
    world.resetAnimationSequences();
    Action::ResolveScripts();

    if (on) {
        Action::RegisterAllInheritedKeyTables();
        world.clearScriptOutput();
        world.clearVariableData();
        world.prepareRegions();
        letTextsTakeInput();
        frameCounter = 0;
        if (!SetVideoMode(width, height, fullScreen, SDL_GetVideoSurface())) return false;
        if (!showMouse) SDL_ShowCursor(SDL_DISABLE);
        frameInterval = frameIntervalFor(frameRate);
        startFrameTickThread();
        // Repeat is off in a running game, so a held key arrives as one key-down event; leaving
        // the mode turns it on again, after 500 ms and then every 30 ms.
        SDL_EnableKeyRepeat(0, 0);
        setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
    } else {
        setThreadPriority(THREAD_PRIORITY_NORMAL);
        clearingActors = 1;
        // With false only living actors go and the definitions stay, unlike in ClearGame.
        world.deleteActors(false);
        clearingActors = 0;
        world.resetCloneCounters();
        for (GlMapCursor<vekString, stActorState, GlStringHash> it(actorIndex); !it.Done(); it.Next())
            it.Value().state = 0;
        FreeSoundsAndMusic();
        if (audioOpen) {
            // 128 is the mixer's full volume, so a level the game set doesn't carry over.
            Mix_VolumeMusic(128);
            ResetChannels();
        }
        world.clearRegionsAndCollisions();
        world.applyActorMessages();
        world.clearPathRequests();
        frameInterval = kIdleFrameInterval;
        startFrameTickThread();
        SDL_EnableKeyRepeat(500, 30);
        world.closeScriptFiles();
    }
    lastTickTime = gameClock();
    return true;
}

void GameControl::SetGameProperties(uint16_t newWidth, uint16_t newHeight, uint16_t newFrameRate,
                                    uint8_t newFullScreen, uint16_t channels, uint8_t newShowMouse,
                                    const vekString& firstText, const vekString& secondText, uint8_t resetView,
                                    uint32_t colour, uint8_t suspend, int32_t margin, uint8_t escapeEnds,
                                    uint8_t newStereo, uint16_t frequency)
{
    // Compares with the fields assigned further down, so it has to run before them. A change in
    // any of the three closes an open mixer and opens it anew.
    if (frequency != audioFrequency || newStereo != stereo || channels != channelCount) {
        WaitForMusicLoaders();
        if (audioOpen) {
            FreeSoundsAndMusic();
            Mix_CloseAudio();
        }
        // Mix_OpenAudio gives 0 on success. A failure only leaves audioOpen at 0 and its error
        // text is dropped, so the other properties are still applied.
        audioOpen = Mix_OpenAudio(frequency, AUDIO_S16LSB, newStereo ? 2 : 1, 512) == 0;
        if (audioOpen) Mix_AllocateChannels(channels);
        SDL_ClearError();
    }
    width = newWidth;
    height = newHeight;
    fullScreen = newFullScreen;
    frameRate = newFrameRate;
    showMouse = newShowMouse;
    suspendOnFocusLoss = suspend;
    escapeEndsGame = escapeEnds;
    audioFrequency = frequency;
    stereo = newStereo;
    channelCount = channels;
    firstPropertyText = firstText;
    secondPropertyText = secondText;
    backgroundColour = colour;
    viewMargin = margin;
    // The colour is passed by address, so backgroundColour has to hold the new value first.
    if (krEngine) krEngine->FillBackground(&backgroundColour);
    gameWorld().setScreenSize(width, height);
    gameWorld().setViewSize(width, height, resetView != 0);
}

bool GameControl::SetVideoMode(uint16_t w, uint16_t h, uint8_t full, SDL_Surface* screen)
{
    Uint32 flags = SDL_RESIZABLE | SDL_OPENGL;
    if (full) flags |= SDL_FULLSCREEN | SDL_DOUBLEBUF;
    if (gameMode) flags &= ~Uint32(SDL_RESIZABLE);

    // Nothing to do when size, full-screen state, video option and game mode all match the last
    // mode set. gameMode counts because it changes the resizable flag: a 640x480 window is set
    // again when a game starts.
    if (screen && screen->w == w && screen->h == h && ((screen->flags & SDL_FULLSCREEN) != 0) == (full != 0) &&
        videoOption == videoOptionSet && gameMode == gameModeSet)
        return true;

    SDL_Surface* surface = setVideoModeChecked(flags, w, h);
    // A surface of another size counts as a failure too: asking for 800x600 and getting 1024x768
    // returns false, with the message as SDL's error.
    if (!surface || surface->w != w || surface->h != h) {
        SDL_SetError(kResolutionText, int(w), int(h), "machine");
        return false;
    }
    UseScreen(surface);
    // Recorded only after success, so a failed attempt doesn't pass for the current mode in the
    // test above.
    videoOptionSet = videoOption;
    gameModeSet = gameMode;
    return true;
}

void GameControl::UseScreen(SDL_Surface* surface)
{
    if (krEngine) {
        // The rectangle includes its last pixel: a 640x480 surface gives 0 to 639 and 0 to 479.
        krEngine->Init(KrRect(0, 0, surface->w - 1, surface->h - 1), surface);
        krEngine->FillBackground(&backgroundColour);
    }
    gameWorld().setScreenSize(surface->w, surface->h);
    gameWorld().redrawWorldRoot();
}

void GameControl::RestoreLostSurfaces()
{
    if (!takeSurfacesLostFlag() || !krEngine || !krEngine->Screen() || !(SDL_GetAppState() & SDL_APPINPUTFOCUS))
        return;
    const SDL_Surface* screen = krEngine->Screen();
    Uint32 flags = screen->flags;
    if (flags & SDL_FULLSCREEN) flags |= SDL_DOUBLEBUF;
    // Copied out now, because setting a mode may free the surface that screen points at.
    const int w = screen->w, h = screen->h;
    SDL_Surface* surface = setVideoModeChecked(flags, w, h);
    if (!surface) {
        // Start the video layer again, on the driver it ran, and try once more.
        char driver[64] = "";
        // The name has to be read before SDL_VideoQuit, after which no driver is running. With no
        // name SDL picks the driver itself.
        const bool named = SDL_VideoDriverName(driver, sizeof driver) != nullptr;
        SDL_VideoQuit();
        SDL_VideoInit(named ? driver : nullptr, 0);
        surface = setVideoModeChecked(flags, w, h);
    }
    // The engine's old screen is gone with the failed mode: with no new one
    // there is nothing left to draw on, as when start-up sets no mode.
    if (!surface) std::exit(3);
    UseScreen(surface);
    SDL_ClearError();
}

void GameControl::ClearGame()
{
    GameWorld& world = gameWorld();
    purgeMemory(0x10000000);
    if (!keepNames) {
        gameName.clear();
        gameDirectory.clear();
        secondPropertyText = "";
        dataDirectory = gameDirectory;
    }
    firstPropertyText = "";
    videoOption = 0;
    secondOption = 0;
    motionCompensation = 0;
    world.setRootDepth(0);
    world.deletePaths();
    clearingActors = 1;
    world.deleteActors(true);
    clearingActors = 0;
    // No actor holds a table any more.
    Action::DeleteAll();
    clearGameTimerDefinitions();
    // Only the names this loader declared: a name that was a symbol before
    // (a library function, a global variable) stays.
    for (const vekString& name : declaredActorNames) world.removeSymbol(name);
    declaredActorNames.clear();
    world.deleteScripts();
    FreeSoundsAndMusic();
    world.clearGlobalVariables();
    world.clearRegionsAndUserVariables();
    world.initDeviceKeyMap();
}

void GameControl::NewGame()
{
    ClearGame();
    gameDataVersion = 0;
    ForgetGameStream();
    gameWorld().createViewActor();
}

void GameControl::ForgetGameStream()
{
    gameStream = nullptr;
    dataVersion = 0;
    // The path store has a source of its own, so clearing gameStream alone would leave it with a
    // stream the game has given up.
    pathStore().SetSource(nullptr, nullptr);
}

// A repeated call with the same value changes nothing, so suspensions don't nest: two Pause(true)
// calls are undone by one Pause(false).
void GameControl::Pause(bool on)
{
    if (on) {
        if (suspended) return;
        pauseGameClock();
        suspended = 1;
    } else {
        if (!suspended) return;
        // A game that paused itself keeps its clock stopped after the suspension ends.
        if (!gamePaused) resumeGameClock();
        suspended = 0;
        // A key let go during the suspension may never have sent its release, so each held key
        // gets a key-up event made here. SDL copies the event into its queue, so a local variable
        // will do.
        for (GlMapCursor<SDLKey, char, GlNumberHash<SDLKey>> it(heldKeys); !it.Done(); it.Next()) {
            SDL_Event up{};
            up.type = SDL_KEYUP;
            up.key.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            up.key.keysym.sym = it.Key();
            SDL_PushEvent(&up);
        }
        heldKeys.Clear();
    }
    lastKeys.clear();
}
