// A game written by the test writer and run on a private X screen: one-frame
// sprites with the hot spot at their centre, actors, stored paths, and a
// session that draws a frame and takes its screenshot.
#pragma once
#include "runtime/game/program_frame_steps.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/path_writer.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screengame {

struct Colour {
    uint8_t b, g, r;
};
constexpr Colour black{0, 0, 0}, red{0, 0, 255}, yellow{0, 255, 255};

// A sprite of one action "walk" with one odd-sized frame of one colour, its
// hot spot on the middle pixel; the actor of the same name shows it.
struct SolidSprite {
    std::string name;
    int width, height;
    Colour colour;
    // With it, a second action "hit" of the same shape in this colour, which
    // the actor of the name has as its second animation.
    bool withHit = false;
    Colour hitColour{};
};

// A sprite for a tile set: a frameless "text" animation (what a tile set's
// owner and base show), a one-pixel black "walk", and animations of square
// one-colour frames, each frame's top-left pixel its hot spot.
struct TileSprite {
    std::string name;
    int size;
    std::vector<std::pair<std::string, std::vector<Colour>>> animations;
};

struct ScreenGameDef {
    int width = 64, height = 48;
    std::vector<SolidSprite> sprites;
    std::vector<TileSprite> tileSprites;
    std::vector<testdata::ActorDef> actors;  // animation "walk" is set on each
    std::vector<testdata::PathDef> paths;
};

// Whether the pixel has the colour's channels on or off, by their top bits
// (both at 16 and at 24 bits).
bool looksLike(const XvfbServer::Shot& shot, int x, int y, Colour c);

// The pixels of one colour on a screenshot: their bounding box and count.
struct ColourBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0 when none
    int count = 0;
};
ColourBox findColour(const XvfbServer::Shot& shot, Colour c);

struct ScreenSession {
    XvfbServer& server;
    FrameSteps& steps;
    // Follows the view, walks the tree, draws and photographs the screen.
    bool Shoot(XvfbServer::Shot* shot);
};

// A private X screen of that size and depth, SDL's video on it with the
// cursor hidden, and the sprite engine on its surface; body runs while they
// exist.
void onXScreen(int width, int height, int depth, const std::function<void(XvfbServer&)>& body);

// Installs the actor tables (actions, paths, the path worker), loads the
// game in game mode with a view at the world's origin (the
// screen's centre) and runs `body`; then clears the game.
void runScreenGame(const ScreenGameDef& def, int depth, const std::function<void(ScreenSession&)>& body);

}  // namespace screengame
