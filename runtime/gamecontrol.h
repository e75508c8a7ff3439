// The one game controller, reached through the global pointer gameControl.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <string>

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

    uint8_t gameMode = 0;            // 1 while a game runs
    std::string homeDirectory;       // directory of the game file
    int32_t mouseX = 0, mouseY = 0;  // mouse position of the last frame tick or mouse event
    uint16_t width = 640, height = 480;
    uint16_t frameRate = 30;         // frames per second
    uint8_t showMouse = 1;           // 0 hides the system cursor in game mode
    double motionFactor = 1.0;       // speed factor of the current frame
    uint8_t motionCompensation = 0;  // scale motion by the frame intervals that passed
    uint8_t packedGame = 0;          // the game data was found with its trailer
    uint8_t firstFrameDone = 0;      // the first frame tick since game mode started is over
    uint8_t gamePaused = 0;          // paused by the game: frame ticks do nothing

private:
    // One frame: the handling of the frame-tick event.
    void FrameTick();
    // What ends every handled event.
    bool FinishEvent();
};

extern GameControl* gameControl;
