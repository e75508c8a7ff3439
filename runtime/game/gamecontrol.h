// The one game controller, reached through the global pointer gameControl.
//
// It does what only the controller does: handles the main loop's events in
// their order, switches game mode, runs the frame tick, loads, reloads and
// resets the game, and keeps the game's properties and directories. What
// the layers below may ask lies with them: the running game's state
// (gameState), the game data (gameData), input (gameInput), sound and music
// (gameSound), the actor names (actorRegistry()). The controller's
// construction and its end put those back to their defaults. Loading lies
// in game_loading.cpp, game mode and the reset in game_mode.cpp.
#pragma once
#include "core/string.h"
#include "platform/system.h"
#include "runtime/data/game_definition.h"
#include "runtime/data/load_status.h"
#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

class GameControl {
public:
    GameControl();
    virtual ~GameControl();
    GameControl(const GameControl&) = delete;
    GameControl& operator=(const GameControl&) = delete;

    // Handles one event of the main loop; false ends the loop.
    bool HandleEvent(SDL_Event& event);

    void setHomeDirectory(const std::string& directory) { homeDirectory = directory; }
    std::string GetHomeDirectory() const { return homeDirectory; }
    std::string GetGameDirectory() const { return gameDirectory; }
    std::string GetDataDirectory() const { return dataDirectory; }

    // Loading (the game file, its definition, a plain game file). LoadGame
    // succeeds when no game file is there, and fails when one is there but
    // does not open. It is the load that main makes: on failure SDL's error
    // text holds the message main shows (clear for none).
    bool LoadGame(const std::string& name);
    [[nodiscard]] LoadStatus LoadGameFile(const std::string& name);
    // The game file once it is open: the trailer, the container, the
    // definition, game mode, the icon and the embedded files. The stream
    // is closed when the load fails before the vault took it. firstMiss,
    // from the search, is the message of a failure that has none.
    [[nodiscard]] LoadStatus LoadGameStream(SDL_RWops* stream, const std::string& firstMiss = std::string());
    // The definition at base. The records it reads on demand report through
    // SDL's error text, so it clears that text first and fails on any text
    // left at its end (which stays there).
    [[nodiscard]] LoadStatus LoadGameData(SDL_RWops* stream, uint32_t base);
    [[nodiscard]] LoadStatus Load(const std::string& path);
    void SetWindowIconFromGame();

    // Game mode, properties, video mode and the reset. Only switching game
    // mode on can fail: when the video mode cannot be set.
    LoadStatus SetGameMode(bool on);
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
    // Fails, with the message that names the resolution, when no mode of
    // that size can be set.
    [[nodiscard]] LoadStatus SetVideoMode(uint16_t width, uint16_t height, uint8_t fullScreen, SDL_Surface* screen);
    // Once per frame: when the display reported its surfaces lost, sets the
    // screen's mode again (restarting the video layer if it must) and draws
    // everything anew. Exits with code 3 when no mode can be set.
    void RestoreLostSurfaces();
    void ClearGame();
    void NewGame();
    void Pause(bool on);

    std::string gameName;       // the plain game file loaded by Load
    std::string gameDirectory;  // where game mode starts
    std::string dataDirectory;  // base of names that begin with "data"
    std::string loadDirectory;  // working directory while Load runs
    std::string homeDirectory;  // directory of the game file
    vekString firstPropertyText, secondPropertyText;
    uint8_t fullScreen = 0;
    uint16_t audioFrequency = 0;
    uint8_t stereo = 0;
    uint16_t channelCount = 0;
    uint8_t showMouse = 1;  // 0 hides the system cursor in game mode
    uint8_t suspendOnFocusLoss = 1;
    uint32_t backgroundColour = 0;
    uint8_t videoOption = 0;
    uint8_t secondOption = 0;

private:
    // One frame: the handling of the frame-tick event.
    void FrameTick();
    // What ends every handled event.
    bool FinishEvent();
    // The paths of HandleEvent that are the controller's own; keys and the
    // mouse go to gameInput.
    bool HandleReload();
    void HandleFocus(const SDL_ActiveEvent& event);
    void HandleVideoResize(const SDL_ResizeEvent& event);

    // The sprite engine and the world root move to a new screen surface,
    // which is drawn whole at the next frame.
    void UseScreen(SDL_Surface* surface);
    void ApplyDefinition(const stGameDefinition& def, uint32_t base, SDL_RWops* stream);
    void DeclareActorNames();
    // A plain game file: loads every path and actor of the indexes at once.
    void LoadAllObjects();
    void ForgetGameStream();
    // gameState, gameData, gameInput and gameSound back to their defaults.
    static void ResetLayerState();

    uint8_t videoOptionSet = 0xFF;  // the video option of the last mode set
    uint8_t gameModeSet = 0xFF;     // the game mode of the last mode set
    std::vector<vekString> declaredActorNames;
};

extern GameControl* gameControl;
