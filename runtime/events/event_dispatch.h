// What HandleEvent shares with the parts around it: the event type of a
// reload request, the check of a reload path, the quit it may push, and the
// sprite engine's widget dispatcher, which sees every event but
// the quit and the reload request before the game does.
#pragma once
#include <SDL.h>
#include <string>

// Posted by a script that asked for another game file (gameState's
// reloadPath names it).
constexpr Uint8 kReloadEvent = SDL_USEREVENT + 1;

// A reload path stays inside the game's folder: no "..", no absolute path
// and no drive letter; sub-folders are kept.
bool isSafeReloadPath(const std::string& path);

// Asks the main loop to end, after the events already queued.
void pushQuit();

class Actor;
// The actor whose image is the front one under a screen point; null when
// that image is no actor's or nothing is there.
Actor* actorAtScreenPoint(int32_t x, int32_t y);

// The widget dispatcher sees the events (dispatchToWidgets, unless a test
// puts a handler of its own in eventServices().widgetEventHandler).
void dispatchToWidgets(const SDL_Event& event);
void passEventToWidgets(const SDL_Event& event);
