// What every layer of the runtime may ask of the running game: whether a
// game runs (game mode) and how, the game's frame rate and screen size, the
// motion factor of the current frame, the mouse position and the game
// clock.
//
// It lies in the lowest layer so that every layer above reads one copy.
// GameControl alone changes game mode; its construction and its end put
// every value back to its default, so that without a controller no game
// runs.
#pragma once
#include <cstdint>
#include <string>

struct GameState {
    uint8_t gameMode = 0;        // 1 while a game runs
    uint8_t packedGame = 0;      // the game data was found with its trailer
    uint8_t gamePaused = 0;      // paused by the game: frame ticks do nothing
    uint8_t suspended = 0;       // suspended while the window lost the focus
    uint8_t firstFrameDone = 0;  // the first frame tick since game mode started is over
    uint8_t keepNames = 0;       // from the definition until the next game mode change
    uint8_t clearingActors = 0;  // actor and script destructors skip their work meanwhile
    uint16_t width = 640, height = 480;
    uint16_t frameRate = 30;  // frames per second
    int32_t viewMargin = 20;
    uint8_t escapeEndsGame = 1;
    int32_t mouseX = 0, mouseY = 0;  // mouse position of the last frame tick or mouse event
    double motionFactor = 1.0;       // speed factor of the current frame
    uint8_t motionCompensation = 0;  // scale motion by the frame intervals that passed
    int32_t realFrameRate = 0;       // frames per second actually reached
    uint32_t frameCounter = 0;       // frames since game mode started
    // The game file a script asked to load at the next reload event.
    std::string reloadPath;
};

extern GameState gameState;

inline bool inGameMode()
{
    return gameState.gameMode != 0;
}
