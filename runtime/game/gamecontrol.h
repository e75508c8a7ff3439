// The one game controller, reached through the global pointer gameControl.
//
// It owns the game's properties, game mode, the directories, the indexes
// that locate the game's objects in the game data, the sound cache and the
// current music. Loading lies in game_loading.cpp, game mode and the reset
// in game_mode.cpp, sound and music in sound.cpp.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include "platform/system.h"
#include "runtime/data/game_definition.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Actor;
struct stCursor;

// Music priorities of PlaySound.
enum { HIGH_PRIORITY_MUSIC = 0, MEDIUM_PRIORITY_MUSIC = 1, LOW_PRIORITY_MUSIC = 2 };

// What the actor index keeps per name.
struct stActorState {
    uint32_t offset = 0;  // absolute position of the actor's record
    uint8_t state = 0;
};

class GameControl {
public:
    GameControl();
    virtual ~GameControl();
    GameControl(const GameControl&) = delete;
    GameControl& operator=(const GameControl&) = delete;

    // Handles one event of the main loop; false ends the loop.
    bool HandleEvent(SDL_Event& event);

    // Input (event_dispatch*.cpp, input.cpp). A key maps through the
    // scripts' remap table (game mode only) and the device key table; a
    // mapping to 0 maps nothing.
    SDLKey RemapKey(SDLKey key) const;
    SDLKey MapDeviceKey(SDLKey key) const;
    // The device key table back to its defaults.
    void InitDeviceKeyMap();
    // Key repeats of the frame tick: OnKeyDown(key, n) for the n-th held key.
    void FireHeldKeys(Actor* actor);
    void FireHeldKeysAll();

    void setHomeDirectory(const std::string& directory) { homeDirectory = directory; }
    std::string GetHomeDirectory() const { return homeDirectory; }
    std::string GetGameDirectory() const { return gameDirectory; }
    std::string GetDataDirectory() const { return dataDirectory; }

    // Loading (the game file, its definition, a plain game file). LoadGame
    // succeeds when no game file is there, and fails when one is there but
    // does not open.
    bool LoadGame(const std::string& name);
    // The game file once it is open: the trailer, the container, the
    // definition, game mode, the icon and the embedded files. The stream
    // is closed when the load fails before the vault took it.
    bool LoadGameStream(SDL_RWops* stream);
    bool LoadGameData(SDL_RWops* stream, uint32_t base);
    bool Load(const std::string& path);
    void SetWindowIconFromGame();

    // Game mode, properties, video mode and the reset.
    bool SetGameMode(bool on);
    // Without regions in the game data: the default region, holding in a
    // packed game every clone name of the actor index.
    void PrepareRegions();
    // Fires Create Actor, in creation order, for every alive actor with a
    // table that still has create pending from before game mode (the
    // start-up actors of an old-layout definition); once each.
    void FireOwedCreateEvents();
    void SetGameProperties(uint16_t width, uint16_t height, uint16_t frameRate, uint8_t fullScreen, uint16_t channels,
                           uint8_t showMouse, const vekString& firstText, const vekString& secondText,
                           uint8_t resetView, uint32_t backgroundColour, uint8_t suspendOnFocusLoss, int32_t viewMargin,
                           uint8_t escapeEnds, uint8_t stereo, uint16_t frequency);
    bool SetVideoMode(uint16_t width, uint16_t height, uint8_t fullScreen, SDL_Surface* screen);
    // Once per frame: when the display reported its surfaces lost, sets the
    // screen's mode again (restarting the video layer if it must) and draws
    // everything anew. Exits with code 3 when no mode can be set.
    void RestoreLostSurfaces();
    // Shows the mouse pointer at (x, y). Without a cursor record: the system
    // cursor, over a small dirty square so the area under it is redrawn. With a
    // record whose image is a sprite resource of the vault: that sprite, above
    // every other node, stepping its frames at 30 per second when it animates.
    // A record whose image the vault does not hold changes nothing.
    static void DrawCursor(const stCursor* cursor, int x, int y);
    void ClearGame();
    void NewGame();
    void Pause(bool on);

    // Sound and music: a sound gives its channel + 2, music 1, failure 0.
    int PlaySound(uint8_t isMusic, const vekString& name, int32_t volume, int32_t loops, int16_t pan, int32_t priority);
    // Waits for every music loader thread that is still running.
    void WaitForMusicLoaders();
    // Every mixing channel back to volume 128 and to the middle; only the
    // channels PlaySound panned are panned back, however many there are.
    void ResetChannels();

    uint8_t gameMode = 0;       // 1 while a game runs
    std::string gameName;       // the plain game file loaded by Load
    std::string gameDirectory;  // where game mode starts
    std::string dataDirectory;  // base of names that begin with "data"
    std::string loadDirectory;  // working directory while Load runs
    std::string homeDirectory;  // directory of the game file
    vekString firstPropertyText, secondPropertyText;
    int32_t mouseX = 0, mouseY = 0;  // mouse position of the last frame tick or mouse event
    uint16_t width = 640, height = 480;
    uint8_t fullScreen = 0;
    uint16_t frameRate = 30;  // frames per second
    uint16_t audioFrequency = 0;
    uint8_t stereo = 0;
    uint16_t channelCount = 0;
    uint8_t showMouse = 1;  // 0 hides the system cursor in game mode
    uint8_t suspendOnFocusLoss = 1;
    uint8_t escapeEndsGame = 1;
    uint32_t backgroundColour = 0;
    int32_t viewMargin = 20;
    uint8_t videoOption = 0;
    uint8_t secondOption = 0;
    double motionFactor = 1.0;       // speed factor of the current frame
    uint8_t motionCompensation = 0;  // scale motion by the frame intervals that passed
    uint8_t packedGame = 0;          // the game data was found with its trailer
    uint8_t firstFrameDone = 0;      // the first frame tick since game mode started is over
    uint8_t gamePaused = 0;          // paused by the game: frame ticks do nothing
    uint8_t suspended = 0;           // suspended while the window lost the focus
    uint8_t audioOpen = 0;           // Mix_OpenAudio succeeded
    uint8_t keepNames = 0;           // from the definition until the next game mode change
    uint8_t clearingActors = 0;      // actor and script destructors skip their work meanwhile

    // The open game data, read on demand (owned by the vault).
    SDL_RWops* gameStream = nullptr;
    // The loaded definition's version; 0 below version 9.
    uint32_t dataVersion = 0;
    GlMap<vekString, uint32_t, GlStringHash> actionIndex, pathIndex, scriptIndex;
    GlMap<vekString, stActorState, GlStringHash> actorIndex;
    // The special names and the actors, by name and by clone name; values
    // of 4 or less are the codes of the special names.
    using NameMap = GlMap<vekString, Actor*, GlSpreadStringHash>;
    NameMap aliveNames, definedNames;
    GlMap<SDLKey, char, GlNumberHash<SDLKey>> heldKeys;
    std::vector<uint16_t> lastKeys;  // the last keys pressed, most recent first
    SDLKey lastKey = SDLK_UNKNOWN;
    // Device key and script remapping, key code to key code.
    GlMap<uint16_t, uint16_t, GlNumberHash<uint16_t>> deviceKeyMap, remapTable;
    // Where the pointer took the pressed actor, in the actor's own image.
    int32_t dragOffsetX = 0, dragOffsetY = 0;
    // The game file a script asked to load at the next event of type 25.
    std::string reloadPath;

    GlMap<vekString, Mix_Chunk*, GlStringHash> soundCache;
    Mix_Music* currentMusic = nullptr;

private:
    // One frame: the handling of the frame-tick event.
    void FrameTick();
    // What ends every handled event.
    bool FinishEvent();
    // The input paths of HandleEvent.
    bool HandleReload();
    void HandleFocus(const SDL_ActiveEvent& event);
    void HandleKeyDown(SDL_KeyboardEvent& event);
    void HandleKeyUp(SDL_KeyboardEvent& event);
    void HandleMouseMotion(const SDL_MouseMotionEvent& event);
    void HandleMouseButtonDown(const SDL_MouseButtonEvent& event);
    void HandleMouseButtonUp(const SDL_MouseButtonEvent& event);
    void HandleVideoResize(const SDL_ResizeEvent& event);

    // The sprite engine and the world root move to a new screen surface,
    // which is drawn whole at the next frame.
    void UseScreen(SDL_Surface* surface);
    void ApplyDefinition(const stGameDefinition& def, uint32_t base, SDL_RWops* stream);
    void DeclareActorNames();
    // A plain game file: loads every actor of the index at once.
    void LoadAllObjects();
    void FreeSoundsAndMusic();
    void ForgetGameStream();

    uint8_t videoOptionSet = 0xFF;  // the video option of the last mode set
    uint8_t gameModeSet = 0xFF;     // the game mode of the last mode set
    std::vector<vekString> declaredActorNames;
    std::vector<SDL_Thread*> musicLoaders;
    std::set<int> pannedChannels;  // channels PlaySound panned off the middle
};

extern GameControl* gameControl;

// The main thread runs at normal priority while one of these lives; after
// it, time-critical again when game mode is on, except inside another one
// that began in game mode: that one still holds normal priority.
class NormalPriority {
public:
    NormalPriority();
    virtual ~NormalPriority();
    NormalPriority(const NormalPriority&) = delete;
    NormalPriority& operator=(const NormalPriority&) = delete;

private:
    bool nested;
};
