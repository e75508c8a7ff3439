// The demo game that `./build.sh play` starts, which the acceptance run and
// the game benchmark play too: a small game that uses what the player can
// do, each where it is natural.
//
// - "help" and "speedHelp" say what to do.
// - "hero" (a yellow ring) walks with the arrow keys; Space beeps. It
//   collects the blue stars it touches (a Collision event): each adds to
//   "score".
// - "best" shows the best score, kept from run to run in saved variables.
// - "panel", a canvas its script frames, lies under the two.
// - "speed", an editable field: click it, type a digit, press Return, and
//   the seeker goes at that speed.
// - "patrol" (a green disc) walks a loop on a stored path.
// - "seeker" (a white diamond) goes to and fro around "wall" (red bricks)
//   with MoveTo.
// - "ball" (a white disc) bounces between the two "post"s (red bars) with
//   a PhysicalResponse.
// - "spawner", unseen, makes two rows of stars on its timer, through a
//   function of the global code that counts them.
// - "jukebox", unseen, starts the music.
// Escape ends it.
#pragma once
#include "tools/writer/game_builder.h"

namespace testdata {

constexpr int kDemoWidth = 480, kDemoHeight = 360;
// Stars the spawner makes before its timer stops.
constexpr int kDemoStars = 12;
// The stars' size; each is centred on its place in the rows.
constexpr int kDemoStarSize = 12;

GameSpec demoGameSpec();

}  // namespace testdata
