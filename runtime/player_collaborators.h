// The frame's steps that the game controller and the sprite engine serve:
// loading the game, game mode, and the engine's life and drawing.
#pragma once
#include "runtime/program_frame_seam.h"

class PlayerCollaborators : public FrameCollaborators {
public:
    void createSpriteEngine(SDL_Surface* screen) override;
    bool loadGame(const std::string& fileName) override;
    bool setGameMode(bool on) override;
    void deleteSpriteEngine() override;
    void drawFrame() override;
    void restoreLostSurfaces() override;
};
