// GameControl: game mode, the game's properties, the video mode, lost
// display surfaces and the reset of a game.
#include "core/purgeable.h"
#include "core/reader_settings.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"
#include "pathfind/geo_path_finder.h"
#include "pathfind/path_requests.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/events/actor_messages.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/events/actor_tables.h"
#include "runtime/collide/collisions.h"
#include "runtime/game/frame_tick.h"
#include "runtime/world/game_world.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/data/game_data.h"
#include "runtime/events/input.h"
#include "runtime/events/sound.h"
#include "runtime/data/path_store.h"
#include "runtime/game/program_frame.h"
#include "runtime/world/region.h"
#include "runtime/world/text.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Why a game cannot run: no video mode of its size.
std::string resolutionRefused(int width, int height)
{
    return "This game requires a screen resolution (" + std::to_string(width) + "x" + std::to_string(height) +
           ").\nPlease, change the machine resolution or contact the game vendor.";
}

// The interval while no game runs.
constexpr int32_t kIdleFrameInterval = 8;

// Draws the whole world root again.
void redrawWorldRoot()
{
    Actor* root = worldRootActor();
    KrImage* image = root ? root->OwnImage() : nullptr;
    if (!image || !krEngine) return;
    static_cast<KrImNode*>(image)->Invalidate();
    krEngine->Tree()->needsWalk = true;
    krEngine->DirtyList()->AddRect(krEngine->ScreenBounds());
}

// The world root follows the game's screen size.
void setScreenSize(int width, int height)
{
    if (Axis* root = actorRegistry().worldRoot) root->SetScreenSize(width, height);
}

}  // namespace

LoadStatus GameControl::SetGameMode(bool on)
{
    GameWorld& world = *worldServices().gameWorld;
    if (gameState.gamePaused && !gameState.suspended) {
        resumeGameClock();
        gameState.gamePaused = 0;
    }
    gameState.firstFrameDone = 0;
    gameState.keepNames = 0;
    GeoPathFinder::DestroyAll();
    if (uint8_t(on) == gameState.gameMode) return LoadStatus::ok();

    world.forgetActorVariableCell();
    gameState.gameMode = on;
    gameInput.ForgetKeys();
    actorRegistry().DeleteParkedActors(true);
    redrawWorldRoot();
    if (on) {
        // When the directory is gone the game runs where it was started.
        if (!gameDirectory.empty()) (void)!chdir(gameDirectory.c_str());
        gameInput.lastKey = SDLK_UNKNOWN;
        gameInput.remapTable.Clear();
    }
    Sequence::ResetAll();
    Action::ResolveScripts();

    if (on) {
        Action::RegisterAllInheritedKeyTables();
        world.clearScriptOutput();
        world.clearVariableData();
        PrepareRegions();
        letTextsTakeInput();
        gameState.frameCounter = 0;
        if (LoadStatus video = SetVideoMode(gameState.width, gameState.height, fullScreen, SDL_GetVideoSurface());
            !video)
            return video;
        if (!showMouse) SDL_ShowCursor(SDL_DISABLE);
        frameInterval = frameIntervalFor(gameState.frameRate);
        startFrameTickThread();
        SDL_EnableKeyRepeat(0, 0);
        setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
    } else {
        setThreadPriority(THREAD_PRIORITY_NORMAL);
        gameState.clearingActors = 1;
        actorRegistry().DeleteActors(false);
        gameState.clearingActors = 0;
        actorRegistry().ResetCloneCounters();
        for (GlMapCursor<vekString, stActorState, GlStringHash> it(actorRegistry().actorIndex); !it.Done(); it.Next())
            it.Value().state = 0;
        gameSound.FreeSoundsAndMusic();
        if (gameSound.audioOpen) {
            Mix_VolumeMusic(128);
            gameSound.ResetChannels();
        }
        RegionLoad::ClearAll();
        actorRegistry().ClearCollisionActors();
        clearInCollision();
        processActorMessages(actorMessageSink());
        // The waiting path requests, then every path finder.
        gamePathRequests().ClearPathRequests();
        GeoPathFinder::DestroyAll();
        frameInterval = kIdleFrameInterval;
        startFrameTickThread();
        SDL_EnableKeyRepeat(500, 30);
        world.closeScriptFiles();
    }
    lastTickTime = worldServices().gameClock();
    return LoadStatus::ok();
}

void GameControl::SetGameProperties(uint16_t newWidth, uint16_t newHeight, uint16_t newFrameRate, uint8_t newFullScreen,
                                    uint16_t channels, uint8_t newShowMouse, const vekString& firstText,
                                    const vekString& secondText, uint8_t resetView, uint32_t colour, uint8_t suspend,
                                    int32_t margin, uint8_t escapeEnds, uint8_t newStereo, uint16_t frequency)
{
    if (frequency != audioFrequency || newStereo != stereo || channels != channelCount) {
        gameSound.WaitForMusicLoaders();
        if (gameSound.audioOpen) {
            gameSound.FreeSoundsAndMusic();
            Mix_CloseAudio();
        }
        gameSound.audioOpen = Mix_OpenAudio(audioOpenFrequency(frequency), AUDIO_S16LSB, newStereo ? 2 : 1, 512) == 0;
        if (gameSound.audioOpen) Mix_AllocateChannels(channels);
        SDL_ClearError();
    }
    gameState.width = newWidth;
    gameState.height = newHeight;
    fullScreen = newFullScreen;
    gameState.frameRate = newFrameRate;
    showMouse = newShowMouse;
    suspendOnFocusLoss = suspend;
    gameState.escapeEndsGame = escapeEnds;
    audioFrequency = frequency;
    stereo = newStereo;
    channelCount = channels;
    firstPropertyText = firstText;
    secondPropertyText = secondText;
    backgroundColour = colour;
    gameState.viewMargin = margin;
    if (krEngine) krEngine->FillBackground(&backgroundColour);
    setScreenSize(gameState.width, gameState.height);
    // By name: in a packed game this loads the view the game data places.
    Actor* view = actorRegistry().GetActor(vekString("view"));
    if (view && !isActorCode(view)) view->SetViewSize(gameState.width, gameState.height, resetView != 0);
}

LoadStatus GameControl::SetVideoMode(uint16_t w, uint16_t h, uint8_t full, SDL_Surface* screen)
{
    Uint32 flags = SDL_RESIZABLE | SDL_OPENGL;
    if (full) flags |= SDL_FULLSCREEN | SDL_DOUBLEBUF;
    if (gameState.gameMode) flags &= ~Uint32(SDL_RESIZABLE);

    if (screen && screen->w == w && screen->h == h && ((screen->flags & SDL_FULLSCREEN) != 0) == (full != 0) &&
        videoOption == videoOptionSet && gameState.gameMode == gameModeSet)
        return LoadStatus::ok();

    SDL_Surface* surface = setVideoModeChecked(flags, w, h);
    if (!surface || surface->w != w || surface->h != h) return LoadStatus::failed(resolutionRefused(w, h));
    UseScreen(surface);
    videoOptionSet = videoOption;
    gameModeSet = gameState.gameMode;
    return LoadStatus::ok();
}

void GameControl::UseScreen(SDL_Surface* surface)
{
    if (krEngine) {
        krEngine->Init(KrRect(0, 0, surface->w - 1, surface->h - 1), surface);
        krEngine->FillBackground(&backgroundColour);
    }
    setScreenSize(surface->w, surface->h);
    redrawWorldRoot();
}

void GameControl::RestoreLostSurfaces()
{
    if (!takeSurfacesLostFlag() || !krEngine || !krEngine->Screen() || !(SDL_GetAppState() & SDL_APPINPUTFOCUS)) return;
    const SDL_Surface* screen = krEngine->Screen();
    Uint32 flags = screen->flags;
    if (flags & SDL_FULLSCREEN) flags |= SDL_DOUBLEBUF;
    const int w = screen->w, h = screen->h;
    SDL_Surface* surface = setVideoModeChecked(flags, w, h);
    if (!surface) {
        // Start the video layer again, on the driver it ran, and try once more.
        char driver[64] = "";
        const bool named = SDL_VideoDriverName(driver, sizeof driver) != nullptr;
        SDL_VideoQuit();
        SDL_VideoInit(named ? driver : nullptr, 0);
        surface = setVideoModeChecked(flags, w, h);
    }
    // The engine's old screen is gone with the failed mode: with no new one
    // there is nothing left to draw on, as when start-up sets no mode.
    if (!surface) exitWithoutVideoMode(w, h);
    UseScreen(surface);
    SDL_ClearError();
}

void GameControl::PrepareRegions()
{
    if (!RegionLoad::All().empty()) return;
    RegionLoad* region = RegionLoad::CreateDefault();
    if (!gameState.packedGame) return;
    for (GlMapCursor<vekString, stActorState, GlStringHash> it(actorRegistry().actorIndex); !it.Done(); it.Next())
        if (it.Key().ContainsDot()) region->AddName(it.Key());
    // The default region holds every actor of a game that defines no region,
    // also those made before the game ran (an old definition makes all its
    // actors while it is read): in no region they would be destroyed as soon
    // as they are out of the view.
    const Axis* root = actorRegistry().worldRoot;
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        Actor* actor = ref.get();
        if (!actor || actor == root || (root && actor == root->EventsCanvas()) || !actor->regions.empty() ||
            actor->Has(ACTOR_IS_VIEW) || actor->Has(ACTOR_IS_REGION) || actor->Type() == ACTOR_TYPE_REGION)
            continue;
        region->AddActor(actor);
    }
}

void GameControl::FireOwedCreateEvents()
{
    // As a region's start-up actors get theirs: in creation order, which
    // the serials keep.
    std::vector<ActorRef> actors = actorRegistry().Snapshot();
    std::sort(actors.begin(), actors.end(), [](const ActorRef& a, const ActorRef& b) { return a.serial < b.serial; });
    for (const ActorRef& ref : actors) {
        Actor* actor = ref.get();
        if (actor && actor->Has(ACTOR_ALIVE) && actor->Has(ACTOR_CREATE_PENDING) && actor->Table())
            actor->FireCreateEvent();
    }
}

void GameControl::ClearGame()
{
    GameWorld& world = *worldServices().gameWorld;
    purgeMemory(0x10000000);
    if (!gameState.keepNames) {
        gameName.clear();
        gameDirectory.clear();
        secondPropertyText = "";
        dataDirectory = gameDirectory;
    }
    firstPropertyText = "";
    videoOption = 0;
    secondOption = 0;
    gameState.motionCompensation = 0;
    actorRegistry().rootDepthCounter = 0;
    pathStore().DeleteAll();
    gameState.clearingActors = 1;
    actorRegistry().DeleteActors(true);
    gameState.clearingActors = 0;
    // No actor holds a table any more.
    Action::DeleteAll();
    clearGameTimerDefinitions();
    // Only the names this loader declared: a name that was a symbol before
    // (a library function, a global variable) stays.
    for (const vekString& name : declaredActorNames) world.removeSymbol(name);
    declaredActorNames.clear();
    world.deleteScripts();
    gameSound.FreeSoundsAndMusic();
    world.clearGlobalVariables();
    RegionLoad::DeleteAll();
    // The game's own actor variables go with the game.
    world.loadUserVariables({});
    gameInput.InitDeviceKeyMap();
}

void GameControl::NewGame()
{
    ClearGame();
    gameDataVersion = 0;
    ForgetGameStream();
    if (krEngine && !actorRegistry().FindViewActor()) new ActorEdit("view", nullptr, true, ACTOR_TYPE_VIEW, 0, 0);
}

void GameControl::ForgetGameStream()
{
    gameData.gameStream = nullptr;
    gameData.dataVersion = 0;
    pathStore().SetSource(nullptr, nullptr);
}

void GameControl::Pause(bool on)
{
    if (on) {
        if (gameState.suspended) return;
        pauseGameClock();
        gameState.suspended = 1;
    } else {
        if (!gameState.suspended) return;
        if (!gameState.gamePaused) resumeGameClock();
        gameState.suspended = 0;
        for (GlMapCursor<SDLKey, char, GlNumberHash<SDLKey>> it(gameInput.heldKeys); !it.Done(); it.Next()) {
            SDL_Event up{};
            up.type = SDL_KEYUP;
            up.key.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            up.key.keysym.sym = it.Key();
            SDL_PushEvent(&up);
        }
        gameInput.heldKeys.Clear();
        gameInput.pressedAs.Clear();
    }
    gameInput.lastKeys.clear();
}

void GameControl::HandleFocus(const SDL_ActiveEvent& event)
{
    if (!gameState.gameMode || !(event.state & SDL_APPINPUTFOCUS)) return;
    // Restoring a minimised window is the window manager's on this platform.
    if (event.gain) {
        Pause(false);
        return;
    }
    // The first second of a game is spared: its window may still be
    // settling when it starts.
    if (suspendOnFocusLoss && gameState.frameCounter > gameState.frameRate) Pause(true);
}

void GameControl::HandleVideoResize(const SDL_ResizeEvent& event)
{
    if (gameState.packedGame || gameState.gamePaused) return;
    const int w = event.w < 1 ? 1 : event.w > 0xFFFF ? 0xFFFF : event.w;
    const int h = event.h < 1 ? 1 : event.h > 0xFFFF ? 0xFFFF : event.h;
    Actor* root = worldRootActor();
    const KrImage* image = root ? root->OwnImage() : nullptr;
    const bool centred = image && image->Transform().x >> 11 == gameState.width / 2 &&
                         image->Transform().y >> 11 == gameState.height / 2;
    if (!SetVideoMode(uint16_t(w), uint16_t(h), 0, SDL_GetVideoSurface())) return;
    if (centred) root->SetPos(w / 2, h / 2);
}
